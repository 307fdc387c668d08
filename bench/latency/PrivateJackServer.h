/*
 * Adopts or starts a JACK server in the constructor, waits until it accepts a client, and puts the
 * environment back in the destructor. pid_ records which way it went: -1 while an existing server
 * is used, the child's id after a successful fork, and the destructor stops only such a child.
 * Construction reports no failure, so callers ask isRunning() before measuring.
 */
#pragma once
// A JACK server for one benchmark: the one JACK_DEFAULT_SERVER names when it answers, else a private
// jackd with the dummy driver (non-realtime, 48 kHz) started here and stopped by its PID at the end.
// JACK_DEFAULT_SERVER names the server in use while this object lives.
#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class PrivateJackServer {
public:
    explicit PrivateJackServer(int period, int sampleRate = 48000)
    {
        // An empty variable counts as unset: hadPrevious_ stays false and the destructor removes
        // it. A name that does not answer is still kept for restoring.
        if (const char* existing = std::getenv("JACK_DEFAULT_SERVER"); existing && *existing) {
            previous_ = existing;
            hadPrevious_ = true;
            if (answers(existing)) {
                name_ = existing;
                return;
            }
        }
        // The process id and the counter keep names apart, as in bench-4711-1 and bench-4711-2.
        static int counter = 0;
        name_ = "bench-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        const std::string periodText = std::to_string(period);
        const std::string rateText = std::to_string(sampleRate);
        pid_ = fork();
        if (pid_ == 0) {
            // A process group of its own keeps a terminal's Ctrl+C from reaching jackd before the
            // destructor stops it.
            setpgid(0, 0);
            const char* quiet = "/dev/null";
            freopen(quiet, "w", stdout);
            freopen(quiet, "w", stderr);
            execlp("jackd", "jackd", "--no-realtime", "-n", name_.c_str(), "-d", "dummy", "-r", rateText.c_str(),
                "-p", periodText.c_str(), static_cast<char*>(nullptr));
            // Reached only when execlp fails; _exit skips the exit handlers and stdio buffers
            // copied from the parent.
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && !answers(name_.c_str()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    }

    ~PrivateJackServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            // Reaps the child, so that no zombie is left.
            waitpid(pid_, &status, 0);
        }
        if (hadPrevious_)
            setenv("JACK_DEFAULT_SERVER", previous_.c_str(), 1);
        else
            unsetenv("JACK_DEFAULT_SERVER");
    }

    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;

    bool isRunning() const { return answers(name_.c_str()); }
    bool isPrivate() const { return pid_ > 0; }
    const std::string& name() const { return name_; }

private:
    static bool answers(const char* server)
    {
        jack_status_t status;
        // JackNoStartServer keeps the probe from launching a server itself; JackServerName makes
        // libjack read the last argument.
        jack_client_t* client = jack_client_open("bench-probe", jack_options_t(JackNoStartServer | JackServerName),
            &status, server);
        if (!client)
            return false;
        jack_client_close(client);
        return true;
    }

    std::string name_;
    std::string previous_;
    bool hadPrevious_ = false;
    pid_t pid_ = -1;
};

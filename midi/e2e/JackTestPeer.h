#pragma once
// A JACK client of the tests' own: an output port that plays a MIDI device (messages written by its
// process callback) and an input port that records what reaches it, with the frame it arrived in.
#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

class JackTestPeer {
public:
    struct Arrival {
        std::vector<uint8_t> bytes;
        jack_nframes_t frame = 0;
        std::chrono::steady_clock::time_point at; // when the peer's cycle saw it
    };

    // Opens a client named `clientName` on `serverName` (never starting a server).
    JackTestPeer(const QString& serverName, const QString& clientName);
    ~JackTestPeer();
    JackTestPeer(const JackTestPeer&) = delete;
    JackTestPeer& operator=(const JackTestPeer&) = delete;

    bool isOpen() const { return client_ != nullptr; }
    QString outputShortName() const;
    QString outputFullName() const;
    QString inputFullName() const;

    // Removes the output port from the graph, and brings it back under the same name.
    void unregisterOutput();
    bool registerOutput();
    // A port that appears and goes at once: the graph reports a removal.
    void addAndRemovePort(const QString& shortName);
    // The full name of the port `shortName` of any client, with JACK port flags (10 s at most; empty if none).
    QString findPort(const QString& shortName, unsigned long flags) const;

    bool connect(const QString& source, const QString& destination) const;
    // True once `portName` is in the graph (10 s at most).
    bool waitForPort(const QString& portName) const;
    bool waitUntilConnected(const QString& portName, const QString& otherPortName) const;

    // Each message becomes one event of the next cycle.
    bool send(const std::vector<uint8_t>& message);
    // Has the process callback write `total` copies of `message` spread over time at `perSecond`.
    void startFlood(std::vector<uint8_t> message, uint64_t total, double perSecond);
    uint64_t floodSent() const { return floodSent_; }
    bool floodDone() const { return floodSent_ >= floodTotal_; }

    // What reached the input port so far.
    std::vector<Arrival> arrivals();
    void clearArrivals();
    // The frame time of the cycle now running.
    jack_nframes_t frameTime() const;
    jack_nframes_t sampleRate() const;

private:
    static int process(jack_nframes_t frames, void* self);
    void writeOutput(jack_nframes_t frames);
    void readInput(jack_nframes_t frames);
    void collect();

    jack_client_t* client_ = nullptr;
    std::atomic<jack_port_t*> output_{nullptr};
    jack_port_t* input_ = nullptr;
    QString outputShortName_;
    jack_ringbuffer_t* outgoing_ = nullptr;
    jack_ringbuffer_t* incoming_ = nullptr;

    // Flood, set before it starts and read by the process callback.
    std::vector<uint8_t> floodMessage_;
    std::atomic<uint64_t> floodTotal_{0};
    std::atomic<uint64_t> floodSent_{0};
    double floodPerFrame_ = 0;
    std::atomic<bool> flooding_{false};
    jack_nframes_t floodStart_ = 0;
    bool floodStarted_ = false;

    std::mutex arrivalsMutex_;
    std::vector<Arrival> arrivals_;
};

#pragma once
// libjack's own error and information lines, routed: they go to the standard error, except where the
// answer is known already. A thread that probes for a server is quiet (a failed open is the answer
// expected there, and libjack prints five lines for it), and while the server is known to be gone the
// lines libjack's threads print about the broken connection are dropped too.
class JackMessages {
public:
    // Routes libjack's lines through this class; called by every user of libjack here (idempotent).
    static void install();
    // Drops the lines of every thread while set.
    static void setServerGone(bool gone);

    // Keeps libjack's lines on this thread quiet for its life.
    class Quiet {
    public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    };
};

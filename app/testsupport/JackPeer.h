#pragma once
// A JACK client of the tests' own that plays a MIDI device: one MIDI output port whose messages are
// written by the process callback, one batch per cycle, so that a batch arrives as one packet list.
#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

class JackPeer {
public:
    // Opens the client on the server that VELMARA_TEST_JACK_SERVER names; isOpen() tells whether it worked.
    JackPeer();
    // The short name of the output port, unique to this process.
    static QString outputPortShortName();
    ~JackPeer();
    JackPeer(const JackPeer&) = delete;
    JackPeer& operator=(const JackPeer&) = delete;

    bool isOpen() const { return client_ != nullptr; }
    // Full JACK name of the peer's output port.
    QString outputPortName() const;

    // The full name of the first port whose name ends with ":<shortName>", waiting up to `timeoutMs`.
    QString waitForPortNamed(const QString& shortName, int timeoutMs = 10000) const;
    // Waits until no port's name ends with ":<shortName>": a client that ended may leave its ports in the
    // graph a little longer, until the server notices.
    bool waitUntilNoPortNamed(const QString& shortName, int timeoutMs = 10000) const;
    bool connectTo(const QString& destinationPortName) const;
    // Waits until the output port has at least one connection.
    bool waitUntilConnected(int timeoutMs = 10000) const;

    // Each message becomes one JACK MIDI event (several messages' bytes in one event arrive as one packet).
    // Queues the messages for one cycle and waits until the process callback has written them.
    bool sendInOneCycle(const QList<QByteArray>& messages, int timeoutMs = 10000);
    // Queues the messages for one cycle and returns at once; false when the queue is full.
    bool queueForOneCycle(const QList<QByteArray>& messages);
    // Waits until every queued batch has been written.
    bool waitUntilSent(int timeoutMs = 10000) const;

    // The server's xruns since the peer opened: a cycle the server could not finish may lose its events.
    long long xrunCount() const { return xruns_.load(); }

    // Called on JACK's notification thread with the full name of every port that goes away.
    void setPortUnregisteredHandler(std::function<void(const QString& portName)> handler);

    static QByteArray programChange(int channel0, int program);
    static QByteArray noteOn(int channel0, int note, int velocity);

private:
    QString portNamed(const QString& shortName) const;
    static int process(jack_nframes_t frames, void* self);
    static void portRegistration(jack_port_id_t port, int registered, void* self);
    static int xrun(void* self);
    void writeOneBatch(jack_nframes_t frames);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* queue_ = nullptr;
    std::atomic<long long> queuedBatches_{0};
    std::atomic<long long> writtenBatches_{0};
    std::atomic<long long> xruns_{0};
    std::mutex handlerAccess_;
    std::function<void(const QString&)> portUnregistered_;
};

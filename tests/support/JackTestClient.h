#pragma once
// A JACK client of a test's own, on a named server: MIDI ports that play devices (what it sends leaves
// in its next cycle, one JACK event per message) and record what reaches them, ports that go away and
// come back, renames, published names and unique IDs, connections made and watched by full name, and
// the ports of the graph watched as they come and go. For benchmarks also: a message sent at a chosen
// frame with the time it left, and requests answered inside the process callback.
//
//   testsupport::JackTestClient foot(server, "foot");
//   const auto out = foot.addOutput("out");
//   ASSERT_TRUE(foot.connect(foot.fullName(out), "Velmara Midi:Velmara Virtual Input"));
//   foot.send(out, {0xC0, 126});
//   const auto in = foot.addInput("in");
//   testsupport::runEventLoopUntil([&] { return !foot.arrivals(in).empty(); });
//
// The process callback takes no lock: ports live in a fixed table, bytes move through ring buffers.
// The client removes, when it closes, only the properties it published on its own ports.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace testsupport {

class JackTestClient {
public:
    using PortId = int;
    using Bytes = std::vector<uint8_t>;
    struct Arrival {
        Bytes bytes;
        jack_nframes_t frame = 0;               // frame time of the event
        std::chrono::steady_clock::time_point at; // when this client's cycle saw it
    };

    // Opens on `serverName` (never starting a server); JACK may add a suffix to a name in use.
    JackTestClient(const QString& serverName, const QString& clientName);
    ~JackTestClient();
    JackTestClient(const JackTestClient&) = delete;
    JackTestClient& operator=(const JackTestClient&) = delete;

    bool isOpen() const { return client_ != nullptr; }
    // The server has shut this client down (it stopped).
    bool serverGone() const { return serverGone_.load(); }
    QString name() const;
    jack_client_t* client() const { return client_; }

    // Ports; -1 when the port could not be registered.
    PortId addOutput(const QString& shortName);
    PortId addInput(const QString& shortName);
    void remove(PortId port);
    // Unregisters the port and registers it again under the same name, as a device that is unplugged
    // and plugged in again; with `absentMs`, it stays away that long in between.
    bool reRegister(PortId port, int absentMs = 0);
    bool rename(PortId port, const QString& shortName);
    QString fullName(PortId port) const;
    QString shortName(PortId port) const;
    jack_uuid_t uuid(PortId port) const;

    // Published on the client's own ports only.
    void setPrettyName(PortId port, const QString& prettyName);
    void setAlias(PortId port, const QString& alias);
    void publishUniqueID(PortId port, int32_t uniqueID);
    // What the metadata database holds for `subject` under `key`, whoever wrote it.
    static std::optional<QByteArray> property(jack_uuid_t subject, const char* key);
    jack_uuid_t uuidOf(const QString& fullName) const;

    // Each message one event, all of them in the same cycle, `frameOffset` frames into it (at most its
    // last frame); false when the queue is full. A batch sent after the last one has left (waitUntilSent)
    // leaves in a cycle of its own: it arrives as one packet list.
    bool send(PortId output, const std::vector<Bytes>& messages, jack_nframes_t frameOffset = 0);
    bool send(PortId output, const Bytes& message) { return send(output, std::vector<Bytes>{message}); }
    // Whether every message queued so far has left; waits for that (10 s at most).
    bool allSent() const { return batchesWritten_.load() >= batchesQueued_.load(); }
    bool waitUntilSent(int timeoutMs = 10000) const;
    // When the last batch of `output` left: its frame, and JACK's clock (microseconds) in that cycle.
    struct Departure {
        jack_nframes_t frame = 0;
        jack_time_t micros = 0;
    };
    std::optional<Departure> lastDeparture(PortId output) const;
    // Writes `total` copies of `message`, spread evenly at `perSecond`, from the next cycle on.
    void startFlood(PortId output, Bytes message, uint64_t total, double perSecond);
    bool floodDone() const { return floodSent_ >= floodTotal_; }

    std::vector<Arrival> arrivals(PortId input);
    std::vector<Bytes> received(PortId input);
    void clearArrivals(PortId input);
    // The same without copying them all, for a caller that polls often.
    std::size_t arrivalCount(PortId input);
    Arrival arrival(PortId input, std::size_t index);

    // Answers every message on `input` that begins with the bytes of a request with that request's
    // answer on `output`, in the same cycle at the same frame: the quickest answer a JACK client can give.
    void answer(PortId input, PortId output, std::vector<std::pair<Bytes, Bytes>> answers);

    // Connections, by full port name.
    bool connect(const QString& from, const QString& to) const;
    bool disconnect(const QString& from, const QString& to) const;
    bool isConnected(const QString& port, const QString& other) const;
    bool waitUntilConnected(const QString& port, const QString& other, int timeoutMs = 10000) const;
    QStringList connections(const QString& port) const;
    // The full name of the first port of any client whose short name is `shortName`, with the JACK port
    // flags `flags`, waiting up to `timeoutMs`; empty when none came.
    QString findPort(const QString& shortName, unsigned long flags, int timeoutMs = 10000) const;
    // Waits until no port of that short name and those flags is left: a client that ended may leave its
    // ports in the graph a little longer, until the server notices.
    bool waitUntilNoPortNamed(const QString& shortName, unsigned long flags, int timeoutMs = 10000) const;
    bool portExists(const QString& fullName) const;
    // Called on JACK's notification thread with the full name of every port of the graph that goes away.
    void setPortUnregisteredHandler(std::function<void(const QString& fullName)> handler);

    long long xruns() const { return xruns_.load(); }
    jack_nframes_t sampleRate() const;
    jack_nframes_t bufferSize() const;

private:
    struct Port;
    struct Answers {
        Port* output = nullptr;
        std::vector<std::pair<Bytes, Bytes>> requestsAndAnswers;
    };
    struct Port {
        jack_port_t* port = nullptr;
        bool output = false;
        // output: [count][offset] then [length][bytes] per message, a batch; input: [arrival]...
        jack_ringbuffer_t* ring = nullptr;
        std::vector<Arrival> arrivals; // collected from the ring
        std::atomic<uint64_t> departures{0};
        std::atomic<jack_nframes_t> departedFrame{0};
        std::atomic<jack_time_t> departedMicros{0};
        std::unique_ptr<Answers> answers; // set before `answering`, then only read
        std::atomic<bool> answering{false};
    };

    PortId add(const QString& shortName, bool output);
    void registerPort(Port& port, const QString& shortName);
    void setOwnProperty(PortId port, const char* key, const QByteArray& value);
    void waitCycles(int cycles) const;
    void collect(Port& port);
    static int process(jack_nframes_t frames, void* self);
    static int xrun(void* self);
    static void portRegistration(jack_port_id_t port, int registered, void* self);
    void writeOutput(Port& port, jack_nframes_t frames);
    void writeAnswers(const Answers& answers, const jack_midi_event_t& request, jack_nframes_t frames);
    void writeFlood(void* buffer, jack_nframes_t frames);
    void readInput(Port& port, jack_nframes_t frames);

    QString serverName_;
    jack_client_t* client_ = nullptr;
    std::array<std::atomic<Port*>, 32> ports_{};
    std::map<PortId, std::vector<QByteArray>> publishedKeys_;
    std::atomic<uint64_t> cycles_{0};
    std::atomic<long long> xruns_{0};
    std::atomic<bool> serverGone_{false};
    std::atomic<uint64_t> batchesQueued_{0};
    std::atomic<uint64_t> batchesWritten_{0};
    mutable std::mutex mutex_;
    std::mutex handlerAccess_;
    std::function<void(const QString&)> portUnregistered_;

    // Flood, set before it starts and then read by the process callback.
    std::atomic<Port*> floodPort_{nullptr};
    Bytes floodMessage_;
    std::atomic<uint64_t> floodTotal_{0};
    std::atomic<uint64_t> floodSent_{0};
    double floodPerFrame_ = 0;
    jack_nframes_t floodStart_ = 0;
    bool floodStarted_ = false;
};

} // namespace testsupport

/*
 * Measures MIDI latency through JACK by stamping a message's frame as it leaves one client and as
 * it reaches another, so that subtracting the two gives the delay in frames. Each constructor
 * opens its client, registers the ports, installs the process callback and then activates;
 * isOpen() has to be checked before names are read or ports are connected with connectPorts. The
 * sender and receiver hand data between the calling thread and JACK's thread through atomics,
 * without locks: plain fields are written first and then published by a release store. The
 * answering client shares nothing with its caller once active.
 */
#pragma once
// JACK clients the benchmarks measure with, each working only inside its process callback:
// a sender that writes one queued message at a chosen frame offset and notes when, a receiver that
// notes every event on its input ports, and the minimal answering client (the structural limit: it
// answers a request in the same cycle, at the same frame).
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace jackprobes {

// JackNoStartServer makes the open fail with null when no server is running, instead of launching
// one; the constructors test for that null.
inline jack_client_t* openClient(const char* name)
{
    jack_status_t status;
    return jack_client_open(name, JackNoStartServer, &status);
}

// Polls every 5 ms and tests the condition before the deadline, so a condition that already holds
// returns at once, even with a timeout of 0.
inline bool waitFor(const auto& condition, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Connects two ports by full name and waits until JACK reports the connection.
inline bool connectPorts(jack_client_t* client, const std::string& from, const std::string& to)
{
    const int result = jack_connect(client, from.c_str(), to.c_str());
    // EEXIST means the ports were already connected, which counts as success, so repeating a call
    // is harmless.
    if (result != 0 && result != EEXIST)
        return false;
    jack_port_t* port = jack_port_by_name(client, from.c_str());
    return port && waitFor([&] { return jack_port_connected_to(port, to.c_str()) != 0; });
}

// A mailbox for a single message: queue() fills it, the next process cycle empties it, and
// wasSent() tells the caller that the stamps can be read and the mailbox used again.
class SenderClient {
public:
    SenderClient(const char* name, const char* portName)
        : client_(openClient(name))
    {
        if (!client_)
            return;
        port_ = jack_port_register(client_, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, process, this);
        jack_activate(client_);
    }
    // Closing the client ends the callbacks, which hold a pointer to this object, before its
    // fields go away.
    ~SenderClient()
    {
        if (client_)
            jack_client_close(client_);
    }
    bool isOpen() const { return client_ && port_; }
    jack_client_t* client() const { return client_; }
    // Asks JACK for the full "client:port" name, since the server may have changed the client name
    // if the requested one was taken.
    std::string portName() const { return jack_port_name(port_); }
    jack_nframes_t period() const { return jack_get_buffer_size(client_); }

    // Queues one message for the next cycle, at `offset` frames into it (clamped to the period).
    void queue(std::array<uint8_t, 3> bytes, std::size_t length, jack_nframes_t offset)
    {
        // These plain fields are read by the callback while pending_ is set, so the previous
        // message must have gone out before queue() is called again.
        bytes_ = bytes;
        length_ = length;
        offset_ = offset;
        sent_.store(false);
        // Set last, with release order, so that a callback that sees the flag also sees the whole
        // message.
        pending_.store(true, std::memory_order_release);
    }
    bool wasSent() const { return sent_.load(std::memory_order_acquire); }
    // Frame at which the message entered the graph, and JACK's clock (microseconds) in that cycle.
    jack_nframes_t sentFrame() const { return sentFrame_; }
    jack_time_t sentMicros() const { return sentMicros_; }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* me = static_cast<SenderClient*>(self);
        void* buffer = jack_port_get_buffer(me->port_, frames);
        // An output buffer must be cleared in every cycle, also when nothing is queued, or old
        // contents could go out again.
        jack_midi_clear_buffer(buffer);
        if (!me->pending_.load(std::memory_order_acquire))
            return 0;
        // With a period of 256, an offset of 300 becomes 255; the clamped value also goes into
        // sentFrame_, so the stamp matches the event.
        const jack_nframes_t offset = me->offset_ < frames ? me->offset_ : frames - 1;
        jack_midi_event_write(buffer, offset, me->bytes_.data(), me->length_);
        me->sentFrame_ = jack_last_frame_time(me->client_) + offset;
        me->sentMicros_ = jack_get_time();
        // Cleared before sent_ is set: in the other order a caller could queue a new message in
        // between and have its flag wiped here.
        me->pending_.store(false);
        me->sent_.store(true, std::memory_order_release);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::array<uint8_t, 3> bytes_ {};
    std::size_t length_ = 0;
    jack_nframes_t offset_ = 0;
    std::atomic<bool> pending_ {false};
    std::atomic<bool> sent_ {false};
    jack_nframes_t sentFrame_ = 0;
    jack_time_t sentMicros_ = 0;
};

struct ReceivedEvent {
    int port = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    jack_nframes_t frame = 0;
    jack_time_t micros = 0;
};

class ReceiverClient {
public:
    // Storage for 65536 events is allocated up front, so the callback never allocates and
    // references from event() stay valid; once it is full, further events are dropped.
    static constexpr std::size_t capacity = 1 << 16;

    ReceiverClient(const char* name, int portCount)
        : client_(openClient(name))
        , events_(capacity)
    {
        if (!client_)
            return;
        for (int i = 0; i < portCount; ++i)
            ports_.push_back(jack_port_register(
                client_, ("in" + std::to_string(i)).c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0));
        jack_set_process_callback(client_, process, this);
        jack_activate(client_);
    }
    ~ReceiverClient()
    {
        if (client_)
            jack_client_close(client_);
    }
    bool isOpen() const { return client_ && !ports_.empty(); }
    jack_client_t* client() const { return client_; }
    std::string portName(int index) const { return jack_port_name(ports_[index]); }

    // Entries below the returned count are completely written; event() does no bounds check, so
    // its index must stay below this.
    std::size_t count() const { return count_.load(std::memory_order_acquire); }
    const ReceivedEvent& event(std::size_t index) const { return events_[index]; }
    // Cycles the server reported as overrun (a client late: its data for that cycle may be lost).
    int xruns() const { return xruns_.load(); }

private:
    static int countXrun(void* self)
    {
        ++static_cast<ReceiverClient*>(self)->xruns_;
        return 0;
    }

    static int process(jack_nframes_t frames, void* self)
    {
        auto* me = static_cast<ReceiverClient*>(self);
        const jack_nframes_t cycleStart = jack_last_frame_time(me->client_);
        const jack_time_t now = jack_get_time();
        // Relaxed order is enough because only this callback writes the count.
        std::size_t next = me->count_.load(std::memory_order_relaxed);
        // Ports are read one after another, so within a cycle events are grouped by port, not by
        // time: port 0 at offset 200 is stored before port 1 at offset 10.
        for (std::size_t p = 0; p < me->ports_.size(); ++p) {
            void* buffer = jack_port_get_buffer(me->ports_[p], frames);
            const uint32_t n = jack_midi_get_event_count(buffer);
            for (uint32_t i = 0; i < n && next < capacity; ++i) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
                    continue;
                // A one-byte event gets data1 0. The frame is exact to the event's offset (cycle
                // start 48000, offset 17: 48017), while micros is the same for the whole cycle.
                me->events_[next++] = {int(p), event.buffer[0], event.size > 1 ? event.buffer[1] : uint8_t(0),
                    cycleStart + event.time, now};
            }
        }
        me->count_.store(next, std::memory_order_release);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> ports_;
    std::vector<ReceivedEvent> events_;
    std::atomic<std::size_t> count_ {0};
    std::atomic<int> xruns_ {0};
};

// Answers the backup-sync requests (program 101 -> 104, program 100 -> 106) in the same cycle, at the
// same frame, as nothing outside the process callback could.
class MinimalAnsweringClient {
public:
    explicit MinimalAnsweringClient(const char* name)
        : client_(openClient(name))
    {
        if (!client_)
            return;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, process, this);
        jack_activate(client_);
    }
    ~MinimalAnsweringClient()
    {
        if (client_)
            jack_client_close(client_);
    }
    bool isOpen() const { return client_ && in_ && out_; }
    std::string inputName() const { return jack_port_name(in_); }
    std::string outputName() const { return jack_port_name(out_); }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* me = static_cast<MinimalAnsweringClient*>(self);
        void* in = jack_port_get_buffer(me->in_, frames);
        void* out = jack_port_get_buffer(me->out_, frames);
        jack_midi_clear_buffer(out);
        const uint32_t n = jack_midi_get_event_count(in);
        for (uint32_t i = 0; i < n; ++i) {
            jack_midi_event_t event;
            // The mask accepts program changes on all 16 channels, but the answer goes out on the
            // first: C5 65 is answered with C0 68.
            if (jack_midi_event_get(&event, in, i) != 0 || event.size < 2 || (event.buffer[0] & 0xF0) != 0xC0)
                continue;
            // Zero stands for "no answer", so other programs pass silently.
            const uint8_t answer = event.buffer[1] == 101 ? 104 : event.buffer[1] == 100 ? 106 : 0;
            if (answer) {
                const uint8_t bytes[2] = {0xC0, answer};
                // Reusing the request's time keeps the writes in the ascending order JACK
                // requires, because input events arrive sorted.
                jack_midi_event_write(out, event.time, bytes, 2);
            }
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_ = nullptr;
};

// The q-quantile (0..1) of a sample, by nearest rank.
inline double quantile(std::vector<double> values, double q)
{
    // An empty sample yields 0, which looks the same as a measured 0, so callers need the sample
    // count too.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Rounds up without moving whole products: 0.5 of 5 values gives 3.499999, rank 3, and 0.5 of
    // 4 gives 2.999999, rank 2. For q = 0 the rank comes out as 0 and is raised to 1 below, the
    // minimum.
    std::size_t rank = std::size_t(q * double(values.size()) + 0.999999);
    rank = rank < 1 ? 1 : rank > values.size() ? values.size() : rank;
    return values[rank - 1];
}

} // namespace jackprobes

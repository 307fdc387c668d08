/*
 * Feeds and observes a MIDI graph from two threads: test code queues and reads through the public
 * methods, while JACK's process callback does all the port input and output. Two ring buffers join
 * the sides, one for messages on their way out and one for records of what came in, so the
 * callback never waits on a lock. Flood settings cross over through plain fields published by an
 * atomic flag. A client that did not open has null members, so isOpen() must be checked before the
 * other calls.
 */
#include "JackTestPeer.h"

#include "tests/support/EventLoop.h"

#include <jack/midiport.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstring>

namespace {
constexpr std::size_t ringSize = 1 << 20;
constexpr int deadlineMs = 10000;
} // namespace

JackTestPeer::JackTestPeer(const QString& serverName, const QString& clientName)
{
    jack_status_t status;
    client_ = jack_client_open(clientName.toUtf8().constData(),
                               static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                               serverName.toUtf8().constData());
    if (!client_)
        return;
    // The process ID keeps the short name apart from that of a peer in another test process.
    outputShortName_ = QStringLiteral("out-%1").arg(QCoreApplication::applicationPid());
    outgoing_ = jack_ringbuffer_create(ringSize);
    incoming_ = jack_ringbuffer_create(ringSize);
    input_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    registerOutput();
    // Buffers and ports are made before this point because the callback may run as soon as the
    // client is active, and it uses them without checking the buffers.
    jack_set_process_callback(client_, process, this);
    jack_activate(client_);
}

JackTestPeer::~JackTestPeer()
{
    // Deactivating first ends the process cycles, so the ring buffers can be freed below without
    // the callback still using them.
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    if (outgoing_)
        jack_ringbuffer_free(outgoing_);
    if (incoming_)
        jack_ringbuffer_free(incoming_);
}

QString JackTestPeer::outputShortName() const
{
    return outputShortName_;
}

QString JackTestPeer::outputFullName() const
{
    return QString::fromUtf8(jack_get_client_name(client_)) + ":" + outputShortName_;
}

QString JackTestPeer::inputFullName() const
{
    return QString::fromUtf8(jack_get_client_name(client_)) + ":in";
}

// Deactivated meanwhile, so that no process cycle is using the port while it goes.
void JackTestPeer::unregisterOutput()
{
    jack_deactivate(client_);
    // Leaving null behind makes writeOutput() return early once the client is active again.
    // Deactivation also drops the connections of the client's ports, the input included, so a
    // caller that needs them has to connect again.
    if (jack_port_t* port = output_.exchange(nullptr))
        jack_port_unregister(client_, port);
    jack_activate(client_);
}

void JackTestPeer::addAndRemovePort(const QString& shortName)
{
    if (jack_port_t* port = jack_port_register(client_, shortName.toUtf8().constData(), JACK_DEFAULT_MIDI_TYPE,
                                               JackPortIsOutput, 0))
        jack_port_unregister(client_, port);
}

QString JackTestPeer::findPort(const QString& shortName, unsigned long flags) const
{
    // JACK names read "client:port". The colon and the end anchor make the whole short name match:
    // "in" finds "a:in" but not "a:in2". Escaping keeps punctuation in the name from acting as a
    // pattern.
    const QByteArray pattern = (QStringLiteral(":") + QRegularExpression::escape(shortName) + "$").toUtf8();
    QString found;
    testsupport::runEventLoopUntil(
        [&] {
            const char** ports = jack_get_ports(client_, pattern.constData(), JACK_DEFAULT_MIDI_TYPE, flags);
            if (ports && ports[0])
                found = QString::fromUtf8(ports[0]);
            // The array belongs to the caller and goes back through jack_free, so the first name
            // is copied out before that.
            jack_free(ports);
            return !found.isEmpty();
        },
        deadlineMs);
    return found;
}

bool JackTestPeer::registerOutput()
{
    jack_port_t* port = jack_port_register(client_, outputShortName_.toUtf8().constData(), JACK_DEFAULT_MIDI_TYPE,
                                           JackPortIsOutput, 0);
    // Stored even when registration failed: null then tells the callback that there is no port to
    // write to.
    output_ = port;
    return port != nullptr;
}

bool JackTestPeer::connect(const QString& source, const QString& destination) const
{
    const int result = jack_connect(client_, source.toUtf8().constData(), destination.toUtf8().constData());
    // A connection that already exists is the state the caller wants, so it counts as success.
    return result == 0 || result == EEXIST;
}

bool JackTestPeer::waitForPort(const QString& portName) const
{
    const QByteArray name = portName.toUtf8();
    return testsupport::runEventLoopUntil([&] { return jack_port_by_name(client_, name.constData()) != nullptr; },
                                          deadlineMs);
}

bool JackTestPeer::waitUntilConnected(const QString& portName, const QString& otherPortName) const
{
    const QByteArray name = portName.toUtf8();
    const QByteArray other = otherPortName.toUtf8();
    return testsupport::runEventLoopUntil(
        [&] {
            // Looked up afresh on each try, so the port itself may also appear while waiting.
            jack_port_t* port = jack_port_by_name(client_, name.constData());
            return port && jack_port_connected_to(port, other.constData());
        },
        deadlineMs);
}

bool JackTestPeer::send(const std::vector<uint8_t>& message)
{
    const auto length = static_cast<uint16_t>(message.size());
    // A record is the length followed by the bytes, so a three-byte message takes five. Without
    // room for all of it nothing is written and the caller gets false.
    if (jack_ringbuffer_write_space(outgoing_) < sizeof length + length)
        return false;
    jack_ringbuffer_write(outgoing_, reinterpret_cast<const char*>(&length), sizeof length);
    jack_ringbuffer_write(outgoing_, reinterpret_cast<const char*>(message.data()), length);
    return true;
}

void JackTestPeer::startFlood(std::vector<uint8_t> message, uint64_t total, double perSecond)
{
    floodMessage_ = std::move(message);
    floodSent_ = 0;
    floodTotal_ = total;
    floodPerFrame_ = perSecond / jack_get_sample_rate(client_);
    floodStarted_ = false;
    // Set last: the callback reads the message and the rate only after it has seen this flag.
    flooding_ = true;
}

int JackTestPeer::process(jack_nframes_t frames, void* self)
{
    auto* peer = static_cast<JackTestPeer*>(self);
    peer->writeOutput(frames);
    peer->readInput(frames);
    return 0;
}

// Queued messages first, at the start of the cycle; then the flood's share of this cycle, spread over it.
void JackTestPeer::writeOutput(jack_nframes_t frames)
{
    jack_port_t* port = output_.load();
    if (!port)
        return;
    void* buffer = jack_port_get_buffer(port, frames);
    // The buffer has to be cleared in each cycle before events are written to it.
    jack_midi_clear_buffer(buffer);
    uint16_t length = 0;
    while (jack_ringbuffer_read_space(outgoing_) >= sizeof length) {
        // Only peeked, so that a message that finds no room in this cycle stays queued whole for
        // the next.
        jack_ringbuffer_peek(outgoing_, reinterpret_cast<char*>(&length), sizeof length);
        jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, length);
        if (!event)
            break;
        jack_ringbuffer_read_advance(outgoing_, sizeof length);
        jack_ringbuffer_read(outgoing_, reinterpret_cast<char*>(event), length);
    }
    if (!flooding_)
        return;
    const jack_nframes_t now = jack_last_frame_time(client_);
    if (!floodStarted_) {
        floodStart_ = now;
        floodStarted_ = true;
    }
    // Counts from the flood's start to the end of this cycle, so rounding does not add up. At 1000
    // per second, 48000 Hz and 1024 frames, the first cycle owes 21 (21.33 cut) and by the second
    // 42 are due.
    const auto due = std::min<uint64_t>(floodTotal_, uint64_t((now - floodStart_ + frames) * floodPerFrame_));
    uint64_t sent = floodSent_;
    const uint64_t thisCycle = due > sent ? due - sent : 0;
    for (uint64_t i = 0; i < thisCycle; ++i) {
        // Rises from 0 and stays below `frames`, as JACK wants events in time order: 21 events in
        // 1024 frames fall at 0, 48, 97 and so on.
        const auto offset = static_cast<jack_nframes_t>(i * frames / thisCycle);
        // Events that do not fit are not counted as sent, so the next cycle owes them as well.
        if (jack_midi_event_write(buffer, offset, floodMessage_.data(), floodMessage_.size()) != 0)
            break;
        ++sent;
    }
    floodSent_ = sent;
    if (sent >= floodTotal_)
        flooding_ = false;
}

void JackTestPeer::readInput(jack_nframes_t frames)
{
    void* buffer = jack_port_get_buffer(input_, frames);
    const jack_nframes_t cycleStart = jack_last_frame_time(client_);
    const uint32_t count = jack_midi_get_event_count(buffer);
    const auto now = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0)
            continue;
        const auto length = static_cast<uint16_t>(event.size);
        // Event times count from the start of the cycle: an event at 12 in a cycle starting at
        // 48000 gets frame 48012.
        const jack_nframes_t frame = cycleStart + event.time;
        // With too little room the event is dropped whole, since a partial record would put
        // collect() out of step. The fields below must keep the order in which collect() takes
        // them apart.
        if (jack_ringbuffer_write_space(incoming_) < sizeof now + sizeof length + sizeof frame + length)
            continue;
        jack_ringbuffer_write(incoming_, reinterpret_cast<const char*>(&now), sizeof now);
        jack_ringbuffer_write(incoming_, reinterpret_cast<const char*>(&frame), sizeof frame);
        jack_ringbuffer_write(incoming_, reinterpret_cast<const char*>(&length), sizeof length);
        jack_ringbuffer_write(incoming_, reinterpret_cast<const char*>(event.buffer), length);
    }
}

// Moves finished records from the ring buffer to `arrivals_`. Callers hold `arrivalsMutex_`, which
// also keeps the ring buffer to one reader at a time.
void JackTestPeer::collect()
{
    std::chrono::steady_clock::time_point at;
    jack_nframes_t frame = 0;
    uint16_t length = 0;
    constexpr std::size_t header = sizeof at + sizeof frame + sizeof length;
    char raw[header];
    while (jack_ringbuffer_read_space(incoming_) >= header) {
        jack_ringbuffer_peek(incoming_, raw, header);
        std::memcpy(&at, raw, sizeof at);
        std::memcpy(&frame, raw + sizeof at, sizeof frame);
        std::memcpy(&length, raw + sizeof at + sizeof frame, sizeof length);
        // The header may be visible before its bytes are. It was only peeked, so the record is
        // picked up whole by a later call.
        if (jack_ringbuffer_read_space(incoming_) < header + length)
            break;
        jack_ringbuffer_read_advance(incoming_, header);
        Arrival arrival{std::vector<uint8_t>(length), frame, at};
        jack_ringbuffer_read(incoming_, reinterpret_cast<char*>(arrival.bytes.data()), length);
        arrivals_.push_back(std::move(arrival));
    }
}

std::vector<JackTestPeer::Arrival> JackTestPeer::arrivals()
{
    std::lock_guard guard(arrivalsMutex_);
    collect();
    return arrivals_;
}

void JackTestPeer::clearArrivals()
{
    std::lock_guard guard(arrivalsMutex_);
    // Takes in what is still waiting first, so that it is discarded too and does not turn up in
    // the next arrivals().
    collect();
    arrivals_.clear();
}

jack_nframes_t JackTestPeer::frameTime() const
{
    // JACK's estimate of the current frame, on the same clock as the frames in Arrival and usable
    // outside the process callback.
    return jack_frame_time(client_);
}

jack_nframes_t JackTestPeer::sampleRate() const
{
    return jack_get_sample_rate(client_);
}

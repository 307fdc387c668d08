/*
 * Sends and records MIDI through a JACK client for tests. Calls from the test put batches into an
 * output port's ring buffer, and the process callback copies them into JACK's port buffer.
 * Incoming events go the other way, from the callback through an input port's ring to a list that
 * the reading methods fill on demand. The callback finds ports through a table of atomic pointers,
 * so a port is complete before it enters the table and is freed after it has left it and cycles
 * have passed. A mutex orders the test-side calls that change ports or use their rings, and the
 * callback does not take it.
 */
#include "JackTestClient.h"

#include "EventLoop.h"

#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/JackMessages.h"

#include <jack/metadata.h>
#include <jack/midiport.h>

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace testsupport {

namespace {

// Bytes per port. A JACK ring buffer holds one byte less than its size, so 1048575 can be waiting
// at once.
constexpr std::size_t ringSize = 1 << 20;

// The count written is not looked at, so the caller checks the write space first, as readInput
// does for a whole arrival.
template <typename T>
void writeValue(jack_ringbuffer_t* ring, const T& value)
{
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&value), sizeof value);
}

// Leaves the read position alone, so a header can be looked at before it is known to be complete.
// offset + sizeof(T) must fit the 64 bytes of raw. The memcpy is there because a value in the ring
// may lie at any alignment.
template <typename T>
T peekValue(jack_ringbuffer_t* ring, std::size_t offset = 0)
{
    char raw[64];
    jack_ringbuffer_peek(ring, raw, offset + sizeof(T));
    T value;
    std::memcpy(&value, raw + offset, sizeof value);
    return value;
}

} // namespace

// When no client could be opened, client_ stays null: isOpen() is then false and add() returns -1.
JackTestClient::JackTestClient(const QString& serverName, const QString& clientName)
    : serverName_(serverName)
{
    JackMessages::install();
    // JACK2 refuses, now and then, a client whose name a client of another server (another test run)
    // is opening at the same moment: such a refusal is tried again.
    for (int attempt = 0; attempt < 50 && !client_; ++attempt) {
        // No pause before the first try, so 50 refusals cost 49 pauses, about one second.
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        jack_status_t status;
        const JackMessages::Quiet quiet;
        client_ = jack_client_open(clientName.toUtf8().constData(),
                                   static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                   serverName.toUtf8().constData());
        // With no server to reach, more tries would only cost time.
        if (status & JackServerFailed)
            break;
    }
    if (!client_)
        return;
    // JACK takes callbacks only while a client is inactive, so they are all set before
    // jack_activate, after which process may run at once.
    jack_set_process_callback(client_, process, this);
    jack_set_xrun_callback(client_, xrun, this);
    jack_set_port_registration_callback(client_, portRegistration, this);
    jack_on_shutdown(client_, [](void* self) { static_cast<JackTestClient*>(self)->serverGone_ = true; }, this);
    jack_activate(client_);
}

JackTestClient::~JackTestClient()
{
    if (!client_)
        return;
    // A client whose server has gone is left open (libjack keeps it): libjack 1.9.21 crashes closing
    // it once any open in the process has failed meanwhile (the backend's tries for a server, a probe).
    // Its callbacks have stopped, so what is ours can go.
    if (!serverGone_) {
        // Deactivating first ends the process callback, which would otherwise still use the ports
        // and rings freed below. The properties go before the client closes, because their UUIDs
        // are read from its ports.
        jack_deactivate(client_);
        const JackMessages::Quiet quiet; // another server may have deleted them already
        for (const auto& [id, keys] : publishedKeys_)
            if (Port* port = ports_[id].load())
                for (const QByteArray& key : keys)
                    jack_remove_property(client_, jack_port_uuid(port->port), key.constData());
        jack_client_close(client_);
    }
    // Reached with the callbacks stopped in both cases, so the slots can be freed without waiting
    // for cycles.
    for (auto& slot : ports_)
        if (Port* port = slot.load()) {
            jack_ringbuffer_free(port->ring);
            delete port;
        }
}

QString JackTestClient::name() const
{
    return client_ ? QString::fromUtf8(jack_get_client_name(client_)) : QString();
}

void JackTestClient::registerPort(Port& port, const QString& shortName)
{
    port.port = jack_port_register(client_, shortName.toUtf8().constData(), JACK_DEFAULT_MIDI_TYPE,
                                   port.output ? JackPortIsOutput : JackPortIsInput, 0);
}

// The id is the index of the lowest free slot, so ids are used again: with 0, 1 and 2 taken,
// removing 1 makes the next port 1 again. When all 32 slots are taken, the registration is undone
// and -1 returned.
JackTestClient::PortId JackTestClient::add(const QString& shortName, bool output)
{
    std::lock_guard lock(mutex_);
    if (!client_)
        return -1;
    auto port = std::make_unique<Port>();
    port->output = output;
    registerPort(*port, shortName);
    if (!port->port)
        return -1;
    port->ring = jack_ringbuffer_create(ringSize);
    for (std::size_t i = 0; i < ports_.size(); ++i)
        if (!ports_[i].load()) {
            // From this store on the process callback may use the port, so its JACK port and ring
            // must already exist. The table now owns it, until remove or the destructor deletes
            // it.
            ports_[i].store(port.release());
            return PortId(i);
        }
    jack_port_unregister(client_, port->port);
    jack_ringbuffer_free(port->ring);
    return -1;
}

JackTestClient::PortId JackTestClient::addOutput(const QString& shortName)
{
    return add(shortName, true);
}

JackTestClient::PortId JackTestClient::addInput(const QString& shortName)
{
    return add(shortName, false);
}

// The process callback sees a port only through the table: once it is out of the table and two
// cycles have passed, no cycle uses it any more.
void JackTestClient::remove(PortId id)
{
    std::lock_guard lock(mutex_);
    // An id of -1 from a failed add makes at() throw std::out_of_range; a slot that is already
    // empty is left as it is.
    Port* port = ports_.at(id).exchange(nullptr);
    if (!port)
        return;
    waitCycles(2);
    publishedKeys_.erase(id);
    jack_port_unregister(client_, port->port);
    jack_ringbuffer_free(port->ring);
    delete port;
}

bool JackTestClient::reRegister(PortId id, int absentMs)
{
    std::lock_guard lock(mutex_);
    // The slot is empty while the port is away, but add cannot take it, as it needs the mutex held
    // here. The Port object itself is kept, and with it the ring, the recorded arrivals and the
    // id.
    Port* port = ports_.at(id).exchange(nullptr);
    if (!port)
        return false;
    waitCycles(2);
    // Read before unregistering, since the JACK port handle is of no use afterwards.
    const QString name = QString::fromUtf8(jack_port_short_name(port->port));
    publishedKeys_.erase(id);
    jack_port_unregister(client_, port->port);
    if (absentMs > 0)
        runEventLoopFor(absentMs);
    registerPort(*port, name);
    ports_[id].store(port);
    return port->port != nullptr;
}

bool JackTestClient::rename(PortId id, const QString& shortName)
{
    return jack_port_rename(client_, ports_.at(id).load()->port, shortName.toUtf8().constData()) == 0;
}

QString JackTestClient::fullName(PortId id) const
{
    const Port* port = ports_.at(id).load();
    return port ? QString::fromUtf8(jack_port_name(port->port)) : QString();
}

QString JackTestClient::shortName(PortId id) const
{
    const Port* port = ports_.at(id).load();
    return port ? QString::fromUtf8(jack_port_short_name(port->port)) : QString();
}

jack_uuid_t JackTestClient::uuid(PortId id) const
{
    const Port* port = ports_.at(id).load();
    return port ? jack_port_uuid(port->port) : 0;
}

// Remembers the key so that the destructor can remove it. The value ends at its first zero byte,
// and the null type marks it as plain UTF-8 text.
void JackTestClient::setOwnProperty(PortId id, const char* key, const QByteArray& value)
{
    std::lock_guard lock(mutex_);
    jack_set_property(client_, jack_port_uuid(ports_.at(id).load()->port), key, value.constData(), nullptr);
    publishedKeys_[id].push_back(key);
}

void JackTestClient::setPrettyName(PortId id, const QString& prettyName)
{
    setOwnProperty(id, JACK_METADATA_PRETTY_NAME, prettyName.toUtf8());
}

void JackTestClient::setAlias(PortId id, const QString& alias)
{
    jack_port_set_alias(ports_.at(id).load()->port, alias.toUtf8().constData());
}

// The value is computed from the port's full name at the time of the call; a later rename does not
// publish it again.
void JackTestClient::publishUniqueID(PortId id, int32_t uniqueID)
{
    setOwnProperty(id, JackBackend::uniqueIDKey, JackBackend::publishedUniqueID(uniqueID, serverName_, fullName(id)));
}

std::optional<QByteArray> JackTestClient::property(jack_uuid_t subject, const char* key)
{
    char* value = nullptr;
    char* type = nullptr; // libjack writes through it whenever the key is there
    if (jack_get_property(subject, key, &value, &type) != 0)
        return std::nullopt;
    // Copied before libjack's strings are freed. A key that is there with an empty value gives an
    // empty array, a missing key gives nullopt.
    QByteArray text(value ? value : "");
    jack_free(value);
    jack_free(type);
    return text;
}

jack_uuid_t JackTestClient::uuidOf(const QString& fullName) const
{
    const jack_port_t* port = jack_port_by_name(client_, fullName.toUtf8().constData());
    return port ? jack_port_uuid(port) : 0;
}

// A batch: its message count and frame offset, then each message as [length][bytes], written in one step
// so that the process callback never sees half of it.
bool JackTestClient::send(PortId id, const std::vector<Bytes>& messages, jack_nframes_t frameOffset)
{
    std::lock_guard lock(mutex_);
    Port* port = ports_.at(id).load();
    QByteArray batch;
    // For one message {0xC0, 126} the batch is 4 bytes of count, 4 of offset, 2 of length and 2 of
    // data, 12 in all. writeOutput reads the fields in this order and with these widths.
    const auto count = static_cast<uint32_t>(messages.size());
    batch.append(reinterpret_cast<const char*>(&count), sizeof count);
    batch.append(reinterpret_cast<const char*>(&frameOffset), sizeof frameOffset);
    for (const Bytes& message : messages) {
        // The length field has 16 bits, so a message may have at most 65535 bytes.
        const auto length = static_cast<uint16_t>(message.size());
        batch.append(reinterpret_cast<const char*>(&length), sizeof length);
        batch.append(reinterpret_cast<const char*>(message.data()), qsizetype(message.size()));
    }
    // All or nothing: a batch that does not fit whole is not queued at all.
    if (!port || !port->output || jack_ringbuffer_write_space(port->ring) < std::size_t(batch.size()))
        return false;
    jack_ringbuffer_write(port->ring, batch.constData(), std::size_t(batch.size()));
    // The callback may have written the batch out before this line runs, so batchesWritten_ can be
    // ahead for a moment; allSent() therefore compares with >=.
    ++batchesQueued_;
    return true;
}

bool JackTestClient::waitUntilSent(int timeoutMs) const
{
    // Counts the batches of all ports together, so a batch waiting on one output also holds up a
    // caller interested in another.
    return runEventLoopUntil([&] { return allSent(); }, timeoutMs);
}

std::optional<JackTestClient::Departure> JackTestClient::lastDeparture(PortId id) const
{
    const Port* port = ports_.at(id).load();
    // writeOutput raises departures after it has stored frame and time, so a count above zero
    // means that both are set.
    if (!port || port->departures.load() == 0)
        return std::nullopt;
    return Departure {port->departedFrame.load(), port->departedMicros.load()};
}

void JackTestClient::answer(PortId input, PortId output, std::vector<std::pair<Bytes, Bytes>> answers)
{
    std::lock_guard lock(mutex_);
    Port* in = ports_.at(input).load();
    // Answers can be set once per input: a second call is ignored, as the callback may be reading
    // the first set without a lock.
    if (!in || in->output || in->answering.load())
        return;
    in->answers = std::make_unique<Answers>();
    in->answers->output = ports_.at(output).load();
    in->answers->requestsAndAnswers = std::move(answers);
    // Stored last: the callback looks at answers only once it sees this flag, and by then the set
    // is complete.
    in->answering.store(true);
}

void JackTestClient::startFlood(PortId id, Bytes message, uint64_t total, double perSecond)
{
    // Taking the port away and waiting two cycles ensures that the callback is no longer in
    // writeFlood while the plain fields change. The port is stored last, which starts the flood
    // with all its values in place.
    floodPort_ = nullptr;
    waitCycles(2);
    floodMessage_ = std::move(message);
    floodSent_ = 0;
    floodTotal_ = total;
    floodPerFrame_ = perSecond / jack_get_sample_rate(client_);
    floodStarted_ = false;
    floodPort_ = ports_.at(id).load();
}

// The outputs first, so that answers written while the inputs are read are not cleared again.
int JackTestClient::process(jack_nframes_t frames, void* self)
{
    auto& client = *static_cast<JackTestClient*>(self);
    for (auto& slot : client.ports_)
        if (Port* port = slot.load(); port && port->output)
            client.writeOutput(*port, frames);
    for (auto& slot : client.ports_)
        if (Port* port = slot.load(); port && !port->output)
            client.readInput(*port, frames);
    // Raised at the end, so that a counted cycle has finished with every port pointer it loaded;
    // waitCycles depends on this.
    client.cycles_.fetch_add(1);
    return 0;
}

int JackTestClient::xrun(void* self)
{
    ++static_cast<JackTestClient*>(self)->xruns_;
    return 0;
}

// Every complete batch queued, in this cycle, each at its offset (never before the one before it, as JACK
// takes the events of a cycle in frame order); then the flood's share of this cycle.
void JackTestClient::writeOutput(Port& port, jack_nframes_t frames)
{
    void* buffer = jack_port_get_buffer(port.port, frames);
    // Needed in every cycle, also with nothing to send, as the buffer may still hold the events of
    // an earlier one.
    jack_midi_clear_buffer(buffer);
    jack_nframes_t earliest = 0;
    constexpr std::size_t header = sizeof(uint32_t) + sizeof(jack_nframes_t);
    while (jack_ringbuffer_read_space(port.ring) >= header) {
        const auto count = peekValue<uint32_t>(port.ring);
        // With 256 frames, batches queued with offsets 100, 40 and 999 leave at 100, 100 and 255.
        const jack_nframes_t offset = std::clamp(peekValue<jack_nframes_t>(port.ring, sizeof count), earliest, frames - 1);
        jack_ringbuffer_read_advance(port.ring, header);
        // send writes a batch in one step, so once its header can be read all its messages are
        // there, and no space is checked here.
        for (uint32_t i = 0; i < count; ++i) {
            const auto length = peekValue<uint16_t>(port.ring);
            jack_ringbuffer_read_advance(port.ring, sizeof length);
            // A null event means that JACK's buffer has no room. The message is dropped, but its
            // bytes must still be skipped, or the next length would be read from the middle of it.
            // The batch counts as written all the same.
            if (jack_midi_data_t* event = jack_midi_event_reserve(buffer, offset, length))
                jack_ringbuffer_read(port.ring, reinterpret_cast<char*>(event), length);
            else
                jack_ringbuffer_read_advance(port.ring, length);
        }
        earliest = offset;
        // jack_last_frame_time gives the first frame of this cycle, so the sum is the frame of the
        // event. The microseconds below are the moment of writing, not that of the frame.
        port.departedFrame.store(jack_last_frame_time(client_) + offset);
        port.departedMicros.store(jack_get_time());
        port.departures.fetch_add(1);
        batchesWritten_.fetch_add(1);
    }
    if (floodPort_.load() == &port)
        writeFlood(buffer, frames);
}

void JackTestClient::writeFlood(void* buffer, jack_nframes_t frames)
{
    const jack_nframes_t now = jack_last_frame_time(client_);
    if (!floodStarted_) {
        floodStart_ = now;
        floodStarted_ = true;
    }
    // Counts what is due from the start of the flood to the end of this cycle, so fractions are
    // not lost between cycles. At 1000 per second, 48000 Hz and 1024 frames, 21 are due after the
    // first cycle and 42 after the second. The unsigned difference stays right when the frame
    // counter wraps.
    const auto due = std::min<uint64_t>(floodTotal_, uint64_t((now - floodStart_ + frames) * floodPerFrame_));
    uint64_t sent = floodSent_;
    const uint64_t thisCycle = due > sent ? due - sent : 0;
    for (uint64_t i = 0; i < thisCycle; ++i) {
        // Spreads the share over the cycle: 21 messages in 1024 frames go to 0, 48, 97 and so on.
        // With a share of 0 the loop does not run, so nothing is divided by 0.
        const auto offset = static_cast<jack_nframes_t>(i * frames / thisCycle);
        // JACK refuses an event when the buffer is full or when it lies before the last one
        // written. What is left stays due and is tried in the next cycle.
        if (jack_midi_event_write(buffer, offset, floodMessage_.data(), floodMessage_.size()) != 0)
            break;
        ++sent;
    }
    floodSent_ = sent;
}

// An arrival in the ring: [time point][frame][length][bytes].
void JackTestClient::readInput(Port& port, jack_nframes_t frames)
{
    void* buffer = jack_port_get_buffer(port.port, frames);
    const jack_nframes_t cycleStart = jack_last_frame_time(client_);
    // Read once, so all events of a cycle get the same arrival time; their frames tell them apart.
    const auto now = std::chrono::steady_clock::now();
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0)
            continue;
        const auto length = static_cast<uint16_t>(event.size);
        const jack_nframes_t frame = cycleStart + event.time;
        // When the test does not collect and the ring fills up, the whole event is dropped, and it
        // is not answered either.
        if (jack_ringbuffer_write_space(port.ring) < sizeof now + sizeof frame + sizeof length + length)
            continue;
        // collect relies on this order and these widths. The four writes are separate, so it may
        // see an arrival that is only partly there.
        writeValue(port.ring, now);
        writeValue(port.ring, frame);
        writeValue(port.ring, length);
        jack_ringbuffer_write(port.ring, reinterpret_cast<const char*>(event.buffer), length);
        if (port.answering.load())
            writeAnswers(*port.answers, event, frames);
    }
}

void JackTestClient::writeAnswers(const Answers& answers, const jack_midi_event_t& request, jack_nframes_t frames)
{
    // This is the buffer that process has already had cleared and filled in this cycle, so an
    // answer is added behind what was sent there. JACK refuses one whose time lies before the last
    // event in it.
    void* buffer = jack_port_get_buffer(answers.output->port, frames);
    // Every matching prefix gets its answer, not just the first: with {0x90} and {0x90, 0x3C} set,
    // the message 90 3C 40 gets both. An empty prefix matches all messages.
    for (const auto& [prefix, answer] : answers.requestsAndAnswers)
        if (request.size >= prefix.size() && std::equal(prefix.begin(), prefix.end(), request.buffer))
            jack_midi_event_write(buffer, request.time, answer.data(), answer.size());
}

// The caller holds mutex_, as the ring allows one reader at a time. The port must be an input: an
// output's ring has another layout and is read by the process callback.
void JackTestClient::collect(Port& port)
{
    using TimePoint = std::chrono::steady_clock::time_point;
    constexpr std::size_t header = sizeof(TimePoint) + sizeof(jack_nframes_t) + sizeof(uint16_t);
    while (jack_ringbuffer_read_space(port.ring) >= header) {
        // Looks past the time point and the frame without consuming them, so that an incomplete
        // arrival stays whole for the next call. With an 8-byte time point the header is 14 bytes,
        // and a three-byte message takes 17.
        const auto length = peekValue<uint16_t>(port.ring, sizeof(TimePoint) + sizeof(jack_nframes_t));
        if (jack_ringbuffer_read_space(port.ring) < header + length)
            return; // the process callback is still writing it
        Arrival arrival;
        arrival.at = peekValue<TimePoint>(port.ring);
        arrival.frame = peekValue<jack_nframes_t>(port.ring, sizeof(TimePoint));
        jack_ringbuffer_read_advance(port.ring, header);
        arrival.bytes.resize(length);
        jack_ringbuffer_read(port.ring, reinterpret_cast<char*>(arrival.bytes.data()), length);
        port.arrivals.push_back(std::move(arrival));
    }
}

std::vector<JackTestClient::Arrival> JackTestClient::arrivals(PortId id)
{
    std::lock_guard lock(mutex_);
    Port* port = ports_.at(id).load();
    if (!port)
        return {};
    collect(*port);
    // A copy of everything since the last clearArrivals; reading does not remove anything.
    return port->arrivals;
}

std::vector<JackTestClient::Bytes> JackTestClient::received(PortId id)
{
    std::vector<Bytes> bytes;
    for (Arrival& arrival : arrivals(id))
        bytes.push_back(std::move(arrival.bytes));
    return bytes;
}

std::size_t JackTestClient::arrivalCount(PortId id)
{
    std::lock_guard lock(mutex_);
    Port* port = ports_.at(id).load();
    if (!port)
        return 0;
    collect(*port);
    return port->arrivals.size();
}

JackTestClient::Arrival JackTestClient::arrival(PortId id, std::size_t index)
{
    std::lock_guard lock(mutex_);
    Port* port = ports_.at(id).load();
    // Does not collect, so the index must lie below a count that arrivalCount or arrivals has
    // already given; otherwise at() throws.
    return port ? port->arrivals.at(index) : Arrival {};
}

void JackTestClient::clearArrivals(PortId id)
{
    std::lock_guard lock(mutex_);
    if (Port* port = ports_.at(id).load()) {
        // Collected first, so that events still waiting in the ring are dropped too and do not
        // turn up after the clearing.
        collect(*port);
        port->arrivals.clear();
    }
}

bool JackTestClient::connect(const QString& from, const QString& to) const
{
    const int result = jack_connect(client_, from.toUtf8().constData(), to.toUtf8().constData());
    // EEXIST means that the connection was there already, which is as good as a new one.
    return (result == 0 || result == EEXIST) && waitUntilConnected(from, to);
}

bool JackTestClient::disconnect(const QString& from, const QString& to) const
{
    return jack_disconnect(client_, from.toUtf8().constData(), to.toUtf8().constData()) == 0;
}

bool JackTestClient::isConnected(const QString& port, const QString& other) const
{
    const jack_port_t* found = jack_port_by_name(client_, port.toUtf8().constData());
    return found && jack_port_connected_to(found, other.toUtf8().constData());
}

bool JackTestClient::waitUntilConnected(const QString& port, const QString& other, int timeoutMs) const
{
    return runEventLoopUntil([&] { return isConnected(port, other); }, timeoutMs);
}

QStringList JackTestClient::connections(const QString& port) const
{
    QStringList names;
    const jack_port_t* found = jack_port_by_name(client_, port.toUtf8().constData());
    if (!found)
        return names;
    const char** connected = jack_port_get_all_connections(client_, found);
    // The list is null when there are no connections. It is freed as one block, without freeing
    // the names singly.
    for (const char** name = connected; name && *name; ++name)
        names.append(QString::fromUtf8(*name));
    jack_free(connected);
    return names;
}

QString JackTestClient::findPort(const QString& shortName, unsigned long flags, int timeoutMs) const
{
    // The colon and the dollar sign hold the short name at both ends: "in" becomes ":in$", which
    // finds "foot:in" but not "foot:main". Escaping keeps characters such as brackets or dots in a
    // name from acting as a pattern.
    const QByteArray pattern = (QStringLiteral(":") + QRegularExpression::escape(shortName) + "$").toUtf8();
    QString found;
    runEventLoopUntil(
        [&] {
            const char** ports = jack_get_ports(client_, pattern.constData(), JACK_DEFAULT_MIDI_TYPE, flags);
            if (ports && ports[0])
                found = QString::fromUtf8(ports[0]);
            jack_free(ports);
            return !found.isEmpty();
        },
        timeoutMs);
    return found;
}

bool JackTestClient::waitUntilNoPortNamed(const QString& shortName, unsigned long flags, int timeoutMs) const
{
    // The timeout of 0 leaves the waiting to the outer call, which asks again until the name is
    // gone.
    return runEventLoopUntil([&] { return findPort(shortName, flags, 0).isEmpty(); }, timeoutMs);
}

void JackTestClient::setPortUnregisteredHandler(std::function<void(const QString&)> handler)
{
    // A mutex apart from mutex_, which remove and reRegister hold while they unregister ports and
    // so cause this notification. The handler runs with handlerAccess_ locked, so it must not set
    // a new handler itself; an empty function turns it off.
    std::lock_guard lock(handlerAccess_);
    portUnregistered_ = std::move(handler);
}

void JackTestClient::portRegistration(jack_port_id_t id, int registered, void* self)
{
    auto& client = *static_cast<JackTestClient*>(self);
    if (registered)
        return;
    const jack_port_t* port = jack_port_by_id(client.client_, id);
    // The handler gets an empty name when JACK no longer finds the port by its id.
    const QString name = port ? QString::fromUtf8(jack_port_name(port)) : QString();
    std::lock_guard lock(client.handlerAccess_);
    if (client.portUnregistered_)
        client.portUnregistered_(name);
}

bool JackTestClient::portExists(const QString& fullName) const
{
    return jack_port_by_name(client_, fullName.toUtf8().constData()) != nullptr;
}

jack_nframes_t JackTestClient::sampleRate() const
{
    return jack_get_sample_rate(client_);
}

jack_nframes_t JackTestClient::bufferSize() const
{
    return jack_get_buffer_size(client_);
}

void JackTestClient::waitCycles(int cycles) const
{
    // The counter rises at the end of a cycle, so one already running counts as the first. The
    // deadline ends the wait after 10 s when cycles have stopped, as with a server that is gone.
    const uint64_t target = cycles_.load() + cycles;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cycles_.load() < target && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace testsupport

#include "platform/midisystem/JackBackend.h"

#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <semaphore.h>
#include <span>
#include <thread>

namespace {

constexpr const char* ownClientName = "Velmara Midi";
constexpr char privateMarker = '#';
constexpr std::size_t inputRingSize = 1 << 20;
constexpr std::size_t outputRingSize = 1 << 16;
// A record in the input ring: the receiving port, the length, then the bytes.
constexpr std::size_t inputHeaderSize = sizeof(MidiTransportPort) + sizeof(uint16_t);
constexpr auto connectionDeadline = std::chrono::seconds(10);
constexpr auto quiescenceDeadline = std::chrono::milliseconds(500);

struct Slot {
    MidiTransportPort handle = 0;
    jack_port_t* port = nullptr;
    MidiDirection direction = MidiDirection::source; // source: a JACK output port (it sends)
    bool published = false;
    jack_ringbuffer_t* outgoing = nullptr; // sending ports: [length][bytes] records
};

// What the process callback walks; replaced as a whole, never changed in place.
struct ProcessTable {
    std::vector<Slot*> portSlots;
};

// Private plumbing ports of any instance of this client are no endpoints of the system.
bool isPrivatePortName(const char* fullName)
{
    const char* shortName = std::strchr(fullName, ':');
    return shortName && std::strncmp(fullName, ownClientName, std::strlen(ownClientName)) == 0
        && std::strchr(shortName, privateMarker) != nullptr;
}

int32_t stableHash(const QByteArray& text)
{
    uint32_t hash = 2166136261u; // FNV-1a
    for (char c : text) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : static_cast<int32_t>(hash);
}

std::optional<QString> metadata(jack_port_t* port, const char* key)
{
    char* value = nullptr;
    char* type = nullptr;
    if (jack_get_property(jack_port_uuid(port), key, &value, &type) != 0)
        return std::nullopt;
    QString text = QString::fromUtf8(value ? value : "");
    jack_free(value);
    jack_free(type);
    return text;
}

QString firstAlias(jack_port_t* port)
{
    std::vector<char> first(jack_port_name_size()), second(jack_port_name_size());
    char* aliases[2] = { first.data(), second.data() };
    return jack_port_get_aliases(port, aliases) > 0 ? QString::fromUtf8(aliases[0]) : QString();
}

std::optional<int32_t> publishedUniqueID(jack_port_t* port)
{
    bool ok = false;
    const int32_t value = metadata(port, JackBackend::uniqueIDKey).value_or(QString()).toInt(&ok);
    return ok ? std::optional<int32_t>(value) : std::nullopt;
}

MidiEndpointInfo describe(jack_port_t* port, const char* fullName)
{
    MidiEndpointInfo info;
    info.key = QString::fromUtf8(fullName);
    info.name = QString::fromUtf8(jack_port_short_name(port));
    info.displayName = metadata(port, JACK_METADATA_PRETTY_NAME).value_or(QString());
    if (info.displayName.isEmpty())
        info.displayName = firstAlias(port);
    if (info.displayName.isEmpty())
        info.displayName = info.name;
    info.model = metadata(port, JackBackend::modelKey).value_or(QString());
    info.uniqueID = publishedUniqueID(port).value_or(stableHash(QByteArray(fullName)));
    return info;
}

// Events that could not be moved: counted where they are dropped (any thread, the process callback
// among them), reported by the receive thread.
struct LossCounters {
    std::atomic<uint64_t> incoming { 0 };
    std::atomic<uint64_t> outgoing { 0 };
};

// Copies `parts` into the ring as one record, made visible to the reader by a single advance, so
// that the reader never sees half of it. False (nothing written) when it does not fit.
bool writeRecord(jack_ringbuffer_t* ring, std::initializer_list<std::span<const char>> parts)
{
    std::size_t total = 0;
    for (const auto& part : parts)
        total += part.size();
    jack_ringbuffer_data_t areas[2];
    jack_ringbuffer_get_write_vector(ring, areas);
    if (areas[0].len + areas[1].len < total)
        return false;
    std::size_t area = 0;
    std::size_t used = 0;
    for (const auto& part : parts)
        for (std::size_t done = 0; done < part.size();) {
            if (used == areas[area].len) {
                ++area;
                used = 0;
            }
            const std::size_t chunk = std::min(part.size() - done, areas[area].len - used);
            std::memcpy(areas[area].buf + used, part.data() + done, chunk);
            done += chunk;
            used += chunk;
        }
    jack_ringbuffer_write_advance(ring, total);
    return true;
}

template <typename T>
std::span<const char> bytesOf(const T& value)
{
    return { reinterpret_cast<const char*>(&value), sizeof value };
}

// Process thread: every event of a receiving port into the input ring, whole or not at all. An
// event that finds the ring full (the receive thread is far behind) is counted as lost.
bool moveIn(const Slot& slot, void* buffer, jack_ringbuffer_t* ring, LossCounters& losses)
{
    bool moved = false;
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > MidiPacketList::maxPacketLength)
            continue;
        const auto length = static_cast<uint16_t>(event.size);
        const std::span<const char> data(reinterpret_cast<const char*>(event.buffer), event.size);
        if (writeRecord(ring, { bytesOf(slot.handle), bytesOf(length), data }))
            moved = true;
        else
            losses.incoming.fetch_add(1);
    }
    return moved;
}

// Process thread: every record of a sending port's ring out as one event, while they fit; the rest
// waits for the next cycle. A record larger than an empty port buffer holds could never go out and
// would block every later one: it is dropped and counted.
void moveOut(const Slot& slot, void* buffer, LossCounters& losses, std::atomic<std::size_t>& largestEvent)
{
    jack_midi_clear_buffer(buffer);
    const std::size_t largest = jack_midi_max_event_size(buffer);
    largestEvent.store(largest, std::memory_order_relaxed);
    uint16_t length = 0;
    while (jack_ringbuffer_read_space(slot.outgoing) >= sizeof length) {
        jack_ringbuffer_peek(slot.outgoing, reinterpret_cast<char*>(&length), sizeof length);
        if (length > largest) {
            jack_ringbuffer_read_advance(slot.outgoing, sizeof length + length);
            losses.outgoing.fetch_add(1);
            continue;
        }
        jack_midi_data_t* data = jack_midi_event_reserve(buffer, 0, length);
        if (!data)
            return;
        jack_ringbuffer_read_advance(slot.outgoing, sizeof length);
        jack_ringbuffer_read(slot.outgoing, reinterpret_cast<char*>(data), length);
    }
}

} // namespace

struct JackBackend::State {
    std::mutex mutex;
    MidiBackendHost* host = nullptr;
    jack_client_t* client = nullptr;
    std::atomic<bool> serverGone { false };
    jack_ringbuffer_t* input = nullptr;
    sem_t inputSignal;
    std::map<MidiTransportPort, std::unique_ptr<Slot>> portSlots;
    std::atomic<ProcessTable*> table { nullptr };
    std::vector<std::unique_ptr<ProcessTable>> retiredTables; // still possibly in use by a stuck cycle
    std::vector<std::unique_ptr<Slot>> retiredSlots;
    std::atomic<bool> inProcess { false };
    std::atomic<uint64_t> cycles { 0 };
    LossCounters losses;
    std::atomic<std::size_t> largestEvent { 0 }; // of an empty port buffer; 0 until the first cycle
    JackBackend::LostEvents reported;            // receive thread
    MidiTransportPort nextHandle = 1;

    State() { sem_init(&inputSignal, 0, 0); }
    ~State() { sem_destroy(&inputSignal); }

    bool alive() const { return client && !serverGone; }
    void notify(int32_t messageID)
    {
        if (host)
            host->endpointsChanged(messageID);
    }

    bool openSession(const char* name);
    void closeSession();
    void installCallbacks();
    bool waitForQuiescence();
    void publishTable();
    Slot* slot(MidiTransportPort handle);
    bool waitUntilConnected(jack_port_t* port, const QByteArray& other);
    bool fitsOneEvent(const MidiPacketList& packets) const;
    void reportLosses();

    // JACK's threads.
    static int process(jack_nframes_t frames, void* arg);
    static void onShutdown(void* arg);
    static void onPortRegistration(jack_port_id_t id, int registered, void* arg);
    static void onPortRename(jack_port_id_t, const char*, const char*, void* arg);
    static void onPropertyChange(jack_uuid_t, const char*, jack_property_change_t, void* arg);
};

int JackBackend::State::process(jack_nframes_t frames, void* arg)
{
    auto& state = *static_cast<State*>(arg);
    state.inProcess.store(true);
    bool received = false;
    if (const ProcessTable* table = state.table.load()) {
        for (const Slot* slot : table->portSlots) {
            void* buffer = jack_port_get_buffer(slot->port, frames);
            if (slot->direction == MidiDirection::destination)
                received |= moveIn(*slot, buffer, state.input, state.losses);
            else
                moveOut(*slot, buffer, state.losses, state.largestEvent);
        }
    }
    state.inProcess.store(false);
    state.cycles.fetch_add(1);
    if (received)
        sem_post(&state.inputSignal);
    return 0;
}

void JackBackend::State::onShutdown(void* arg)
{
    auto& state = *static_cast<State*>(arg);
    state.serverGone = true;
    state.notify(kMidiMsgObjectRemoved);
    sem_post(&state.inputSignal);
}

void JackBackend::State::onPortRegistration(jack_port_id_t id, int registered, void* arg)
{
    auto& state = *static_cast<State*>(arg);
    // A port that is going away may already have lost its type; only its name is told apart then.
    if (const jack_port_t* port = jack_port_by_id(state.client, id)) {
        if (isPrivatePortName(jack_port_name(port)))
            return;
        if (registered && std::strcmp(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE) != 0)
            return;
    }
    state.notify(registered ? kMidiMsgObjectAdded : kMidiMsgObjectRemoved);
}

void JackBackend::State::onPortRename(jack_port_id_t, const char*, const char*, void* arg)
{
    static_cast<State*>(arg)->notify(kMidiMsgPropertyChanged);
}

void JackBackend::State::onPropertyChange(jack_uuid_t, const char*, jack_property_change_t, void* arg)
{
    static_cast<State*>(arg)->notify(kMidiMsgPropertyChanged);
}


// mutex held.
bool JackBackend::State::openSession(const char* name)
{
    if (serverGone)
        closeSession();
    if (client)
        return true;
    jack_status_t status;
    client = jack_client_open(name, JackNoStartServer, &status);
    if (!client)
        return false;
    input = jack_ringbuffer_create(inputRingSize);
    table = new ProcessTable;
    installCallbacks();
    if (jack_activate(client) != 0) {
        closeSession();
        return false;
    }
    return true;
}

void JackBackend::State::installCallbacks()
{
    jack_set_process_callback(client, process, this);
    jack_on_shutdown(client, onShutdown, this);
    jack_set_port_registration_callback(client, onPortRegistration, this);
    jack_set_port_rename_callback(client, onPortRename, this);
    jack_set_property_change_callback(client, onPropertyChange, this);
}

// mutex held. After the server has gone, closing only frees what is ours.
void JackBackend::State::closeSession()
{
    if (client) {
        if (!serverGone)
            jack_deactivate(client);
        jack_client_close(client);
        client = nullptr;
    }
    for (auto& [handle, slot] : portSlots)
        if (slot->outgoing)
            jack_ringbuffer_free(slot->outgoing);
    portSlots.clear();
    delete table.exchange(nullptr);
    if (input)
        jack_ringbuffer_free(input);
    input = nullptr;
    serverGone = false;
}

// True once no process cycle can still be walking a table replaced before the call.
bool JackBackend::State::waitForQuiescence()
{
    if (!alive())
        return true;
    const uint64_t started = cycles.load();
    const auto deadline = std::chrono::steady_clock::now() + quiescenceDeadline;
    while (inProcess.load() && cycles.load() == started) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

void JackBackend::State::publishTable()
{
    auto fresh = std::make_unique<ProcessTable>();
    for (auto& [handle, slot] : portSlots)
        fresh->portSlots.push_back(slot.get());
    std::unique_ptr<ProcessTable> old(table.exchange(fresh.release()));
    if (!waitForQuiescence())
        retiredTables.push_back(std::move(old));
}

Slot* JackBackend::State::slot(MidiTransportPort handle)
{
    auto found = portSlots.find(handle);
    return found == portSlots.end() || !alive() ? nullptr : found->second.get();
}

bool JackBackend::State::waitUntilConnected(jack_port_t* port, const QByteArray& other)
{
    const auto deadline = std::chrono::steady_clock::now() + connectionDeadline;
    while (!jack_port_connected_to(port, other.constData())) {
        if (serverGone || std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A packet that no port buffer could carry is refused at once rather than dropped later.
bool JackBackend::State::fitsOneEvent(const MidiPacketList& packets) const
{
    const std::size_t largest = largestEvent.load(std::memory_order_relaxed);
    return largest == 0
        || std::none_of(packets.begin(), packets.end(), [largest](const MidiPacket& p) { return p.data.size() > largest; });
}

// Receive thread: says once how many events were lost since the last report.
void JackBackend::State::reportLosses()
{
    const JackBackend::LostEvents now { losses.incoming.load(), losses.outgoing.load() };
    if (now.incoming != reported.incoming)
        qWarning("JACK MIDI: %llu incoming events lost, the input ring was full",
                 static_cast<unsigned long long>(now.incoming - reported.incoming));
    if (now.outgoing != reported.outgoing)
        qWarning("JACK MIDI: %llu outgoing events lost (output ring full, or too large for a port buffer)",
                 static_cast<unsigned long long>(now.outgoing - reported.outgoing));
    reported = now;
}

JackBackend::JackBackend()
    : state_(std::make_unique<State>())
{
}

JackBackend::~JackBackend()
{
    std::lock_guard lock(state_->mutex);
    state_->closeSession();
}

void JackBackend::setHost(MidiBackendHost* host)
{
    std::lock_guard lock(state_->mutex);
    state_->host = host;
}

bool JackBackend::open(const QString& clientName)
{
    std::lock_guard lock(state_->mutex);
    return state_->openSession(clientName.toUtf8().constData());
}

void JackBackend::close()
{
    std::lock_guard lock(state_->mutex);
    state_->closeSession();
}

bool JackBackend::isOpen() const
{
    std::lock_guard lock(state_->mutex);
    return state_->alive();
}

std::vector<MidiEndpointInfo> JackBackend::endpoints(MidiDirection direction)
{
    std::lock_guard lock(state_->mutex);
    if (!state_->openSession(ownClientName))
        return {};
    const unsigned long flags = direction == MidiDirection::source ? JackPortIsOutput : JackPortIsInput;
    const char** names = jack_get_ports(state_->client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    std::vector<MidiEndpointInfo> infos;
    for (const char** name = names; name && *name; ++name) {
        jack_port_t* port = jack_port_by_name(state_->client, *name);
        if (port && !isPrivatePortName(*name))
            infos.push_back(describe(port, *name));
    }
    jack_free(names);
    std::sort(infos.begin(), infos.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    return infos;
}

MidiTransportPort JackBackend::createPort(MidiDirection direction, const QString& name, bool published)
{
    std::lock_guard lock(state_->mutex);
    if (!state_->alive())
        return 0;
    const MidiTransportPort handle = state_->nextHandle++;
    const QString jackName = published ? name : QStringLiteral("%1%2%3").arg(name).arg(privateMarker).arg(handle);
    const unsigned long flags = direction == MidiDirection::source ? JackPortIsOutput : JackPortIsInput;
    jack_port_t* port = jack_port_register(state_->client, jackName.toUtf8().constData(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
    if (!port)
        return 0;
    // The server may still hold properties of an earlier port that had the same identity.
    if (published)
        jack_remove_properties(state_->client, jack_port_uuid(port));
    auto slot = std::make_unique<Slot>(Slot { handle, port, direction, published });
    if (direction == MidiDirection::source)
        slot->outgoing = jack_ringbuffer_create(outputRingSize);
    state_->portSlots.emplace(handle, std::move(slot));
    state_->publishTable();
    return handle;
}

void JackBackend::disposePort(MidiTransportPort handle)
{
    std::lock_guard lock(state_->mutex);
    auto found = state_->portSlots.find(handle);
    if (found == state_->portSlots.end())
        return;
    std::unique_ptr<Slot> slot = std::move(found->second);
    state_->portSlots.erase(found);
    state_->publishTable();
    if (state_->alive()) {
        if (slot->published)
            jack_remove_properties(state_->client, jack_port_uuid(slot->port));
        jack_port_unregister(state_->client, slot->port);
    }
    if (!state_->retiredTables.empty()) {
        state_->retiredSlots.push_back(std::move(slot)); // a stuck cycle may still see it
        return;
    }
    if (slot->outgoing)
        jack_ringbuffer_free(slot->outgoing);
}

QString JackBackend::endpointKey(MidiTransportPort handle)
{
    std::lock_guard lock(state_->mutex);
    const Slot* slot = state_->slot(handle);
    return slot ? QString::fromUtf8(jack_port_name(slot->port)) : QString();
}

bool JackBackend::setProperty(MidiTransportPort handle, MidiProperty property, const QString& value)
{
    std::lock_guard lock(state_->mutex);
    const Slot* slot = state_->slot(handle);
    if (!slot || !slot->published)
        return false;
    const QByteArray text = value.toUtf8();
    if (property == MidiProperty::name)
        return jack_port_rename(state_->client, slot->port, text.constData()) == 0;
    const char* key = property == MidiProperty::uniqueID ? uniqueIDKey
        : property == MidiProperty::model                ? modelKey
                                                         : JACK_METADATA_PRETTY_NAME;
    return jack_set_property(state_->client, jack_port_uuid(slot->port), key, text.constData(), nullptr) == 0;
}

bool JackBackend::connect(MidiTransportPort handle, const QString& endpointKey)
{
    std::lock_guard lock(state_->mutex);
    const Slot* slot = state_->slot(handle);
    if (!slot)
        return false;
    const QByteArray other = endpointKey.toUtf8();
    const char* own = jack_port_name(slot->port);
    const int result = slot->direction == MidiDirection::destination
        ? jack_connect(state_->client, other.constData(), own)
        : jack_connect(state_->client, own, other.constData());
    if (result != 0 && result != EEXIST)
        return false;
    return state_->waitUntilConnected(slot->port, other);
}

// The whole list or nothing: a list that finds no room is refused and counted.
bool JackBackend::send(MidiTransportPort handle, const MidiPacketList& packets)
{
    std::lock_guard lock(state_->mutex);
    const Slot* slot = state_->slot(handle);
    if (!slot || !slot->outgoing)
        return false;
    std::vector<char> records;
    for (const MidiPacket& packet : packets) {
        const auto length = static_cast<uint16_t>(packet.data.size());
        if (length == 0)
            continue;
        const auto header = bytesOf(length);
        records.insert(records.end(), header.begin(), header.end());
        records.insert(records.end(), packet.data.begin(), packet.data.end());
    }
    if (records.empty())
        return true;
    if (state_->fitsOneEvent(packets) && writeRecord(slot->outgoing, { records }))
        return true;
    state_->losses.outgoing.fetch_add(1);
    return false;
}

JackBackend::LostEvents JackBackend::lostEvents() const
{
    return { state_->losses.incoming.load(), state_->losses.outgoing.load() };
}

void JackBackend::waitForInput(int timeoutMs)
{
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (sem_timedwait(&state_->inputSignal, &deadline) != 0 && errno == EINTR) {
    }
}

void JackBackend::wake()
{
    sem_post(&state_->inputSignal);
}

void JackBackend::drainInput(const Deliver& deliver)
{
    std::vector<std::pair<MidiTransportPort, MidiPacketList>> pending;
    {
        std::lock_guard lock(state_->mutex);
        jack_ringbuffer_t* ring = state_->input;
        MidiTransportPort handle = 0;
        uint16_t length = 0;
        char header[inputHeaderSize];
        while (ring && jack_ringbuffer_read_space(ring) >= inputHeaderSize) {
            jack_ringbuffer_peek(ring, header, inputHeaderSize);
            std::memcpy(&handle, header, sizeof handle);
            std::memcpy(&length, header + sizeof handle, sizeof length);
            std::vector<uint8_t> bytes(length);
            jack_ringbuffer_read_advance(ring, inputHeaderSize);
            jack_ringbuffer_read(ring, reinterpret_cast<char*>(bytes.data()), length);
            pending.emplace_back(handle, MidiPacketList::single(bytes));
        }
    }
    state_->reportLosses();
    for (const auto& [handle, packets] : pending)
        deliver(handle, packets);
}

#include "platform/midisystem/JackBackend.h"

#include "platform/midisystem/JackMessages.h"
#include "platform/midisystem/JackTrustedMetadata.h"

#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <semaphore.h>
#include <set>
#include <span>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char privateMarker = '#';
constexpr std::size_t inputRingSize = 1 << 20;
constexpr std::size_t outputRingSize = 1 << 16;
// A record in the input ring: the receiving port, the length, then the bytes.
constexpr std::size_t inputHeaderSize = sizeof(MidiTransportPort) + sizeof(uint16_t);
constexpr auto connectionDeadline = std::chrono::seconds(2);
constexpr auto quiescenceDeadline = std::chrono::milliseconds(500);
constexpr auto serverPollInterval = std::chrono::milliseconds(250);
constexpr auto parkingTime = std::chrono::seconds(5);
constexpr auto firstAttemptDeadline = std::chrono::seconds(5);
// A client may register its ports before it activates, and JACK connects only active clients' ports.
constexpr auto restoreRetryInterval = std::chrono::milliseconds(250);
constexpr int restoreAttempts = 20;
// A client registers its ports one after the other: the connections to the ports it has registered
// wait this long for those to its ports still missing that were made before them.
constexpr auto restoreOrderWait = std::chrono::milliseconds(500);
// JACK2 refuses, now and then, a client whose name a client of another server is opening at the same
// moment (their shared memory is named after the client): such a refusal is tried again at once.
constexpr int refusedOpenAttempts = 10;
constexpr auto refusedOpenInterval = std::chrono::milliseconds(20);

// The other ends of connections, by full name, with the order in which the connections were made.
using Connections = std::map<QString, uint64_t>;

// One of our own ports. It outlives JACK sessions: `port` is its registration in the current one.
struct OwnPort {
    std::atomic<MidiTransportPort> handle{0}; // 0 while parked
    QString shortName;
    MidiDirection direction = MidiDirection::source; // source: a JACK output port (it sends)
    bool published = false;
    std::map<QByteArray, QByteArray> properties; // what we published on it
    Connections wanted;                          // ports we connect it to
    Connections foreign;                         // ports others connected it to, as last seen
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* outgoing = nullptr; // sending ports: [length][bytes] records
    Clock::time_point parkedUntil{};

    bool parked() const { return handle.load() == 0; }
    bool sends() const { return direction == MidiDirection::source; }
};

// What the process callback walks; replaced as a whole, never changed in place.
struct ProcessTable {
    struct Entry {
        OwnPort* own = nullptr;
        jack_port_t* port = nullptr;
    };
    std::vector<Entry> entries;
};

// What JACK's callbacks report, handled on the backend's thread.
struct GraphEvent {
    enum class Kind { registered, unregistered, connected, disconnected, renamed, propertyChanged };
    Kind kind = Kind::registered;
    uint64_t session = 0;
    QString name;  // the port; connected: our port; renamed: the old name
    QString other; // connected: the other port; renamed: the new name
    jack_uuid_t uuid = 0;
    const jack_port_t* port = nullptr; // registered, unregistered
    QByteArray key;
    bool deleted = false;
};

// What the host is told after a round of the backend's thread, outside its lock.
struct Notices {
    std::vector<std::pair<QString, QString>> renames;
    std::vector<int32_t> messages;
};

int32_t stableHash(const QByteArray& text)
{
    uint32_t hash = 2166136261u; // FNV-1a
    for (char c : text) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : static_cast<int32_t>(hash);
}

QString firstAlias(const jack_port_t* port)
{
    std::vector<char> first(jack_port_name_size()), second(jack_port_name_size());
    char* aliases[2] = {first.data(), second.data()};
    return jack_port_get_aliases(port, aliases) > 0 ? QString::fromUtf8(aliases[0]) : QString();
}

QString clientOf(const QString& fullName)
{
    return fullName.section(QLatin1Char(':'), 0, 0);
}

QString shortOf(const QString& fullName)
{
    return fullName.section(QLatin1Char(':'), 1);
}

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
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

// Events that could not be moved: counted where they are dropped (any thread, the process callback
// among them), reported by the receive thread.
struct LossCounters {
    std::atomic<uint64_t> incoming{0};
    std::atomic<uint64_t> outgoing{0};
};

// Process thread: every event of a receiving port into the input ring, whole or not at all. A parked
// port's events are dropped; one that finds the ring full (the receive thread far behind) is lost.
bool moveIn(MidiTransportPort handle, void* buffer, jack_ringbuffer_t* ring, LossCounters& losses)
{
    if (handle == 0)
        return false;
    bool moved = false;
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > MidiPacketList::maxPacketLength)
            continue;
        const auto length = static_cast<uint16_t>(event.size);
        const std::span<const char> data(reinterpret_cast<const char*>(event.buffer), event.size);
        if (writeRecord(ring, {bytesOf(handle), bytesOf(length), data}))
            moved = true;
        else
            losses.incoming.fetch_add(1);
    }
    return moved;
}

// Process thread: every record of a sending port's ring out as one event, while they fit; the rest
// waits for the next cycle. A record larger than an empty port buffer holds could never go out and
// would block every later one: it is dropped and counted.
void moveOut(jack_ringbuffer_t* outgoing, void* buffer, LossCounters& losses, std::atomic<std::size_t>& largestEvent)
{
    jack_midi_clear_buffer(buffer);
    const std::size_t largest = jack_midi_max_event_size(buffer);
    largestEvent.store(largest, std::memory_order_relaxed);
    uint16_t length = 0;
    while (jack_ringbuffer_read_space(outgoing) >= sizeof length) {
        jack_ringbuffer_peek(outgoing, reinterpret_cast<char*>(&length), sizeof length);
        if (length > largest) {
            jack_ringbuffer_read_advance(outgoing, sizeof length + length);
            losses.outgoing.fetch_add(1);
            continue;
        }
        jack_midi_data_t* data = jack_midi_event_reserve(buffer, 0, length);
        if (!data)
            return;
        jack_ringbuffer_read_advance(outgoing, sizeof length);
        jack_ringbuffer_read(outgoing, reinterpret_cast<char*>(data), length);
    }
}

} // namespace

// The backends alive in the process: at its exit the properties they published leave the database.
// JACK2 keeps a dead client's properties there, where a later port with the same UUID would show them
// ("Velmara Virtual Input" as some device's name).
namespace {
std::mutex liveBackendsAccess;
std::set<JackBackend::State*> liveBackends;
void releaseLiveBackendsAtExit();
} // namespace

// One JACK client: the argument of JACK's callbacks, alive until the client is closed.
struct JackSession {
    JackBackend::State* state = nullptr;
    jack_client_t* client = nullptr;
    uint64_t number = 0;
};

struct JackBackend::State {
    explicit State(const QString& name);
    ~State();

    // Set once.
    const QByteArray clientName;
    const QString serverName;

    // The model and the session; under `mutex`, which JACK's callbacks never take.
    mutable std::mutex mutex;
    MidiBackendHost* host = nullptr;
    std::unique_ptr<JackSession> session;
    bool active = false; // the session's client is activated: JACK connects only ports of active clients
    uint64_t sessionsOpened = 0;
    QString sessionClient;  // the name JACK gave the client of the current or last session
    std::vector<std::unique_ptr<OwnPort>> ports;
    MidiTransportPort nextHandle = 1;
    std::atomic<ProcessTable*> table{nullptr};
    std::vector<std::unique_ptr<ProcessTable>> retiredTables; // possibly still in use by a stuck cycle
    std::vector<std::unique_ptr<OwnPort>> retiredPorts;
    JackTrustedMetadata metadata;
    std::map<QString, int32_t> carriedIDs; // unique IDs that ports kept across a rename, by full name
    // Other clients' MIDI ports, as the listing at open and the registration callbacks told: listing
    // them costs O(ports), where a lookup by name costs O(ports) for each.
    std::set<const jack_port_t*> graphPorts;
    bool saidNoServer = false;
    Clock::time_point nextServerPoll{};
    int restoreAttemptsLeft = 0;
    Clock::time_point nextRestore{};
    Clock::time_point restoreInOrderUntil{};
    uint64_t connectionsMade = 0; // numbers the connections in the order they were made

    // Events from JACK's threads, under `eventMutex`; the backend's thread sleeps on `wakeup`.
    std::mutex eventMutex;
    std::condition_variable wakeup;
    std::vector<GraphEvent> events;
    bool maintenanceRequested = false;
    bool stopping = false;
    bool firstAttemptDone = false;
    bool openingAsked = false; // the client may open (at once, or when the application asks)
    bool exiting = false; // under `mutex`: the process is ending, nothing opens any more
    std::thread maintenance;

    // The receiving side, for the life of the backend.
    jack_ringbuffer_t* input = nullptr;
    sem_t inputSignal;
    std::atomic<bool> serverGone{false};
    std::atomic<bool> inProcess{false};
    std::atomic<uint64_t> cycles{0};
    LossCounters losses;
    std::atomic<std::size_t> largestEvent{0}; // of an empty port buffer; 0 until the first cycle
    JackBackend::LostEvents reported;         // receive thread

    // The backend's thread.
    void maintain();
    MidiBackendHost* runRound(std::vector<GraphEvent>& batch, Notices& notices, Clock::time_point& deadline);
    jack_client_t* openClient(jack_status_t& status) const;
    void openSession(Notices& notices);
    void noteRefusedOpen(jack_status_t status);
    void adopt(jack_client_t* client);
    void finishOpening(Notices& notices);
    void loseSession(Notices& notices);
    void apply(const GraphEvent& event, Notices& notices);
    void restoreConnectionsWhenDue(Clock::time_point now);
    void scheduleRestore();
    void renameClient(const QString& from, const QString& to, Notices& notices);
    void releaseParked(Clock::time_point now);
    Clock::time_point nextDeadline() const;
    void post(GraphEvent event);
    void requestMaintenance();
    void waitForFirstAttempt();
    void releaseAtExit();

    // Under `mutex`.
    bool alive() const { return session && !serverGone; }
    QString ownFullName(const OwnPort& own) const;
    OwnPort* find(MidiTransportPort handle);
    OwnPort* findLive(const QString& shortName);
    OwnPort* findParked(MidiDirection direction, const QString& shortName);
    OwnPort* findOwn(const QString& fullName);
    QString freePrivateName(MidiDirection direction, const QString& name);
    void registerPort(OwnPort& own);
    void publishProperties(OwnPort& own);
    void publishProperty(OwnPort& own, const QByteArray& key);
    bool connectNow(OwnPort& own, const QString& other, bool wait);
    void unregisterPort(OwnPort& own);
    void publishTable();
    bool waitForQuiescence();
    MidiEndpointInfo describeOwn(const OwnPort& own) const;
    MidiEndpointInfo describeForeign(const jack_port_t* port, const QString& fullName, bool& fallbackName);
    int32_t fallbackUniqueID(const QString& fullName) const;
    bool isPrivatePort(const char* fullName) const;
    bool fitsOneEvent(const MidiPacketList& packets) const;
    void reportLosses();

    // JACK's threads.
    static int process(jack_nframes_t frames, void* arg);
    static void onShutdown(void* arg);
    static void onPortRegistration(jack_port_id_t id, int registered, void* arg);
    static void onPortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* arg);
    static void onPortRename(jack_port_id_t id, const char* oldName, const char* newName, void* arg);
    static void onPropertyChange(jack_uuid_t subject, const char* key, jack_property_change_t change, void* arg);
};

QByteArray JackBackend::publishedUniqueID(int32_t uniqueID, const QString& serverName, const QString& portName)
{
    return JackTrustedMetadata::stampUniqueID(uniqueID, serverName, portName);
}

QString JackBackend::defaultServerName()
{
    const QString named = qEnvironmentVariable("JACK_DEFAULT_SERVER");
    return named.isEmpty() ? QStringLiteral("default") : named;
}

JackBackend::State::State(const QString& name)
    : clientName(name.toUtf8())
    , serverName(JackBackend::defaultServerName())
    , metadata(serverName)
{
    JackMessages::install();
    sem_init(&inputSignal, 0, 0);
    input = jack_ringbuffer_create(inputRingSize);
    table = new ProcessTable;
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(releaseLiveBackendsAtExit); });
    std::lock_guard live(liveBackendsAccess);
    liveBackends.insert(this);
}

JackBackend::State::~State()
{
    {
        std::lock_guard live(liveBackendsAccess);
        liveBackends.erase(this);
    }
    {
        std::lock_guard lock(eventMutex);
        stopping = true;
    }
    wakeup.notify_all();
    if (maintenance.joinable())
        maintenance.join();
    std::lock_guard lock(mutex);
    if (session) {
        if (!serverGone) {
            jack_deactivate(session->client);
            for (auto& own : ports)
                unregisterPort(*own);
        }
        jack_client_close(session->client);
    }
    for (auto& own : ports)
        if (own->outgoing)
            jack_ringbuffer_free(own->outgoing);
    delete table.exchange(nullptr);
    jack_ringbuffer_free(input);
    sem_destroy(&inputSignal);
}

// ---- JACK's threads: queue what happened, take no lock of the model

void JackBackend::State::post(GraphEvent event)
{
    {
        std::lock_guard lock(eventMutex);
        events.push_back(std::move(event));
    }
    wakeup.notify_all();
}

int JackBackend::State::process(jack_nframes_t frames, void* arg)
{
    State& state = *static_cast<JackSession*>(arg)->state;
    state.inProcess.store(true);
    bool received = false;
    if (const ProcessTable* table = state.table.load()) {
        for (const ProcessTable::Entry& entry : table->entries) {
            void* buffer = jack_port_get_buffer(entry.port, frames);
            if (entry.own->sends())
                moveOut(entry.own->outgoing, buffer, state.losses, state.largestEvent);
            else
                received |= moveIn(entry.own->handle.load(), buffer, state.input, state.losses);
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
    State& state = *static_cast<JackSession*>(arg)->state;
    state.serverGone = true;
    JackMessages::setServerGone(true);
    state.requestMaintenance();
}

void JackBackend::State::onPortRegistration(jack_port_id_t id, int registered, void* arg)
{
    const auto& session = *static_cast<JackSession*>(arg);
    // A port that is going away may already have lost its type; only its name is told apart then.
    const jack_port_t* port = jack_port_by_id(session.client, id);
    if (!port || session.state->isPrivatePort(jack_port_name(port)))
        return;
    if (registered && std::strcmp(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE) != 0)
        return;
    GraphEvent event;
    event.kind = registered ? GraphEvent::Kind::registered : GraphEvent::Kind::unregistered;
    event.session = session.number;
    event.name = QString::fromUtf8(jack_port_name(port));
    event.uuid = jack_port_uuid(port);
    event.port = port;
    session.state->post(std::move(event));
}

void JackBackend::State::onPortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* arg)
{
    const auto& session = *static_cast<JackSession*>(arg);
    const jack_port_t* ports[2] = {jack_port_by_id(session.client, a), jack_port_by_id(session.client, b)};
    if (!ports[0] || !ports[1])
        return;
    for (int own = 0; own < 2; ++own) {
        if (!jack_port_is_mine(session.client, ports[own]))
            continue;
        GraphEvent event;
        event.kind = connected ? GraphEvent::Kind::connected : GraphEvent::Kind::disconnected;
        event.session = session.number;
        event.name = QString::fromUtf8(jack_port_name(ports[own]));
        event.other = QString::fromUtf8(jack_port_name(ports[1 - own]));
        session.state->post(std::move(event));
    }
}

void JackBackend::State::onPortRename(jack_port_id_t id, const char* oldName, const char* newName, void* arg)
{
    const auto& session = *static_cast<JackSession*>(arg);
    GraphEvent event;
    event.kind = GraphEvent::Kind::renamed;
    event.session = session.number;
    event.name = QString::fromUtf8(oldName);
    event.other = QString::fromUtf8(newName);
    if (const jack_port_t* port = jack_port_by_id(session.client, id))
        event.uuid = jack_port_uuid(port);
    session.state->post(std::move(event));
}

void JackBackend::State::onPropertyChange(jack_uuid_t subject, const char* key, jack_property_change_t change, void* arg)
{
    const auto& session = *static_cast<JackSession*>(arg);
    GraphEvent event;
    event.kind = GraphEvent::Kind::propertyChanged;
    event.session = session.number;
    event.uuid = subject;
    event.key = QByteArray(key ? key : "");
    event.deleted = change == PropertyDeleted;
    session.state->post(std::move(event));
}

// ---- the backend's thread

void JackBackend::State::requestMaintenance()
{
    {
        std::lock_guard lock(eventMutex);
        maintenanceRequested = true;
    }
    wakeup.notify_all();
}

void JackBackend::State::waitForFirstAttempt()
{
    std::unique_lock lock(eventMutex);
    if (!maintenance.joinable() || !openingAsked)
        return; // no try is on its way
    wakeup.wait_for(lock, firstAttemptDeadline, [this] { return firstAttemptDone; });
}

void JackBackend::State::maintain()
{
    Clock::time_point deadline = Clock::now();
    std::unique_lock lock(eventMutex);
    wakeup.wait(lock, [this] { return stopping || openingAsked; });
    for (;;) {
        wakeup.wait_until(lock, deadline,
                          [&] { return stopping || !events.empty() || maintenanceRequested || Clock::now() >= deadline; });
        if (stopping)
            return;
        std::vector<GraphEvent> batch;
        batch.swap(events);
        maintenanceRequested = false;
        lock.unlock();
        Notices notices;
        MidiBackendHost* told = nullptr;
        bool openDue = false;
        {
            std::lock_guard model(mutex);
            told = runRound(batch, notices, deadline);
            openDue = !session && !exiting && Clock::now() >= nextServerPoll;
        }
        if (openDue) {
            openSession(notices);
            std::lock_guard model(mutex);
            restoreConnectionsWhenDue(Clock::now());
            deadline = nextDeadline();
            told = exiting ? nullptr : host;
        }
        if (told) {
            for (const auto& [oldKey, newKey] : notices.renames)
                told->endpointRenamed(oldKey, newKey);
            for (int32_t message : notices.messages)
                told->endpointsChanged(message);
        }
        lock.lock();
        if (!firstAttemptDone) {
            firstAttemptDone = true;
            wakeup.notify_all();
        }
    }
}

// Returns the host to tell the notices, and sets when the next round is due without an event.
MidiBackendHost* JackBackend::State::runRound(std::vector<GraphEvent>& batch, Notices& notices,
                                              Clock::time_point& deadline)
{
    if (exiting) {
        deadline = Clock::time_point::max();
        return nullptr;
    }
    // What happened before a loss is taken in first: the connections others made just before the
    // server stopped are among those to bring back.
    for (const GraphEvent& event : batch)
        if (session && event.session == session->number)
            apply(event, notices);
    if (session && serverGone)
        loseSession(notices);
    restoreConnectionsWhenDue(Clock::now());
    releaseParked(Clock::now());
    deadline = nextDeadline();
    return host;
}

Clock::time_point JackBackend::State::nextDeadline() const
{
    Clock::time_point next = session ? Clock::time_point::max() : nextServerPoll;
    if (restoreAttemptsLeft > 0)
        next = std::min(next, nextRestore);
    for (const auto& own : ports)
        if (own->parked())
            next = std::min(next, own->parkedUntil);
    return next;
}

// Opening takes tens of milliseconds (libjack maps and locks the server's shared memory) and activating
// some more: both run without the model's lock, so that nothing else waits for them.
jack_client_t* JackBackend::State::openClient(jack_status_t& status) const
{
    jack_client_t* client = nullptr;
    for (int attempt = 0; attempt < refusedOpenAttempts && !client; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(refusedOpenInterval);
        const JackMessages::Quiet quiet; // no server is an answer here, not an error
        client = jack_client_open(clientName.constData(), JackNoStartServer, &status);
        if (status & JackServerFailed)
            break;
    }
    return client;
}

void JackBackend::State::openSession(Notices& notices)
{
    jack_status_t status{};
    jack_client_t* client = openClient(status);
    {
        std::lock_guard model(mutex);
        if (!client) {
            noteRefusedOpen(status);
            return;
        }
        adopt(client);
    }
    const bool activated = jack_activate(client) == 0;
    std::lock_guard model(mutex);
    if (!activated) {
        loseSession(notices);
        return;
    }
    finishOpening(notices);
}

void JackBackend::State::noteRefusedOpen(jack_status_t status)
{
    nextServerPoll = Clock::now() + serverPollInterval;
    if (!saidNoServer) {
        if (status & JackServerFailed)
            qWarning("%s: no JACK server is running; MIDI starts as soon as one does", clientName.constData());
        else
            qWarning("%s: the JACK server refused the client (status 0x%x); trying again", clientName.constData(),
                     unsigned(status));
    }
    saidNoServer = true;
}

// The new client takes every port of the model and JACK's callbacks.
void JackBackend::State::adopt(jack_client_t* client)
{
    if (saidNoServer)
        qWarning("%s: the JACK server is running; MIDI is back", clientName.constData());
    saidNoServer = false;
    serverGone = false;
    JackMessages::setServerGone(false);
    session = std::make_unique<JackSession>(JackSession{this, client, ++sessionsOpened});
    jack_set_process_callback(client, process, session.get());
    jack_on_shutdown(client, onShutdown, session.get());
    jack_set_port_registration_callback(client, onPortRegistration, session.get());
    jack_set_port_connect_callback(client, onPortConnect, session.get());
    jack_set_port_rename_callback(client, onPortRename, session.get());
    jack_set_property_change_callback(client, onPropertyChange, session.get());
    for (auto& own : ports) {
        registerPort(*own);
        publishProperties(*own);
    }
    publishTable();
}

// Activated: the ports' names, the other clients' ports and metadata, and the connections to bring back.
void JackBackend::State::finishOpening(Notices& notices)
{
    active = true;
    jack_client_t* client = session->client;
    // Our ports' keys were made with the name asked for, or the name of the last session.
    const QString previousClient = sessionClient.isEmpty() ? QString::fromUtf8(clientName) : sessionClient;
    sessionClient = QString::fromUtf8(jack_get_client_name(client));
    if (previousClient != sessionClient)
        renameClient(previousClient, sessionClient, notices);
    std::vector<JackTrustedMetadata::Port> present;
    const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
    for (const char** name = names; name && *name; ++name)
        if (const jack_port_t* port = jack_port_by_name(client, *name); port && !jack_port_is_mine(client, port)) {
            present.push_back({jack_port_uuid(port), QString::fromUtf8(*name)});
            if (!isPrivatePort(*name))
                graphPorts.insert(port);
        }
    jack_free(names);
    metadata.readPresent(present);
    scheduleRestore();
    notices.messages.push_back(kMidiMsgObjectAdded);
}

// The server has gone: what is ours stays in the model, to come back with the next session. The dead
// client is closed before this backend tries to open another: libjack 1.9.21 crashes closing a client
// whose server has gone once an open in the process has failed.
void JackBackend::State::loseSession(Notices& notices)
{
    jack_client_close(session->client);
    session.reset();
    active = false;
    for (auto& own : ports)
        own->port = nullptr;
    delete table.exchange(new ProcessTable);
    metadata.clear();
    graphPorts.clear();
    // Not at once: the other clients of the process learn of the loss first (see above).
    nextServerPoll = Clock::now() + serverPollInterval;
    qWarning("%s: the JACK server has stopped; MIDI comes back when it runs again", clientName.constData());
    saidNoServer = true;
    notices.messages.push_back(kMidiMsgObjectRemoved);
}

void JackBackend::State::apply(const GraphEvent& event, Notices& notices)
{
    using Kind = GraphEvent::Kind;
    switch (event.kind) {
    case Kind::registered:
        metadata.portRegistered(event.uuid);
        if (!jack_port_is_mine(session->client, event.port))
            graphPorts.insert(event.port);
        scheduleRestore();
        notices.messages.push_back(kMidiMsgObjectAdded);
        break;
    case Kind::unregistered:
        metadata.portUnregistered(event.uuid);
        graphPorts.erase(event.port);
        notices.messages.push_back(kMidiMsgObjectRemoved);
        break;
    case Kind::connected:
        if (OwnPort* own = findOwn(event.name); own && !own->wanted.contains(event.other))
            own->foreign.try_emplace(event.other, ++connectionsMade);
        break;
    case Kind::disconnected:
        // A connection we made outlives the other port's absence; one others made ends with it.
        if (OwnPort* own = findOwn(event.name))
            own->foreign.erase(event.other);
        break;
    case Kind::renamed:
        if (!metadata.uniqueID(event.uuid))
            carriedIDs[event.other] = fallbackUniqueID(event.name);
        for (auto& own : ports)
            for (Connections* names : {&own->wanted, &own->foreign})
                if (auto node = names->extract(event.name)) {
                    node.key() = event.other;
                    names->insert(std::move(node));
                }
        notices.renames.emplace_back(event.name, event.other);
        notices.messages.push_back(kMidiMsgPropertyChanged);
        break;
    case Kind::propertyChanged:
        metadata.propertyChanged(event.uuid, event.key, event.deleted);
        notices.messages.push_back(kMidiMsgPropertyChanged);
        break;
    }
}

// Our ports' full names changed with the client's name (another client took ours meanwhile).
void JackBackend::State::renameClient(const QString& from, const QString& to, Notices& notices)
{
    const QString prefix = from + QLatin1Char(':');
    for (auto& own : ports) {
        if (own->published)
            notices.renames.emplace_back(prefix + own->shortName, to + QLatin1Char(':') + own->shortName);
        for (Connections* names : {&own->wanted, &own->foreign}) {
            Connections renamed;
            for (const auto& [name, order] : *names)
                renamed.emplace(name.startsWith(prefix) ? to + QLatin1Char(':') + shortOf(name) : name, order);
            names->swap(renamed);
        }
    }
}

void JackBackend::State::scheduleRestore()
{
    restoreAttemptsLeft = restoreAttempts;
    nextRestore = Clock::now();
    restoreInOrderUntil = nextRestore + restoreOrderWait;
}

// Every connection of our ports that should be there and is not, where the other port is there, in
// the order in which the connections were made: JACK runs a client that both feeds us and listens to
// us after us or before us depending on which of the two connections closed the loop, and what we
// send it in answer to a request then reaches it in the next period or in the one after.
void JackBackend::State::restoreConnectionsWhenDue(Clock::time_point now)
{
    if (restoreAttemptsLeft == 0 || now < nextRestore || !alive())
        return;
    struct Pending {
        uint64_t order;
        OwnPort* own;
        QString other;
    };
    std::vector<Pending> pending;
    for (auto& own : ports)
        for (const Connections* names : {&own->wanted, &own->foreign})
            for (const auto& [other, order] : *names)
                pending.push_back({order, own.get(), other});
    std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.order < b.order; });
    const JackMessages::Quiet quiet; // a refusal is tried again
    const bool inOrder = now < restoreInOrderUntil;
    std::set<QString> clientsWaited; // clients with a port still missing for an earlier connection
    bool restored = true;
    for (const Pending& connection : pending) {
        const QString client = clientOf(connection.other);
        if (clientsWaited.contains(client)) {
            restored = false;
            continue;
        }
        if (inOrder && !jack_port_by_name(session->client, connection.other.toUtf8().constData())) {
            clientsWaited.insert(client);
            restored = false;
            continue;
        }
        restored = connectNow(*connection.own, connection.other, false) && restored;
    }
    restoreAttemptsLeft = restored ? 0 : restoreAttemptsLeft - 1;
    nextRestore = now + restoreRetryInterval;
}

void JackBackend::State::releaseParked(Clock::time_point now)
{
    std::vector<std::unique_ptr<OwnPort>> released;
    for (auto it = ports.begin(); it != ports.end();) {
        if ((*it)->parked() && (*it)->parkedUntil <= now) {
            released.push_back(std::move(*it));
            it = ports.erase(it);
        } else {
            ++it;
        }
    }
    if (released.empty())
        return;
    publishTable();
    for (auto& own : released) {
        unregisterPort(*own);
        if (!retiredTables.empty()) {
            retiredPorts.push_back(std::move(own)); // a stuck cycle may still see it
            continue;
        }
        if (own->outgoing)
            jack_ringbuffer_free(own->outgoing);
    }
}

// The process ends: what we published on our ports leaves the database; the ports go with the
// process. (Only the database is touched: the server may be going away at this very moment.)
void JackBackend::State::releaseAtExit()
{
    // Not for long: the backend's thread may be stuck in a call to a server that hangs.
    std::unique_lock lock(mutex, std::defer_lock);
    for (int tries = 0; tries < 1000 && !lock.try_lock(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!lock.owns_lock())
        return;
    exiting = true;
    if (!alive())
        return;
    const JackMessages::Quiet quiet;
    for (auto& own : ports)
        if (own->port)
            for (const auto& [key, value] : own->properties)
                jack_remove_property(session->client, jack_port_uuid(own->port), key.constData());
}

namespace {
void releaseLiveBackendsAtExit()
{
    std::lock_guard live(liveBackendsAccess);
    for (JackBackend::State* state : liveBackends)
        state->releaseAtExit();
}
} // namespace

// ---- the model, under `mutex`

QString JackBackend::State::ownFullName(const OwnPort& own) const
{
    const QString client = sessionClient.isEmpty() ? QString::fromUtf8(clientName) : sessionClient;
    return client + QLatin1Char(':') + own.shortName;
}

OwnPort* JackBackend::State::find(MidiTransportPort handle)
{
    if (handle == 0)
        return nullptr;
    for (auto& own : ports)
        if (own->handle.load() == handle)
            return own.get();
    return nullptr;
}

OwnPort* JackBackend::State::findLive(const QString& shortName)
{
    for (auto& own : ports)
        if (!own->parked() && own->shortName == shortName)
            return own.get();
    return nullptr;
}

OwnPort* JackBackend::State::findParked(MidiDirection direction, const QString& shortName)
{
    for (auto& own : ports)
        if (own->parked() && own->direction == direction && own->shortName == shortName)
            return own.get();
    return nullptr;
}

OwnPort* JackBackend::State::findOwn(const QString& fullName)
{
    for (auto& own : ports)
        if (ownFullName(*own) == fullName)
            return own.get();
    return nullptr;
}

// "<name>#<n>", n the lowest number no port in use carries, so that the names stay the same from one
// connection to the next.
QString JackBackend::State::freePrivateName(MidiDirection direction, const QString& name)
{
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1%2%3").arg(name).arg(privateMarker).arg(n);
        const bool taken = std::any_of(ports.begin(), ports.end(), [&](const auto& own) {
            return own->shortName == candidate && (!own->parked() || own->direction != direction);
        });
        if (!taken)
            return candidate;
    }
}

// Private plumbing ports of any instance of this client are no endpoints of the system.
bool JackBackend::State::isPrivatePort(const char* fullName) const
{
    const char* shortName = std::strchr(fullName, ':');
    return shortName && std::strncmp(fullName, clientName.constData(), std::size_t(clientName.size())) == 0
        && std::strchr(shortName, privateMarker) != nullptr;
}

void JackBackend::State::registerPort(OwnPort& own)
{
    if (!alive() || own.port)
        return;
    const unsigned long flags = own.sends() ? JackPortIsOutput : JackPortIsInput;
    own.port = jack_port_register(session->client, own.shortName.toUtf8().constData(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
}

void JackBackend::State::publishProperties(OwnPort& own)
{
    for (const auto& [key, value] : own.properties)
        publishProperty(own, key);
}

// The unique ID goes out stamped with the server's and the port's name.
void JackBackend::State::publishProperty(OwnPort& own, const QByteArray& key)
{
    if (!alive() || !own.port)
        return;
    const QByteArray value = key == JackBackend::uniqueIDKey
        ? JackBackend::publishedUniqueID(own.properties[key].toInt(), serverName, ownFullName(own))
        : own.properties[key];
    jack_set_property(session->client, jack_port_uuid(own.port), key.constData(), value.constData(), nullptr);
}

// Only the properties we published, on our own port. Another server may have deleted them already
// (JACK2 deletes a UUID's properties whenever any server unregisters a port with it).
void JackBackend::State::unregisterPort(OwnPort& own)
{
    if (!alive() || !own.port)
        return;
    const JackMessages::Quiet quiet;
    for (const auto& [key, value] : own.properties)
        jack_remove_property(session->client, jack_port_uuid(own.port), key.constData());
    jack_port_unregister(session->client, own.port);
    own.port = nullptr;
}

// Connects when both ports are there; with `wait`, returns once data sent afterwards takes it. The
// server decides whether the connection exists (EEXIST): this client's view of the graph follows a
// cycle later, so a connection just taken away may still show in it.
bool JackBackend::State::connectNow(OwnPort& own, const QString& other, bool wait)
{
    if (!alive() || !active || !own.port)
        return true; // made when the client is open and active
    const QByteArray otherName = other.toUtf8();
    if (!jack_port_by_name(session->client, otherName.constData()))
        return true; // made when it appears
    const char* ownName = jack_port_name(own.port);
    const int result = own.sends() ? jack_connect(session->client, ownName, otherName.constData())
                                   : jack_connect(session->client, otherName.constData(), ownName);
    if (result != 0 && result != EEXIST)
        return false;
    if (!wait)
        return true;
    const auto deadline = Clock::now() + connectionDeadline;
    while (!jack_port_connected_to(own.port, otherName.constData())) {
        if (serverGone || Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void JackBackend::State::publishTable()
{
    auto fresh = std::make_unique<ProcessTable>();
    for (auto& own : ports)
        if (own->port)
            fresh->entries.push_back({own.get(), own->port});
    std::unique_ptr<ProcessTable> old(table.exchange(fresh.release()));
    if (!waitForQuiescence())
        retiredTables.push_back(std::move(old));
}

// True once no process cycle can still be walking a table replaced before the call.
bool JackBackend::State::waitForQuiescence()
{
    if (!alive())
        return true;
    const uint64_t started = cycles.load();
    const auto deadline = Clock::now() + quiescenceDeadline;
    while (inProcess.load() && cycles.load() == started) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

MidiEndpointInfo JackBackend::State::describeOwn(const OwnPort& own) const
{
    MidiEndpointInfo info;
    info.key = ownFullName(own);
    info.name = own.shortName;
    const auto property = [&](const char* key) {
        const auto found = own.properties.find(key);
        return found == own.properties.end() ? QString() : QString::fromUtf8(found->second);
    };
    info.displayName = property(JACK_METADATA_PRETTY_NAME);
    if (info.displayName.isEmpty())
        info.displayName = own.shortName;
    info.model = property(JackBackend::modelKey);
    bool ok = false;
    const int32_t published = property(JackBackend::uniqueIDKey).toInt(&ok);
    info.uniqueID = ok ? published : stableHash(info.key.toUtf8());
    return info;
}

int32_t JackBackend::State::fallbackUniqueID(const QString& fullName) const
{
    const auto carried = carriedIDs.find(fullName);
    return carried != carriedIDs.end() ? carried->second : stableHash(fullName.toUtf8());
}

MidiEndpointInfo JackBackend::State::describeForeign(const jack_port_t* port, const QString& fullName,
                                                     bool& fallbackName)
{
    const jack_uuid_t uuid = jack_port_uuid(port);
    MidiEndpointInfo info;
    info.key = fullName;
    info.name = QString::fromUtf8(jack_port_short_name(port));
    info.displayName = metadata.prettyName(uuid);
    fallbackName = info.displayName.isEmpty();
    if (fallbackName)
        info.displayName = firstAlias(port);
    if (info.displayName.isEmpty())
        info.displayName = info.name;
    info.model = metadata.model(uuid);
    info.uniqueID = metadata.uniqueID(uuid).value_or(fallbackUniqueID(fullName));
    return info;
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
    const JackBackend::LostEvents now{losses.incoming.load(), losses.outgoing.load()};
    if (now.incoming != reported.incoming)
        qWarning("JACK MIDI: %llu incoming events lost, the input ring was full",
                 static_cast<unsigned long long>(now.incoming - reported.incoming));
    if (now.outgoing != reported.outgoing)
        qWarning("JACK MIDI: %llu outgoing events lost (output ring full, or too large for a port buffer)",
                 static_cast<unsigned long long>(now.outgoing - reported.outgoing));
    reported = now;
}

// ---- MidiBackend

JackBackend::JackBackend(const QString& clientName, Opening opening)
    : state_(std::make_unique<State>(clientName))
{
    state_->openingAsked = opening == Opening::atOnce;
}

void JackBackend::openNow()
{
    {
        std::lock_guard lock(state_->eventMutex);
        state_->openingAsked = true;
    }
    state_->wakeup.notify_all();
}

JackBackend::~JackBackend() = default;

// Installed: the client opens at once, on the backend's own thread.
void JackBackend::setHost(MidiBackendHost* host)
{
    std::lock_guard lock(state_->mutex);
    state_->host = host;
    if (host && !state_->maintenance.joinable())
        state_->maintenance = std::thread([state = state_.get()] { state->maintain(); });
}

// The client's name is the one the backend was made with; the backend serves clients with or without
// a server.
bool JackBackend::open(const QString&)
{
    return true;
}

// A session the server has just dropped counts as connected no more once it is closed: libjack
// crashes closing it after any failed open in the process (see loseSession).
bool JackBackend::isConnected() const
{
    state_->waitForFirstAttempt();
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        {
            std::lock_guard lock(state_->mutex);
            if (!(state_->session && state_->serverGone) || Clock::now() > deadline)
                return state_->alive();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Nothing waits for the client to open: until it has, the system has no endpoints.
std::vector<MidiEndpointInfo> JackBackend::endpoints(MidiDirection direction)
{
    std::lock_guard lock(state_->mutex);
    if (!state_->alive())
        return {};
    std::vector<MidiEndpointInfo> infos;
    std::vector<bool> fallbackNames;
    for (const auto& own : state_->ports)
        if (own->published && !own->parked() && own->port && own->direction == direction) {
            infos.push_back(state_->describeOwn(*own));
            fallbackNames.push_back(false);
        }
    const unsigned long flag = direction == MidiDirection::source ? JackPortIsOutput : JackPortIsInput;
    for (const jack_port_t* port : state_->graphPorts) {
        // A port that has just gone may show another one until its callback is in.
        const char* name = jack_port_name(port);
        if (!(jack_port_flags(port) & flag) || !name || !*name
            || std::strcmp(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE) != 0 || state_->isPrivatePort(name))
            continue;
        bool fallback = false;
        infos.push_back(state_->describeForeign(port, QString::fromUtf8(name), fallback));
        fallbackNames.push_back(fallback);
    }
    // Two names that would be equal tell their devices apart by the client's name.
    std::map<QString, int> uses;
    for (const MidiEndpointInfo& info : infos)
        ++uses[info.displayName];
    for (std::size_t i = 0; i < infos.size(); ++i)
        if (fallbackNames[i] && uses[infos[i].displayName] > 1)
            infos[i].displayName = clientOf(infos[i].key) + QStringLiteral(": ") + infos[i].name;
    std::sort(infos.begin(), infos.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    return infos;
}

MidiTransportPort JackBackend::createPort(MidiDirection direction, const QString& name, bool published)
{
    std::lock_guard lock(state_->mutex); // in the graph on return when the client is open, else with it
    const QString shortName = published ? name : state_->freePrivateName(direction, name);
    if (published && state_->findLive(shortName))
        return 0; // a client has one port of a name
    const MidiTransportPort handle = state_->nextHandle++;
    if (OwnPort* parked = state_->findParked(direction, shortName)) {
        parked->handle = handle; // taken back with every connection others made to it
        return handle;
    }
    auto own = std::make_unique<OwnPort>();
    own->handle = handle;
    own->shortName = shortName;
    own->direction = direction;
    own->published = published;
    if (published)
        own->properties[JACK_METADATA_PRETTY_NAME] = name.toUtf8(); // a virtual endpoint shows its name
    if (own->sends())
        own->outgoing = jack_ringbuffer_create(outputRingSize);
    state_->registerPort(*own);
    state_->publishProperties(*own);
    if (state_->alive() && !own->port) {
        if (own->outgoing)
            jack_ringbuffer_free(own->outgoing);
        return 0;
    }
    state_->ports.push_back(std::move(own));
    state_->publishTable();
    return handle;
}

// Parked: our own connections end, others' stay, and the port waits a while to be taken back.
void JackBackend::disposePort(MidiTransportPort handle)
{
    {
        std::lock_guard lock(state_->mutex);
        OwnPort* own = state_->find(handle);
        if (!own)
            return;
        if (state_->alive() && own->port)
            for (const auto& [other, order] : own->wanted) {
                const QByteArray otherName = other.toUtf8();
                const char* ownName = jack_port_name(own->port);
                if (own->sends())
                    jack_disconnect(state_->session->client, ownName, otherName.constData());
                else
                    jack_disconnect(state_->session->client, otherName.constData(), ownName);
            }
        own->wanted.clear();
        own->handle = 0;
        own->parkedUntil = Clock::now() + parkingTime;
    }
    state_->requestMaintenance();
}

QString JackBackend::endpointKey(MidiTransportPort handle)
{
    std::lock_guard lock(state_->mutex);
    const OwnPort* own = state_->find(handle);
    return own ? state_->ownFullName(*own) : QString();
}

bool JackBackend::setProperty(MidiTransportPort handle, MidiProperty property, const QString& value)
{
    std::lock_guard lock(state_->mutex);
    OwnPort* own = state_->find(handle);
    if (!own || !own->published)
        return false;
    if (property == MidiProperty::name) {
        if (state_->alive() && own->port && jack_port_rename(state_->session->client, own->port, value.toUtf8().constData()) != 0)
            return false;
        if (own->properties[JACK_METADATA_PRETTY_NAME] == own->shortName.toUtf8())
            own->properties[JACK_METADATA_PRETTY_NAME] = value.toUtf8();
        const QString oldKey = state_->ownFullName(*own);
        own->shortName = value;
        state_->publishProperty(*own, JACK_METADATA_PRETTY_NAME);
        if (state_->host)
            state_->host->endpointRenamed(oldKey, state_->ownFullName(*own));
        return true;
    }
    const QByteArray key = property == MidiProperty::uniqueID ? uniqueIDKey
        : property == MidiProperty::model                     ? modelKey
                                                              : JACK_METADATA_PRETTY_NAME;
    own->properties[key] = value.toUtf8();
    state_->publishProperty(*own, key);
    return true;
}

bool JackBackend::connect(MidiTransportPort handle, const QString& endpointKey)
{
    std::lock_guard lock(state_->mutex);
    OwnPort* own = state_->find(handle);
    if (!own)
        return false;
    const auto madeByOthers = own->foreign.find(endpointKey);
    own->wanted.try_emplace(endpointKey,
                            madeByOthers == own->foreign.end() ? ++state_->connectionsMade : madeByOthers->second);
    own->foreign.erase(endpointKey);
    return state_->connectNow(*own, endpointKey, true);
}

// The whole list or nothing: a list that finds no room is refused and counted.
bool JackBackend::send(MidiTransportPort handle, const MidiPacketList& packets)
{
    std::lock_guard lock(state_->mutex);
    const OwnPort* own = state_->find(handle);
    if (!own || !own->outgoing || !state_->alive() || !own->port)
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
    if (state_->fitsOneEvent(packets) && writeRecord(own->outgoing, {records}))
        return true;
    state_->losses.outgoing.fetch_add(1);
    return false;
}

JackBackend::LostEvents JackBackend::lostEvents() const
{
    return {state_->losses.incoming.load(), state_->losses.outgoing.load()};
}

void JackBackend::waitForInput()
{
    while (sem_wait(&state_->inputSignal) != 0 && errno == EINTR) {
    }
}

void JackBackend::wake()
{
    sem_post(&state_->inputSignal);
}

// The receive thread is the ring's one reader; the process callback its one writer.
void JackBackend::drainInput(const Deliver& deliver)
{
    jack_ringbuffer_t* ring = state_->input;
    MidiTransportPort handle = 0;
    uint16_t length = 0;
    char header[inputHeaderSize];
    while (jack_ringbuffer_read_space(ring) >= inputHeaderSize) {
        jack_ringbuffer_peek(ring, header, inputHeaderSize);
        std::memcpy(&handle, header, sizeof handle);
        std::memcpy(&length, header + sizeof handle, sizeof length);
        std::vector<uint8_t> bytes(length);
        jack_ringbuffer_read_advance(ring, inputHeaderSize);
        jack_ringbuffer_read(ring, reinterpret_cast<char*>(bytes.data()), length);
        deliver(handle, MidiPacketList::single(bytes));
    }
    state_->reportLosses();
}

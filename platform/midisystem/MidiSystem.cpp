/*
 * Keeps the table of clients, ports and endpoints behind the MidiSystem functions and drives one
 * MidiBackend, which moves the bytes. Outgoing packets run on the caller's thread from send() or
 * publish() to a transport port; incoming ones run on the receive thread from drainInput() by way
 * of receivers_ to a read procedure. When the backend reports a change, a counter is raised that
 * makes the next listing fresh, and the clients' notify procedures are run on the main thread.
 * References are looked up in the table under mutex_ at each call, so one that has been disposed
 * is refused.
 */
#include "platform/midisystem/MidiSystem.h"

#include "platform/foundation/MainThread.h"
#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiBackend.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

enum class Kind { client, inputPort, outputPort, virtualDestination, virtualSource, systemSource, systemDestination };

struct Connection {
    MidiTransportPort transport = 0;
    const void* tag = nullptr;
};

// One record serves every kind, and the kind decides which fields are filled. System endpoints
// have only a kind and a key. Their owner stays 0, which is no client's reference, so disposing a
// client never takes them along.
struct Object {
    Kind kind = Kind::client;
    MidiClientRef owner = 0;
    QString name;
    MidiReadProc readProc = nullptr;
    MidiNotifyProc notifyProc = nullptr;
    void* refCon = nullptr;
    QString key;                                      // endpoints: the backend's endpoint key
    MidiTransportPort transport = 0;                  // virtual endpoints: their published port
    std::map<MidiEndpointRef, Connection> connections; // input ports, by source
    std::map<QString, MidiTransportPort> senders;      // output ports, one per destination key
};

bool isPort(Kind kind)
{
    return kind == Kind::inputPort || kind == Kind::outputPort;
}

bool isVirtual(Kind kind)
{
    return kind == Kind::virtualDestination || kind == Kind::virtualSource;
}

bool isSource(Kind kind)
{
    return kind == Kind::virtualSource || kind == Kind::systemSource;
}

bool isEndpoint(Kind kind)
{
    return isVirtual(kind) || kind == Kind::systemSource || kind == Kind::systemDestination;
}

// Whatever is not a source counts as a destination here, even a client or a port, so callers make
// sure first that they hold an endpoint.
MidiDirection directionOf(Kind kind)
{
    return isSource(kind) ? MidiDirection::source : MidiDirection::destination;
}

// Where packets arriving on a receiving transport port go.
struct Receiver {
    MidiObjectRef target = 0; // an input port or a virtual destination
    // The same tag as in the input port's Connection; connectSource() changes both together. Null
    // for a virtual destination.
    const void* tag = nullptr;
};

// The endpoints of one direction as the backend last listed them, with their references.
struct Snapshot {
    uint64_t generation = 0; // of the graph it was taken from; 0: never taken
    std::vector<MidiEndpointInfo> endpoints;
    // refs[i] belongs to endpoints[i], and indexByKey gives that i.
    std::vector<MidiEndpointRef> refs;
    std::map<QString, std::size_t> indexByKey;
};

// The object table, the receive thread and the hand-off of notifications to the main thread.
// Lock order: dispatchMutex_ (held while read procedures run), then mutex_.
class Core final : public MidiBackendHost {
public:
    void install(std::unique_ptr<MidiBackend> backend);
    // Until the application installs one, a JACK backend named after the program.
    void installDefaultOnce();

    std::size_t count(MidiDirection direction);
    MidiEndpointRef endpointAt(MidiDirection direction, std::size_t index);
    MidiEndpointRef findByUniqueID(int32_t uniqueID);
    std::optional<MidiEndpointInfo> endpointInfo(MidiObjectRef ref);
    MidiResult setProperty(MidiObjectRef ref, MidiProperty property, const QString& value);

    MidiClientRef createClient(const QString& name, MidiNotifyProc notifyProc, void* refCon);
    MidiPortRef createPort(MidiClientRef client, Kind kind, const QString& name, MidiReadProc readProc, void* refCon);
    MidiEndpointRef createVirtual(MidiClientRef client, Kind kind, const QString& name, MidiReadProc readProc,
                                  void* refCon);
    MidiResult connectSource(MidiPortRef port, MidiEndpointRef source, const void* tag);
    MidiResult disconnectSource(MidiPortRef port, MidiEndpointRef source);
    MidiResult send(MidiPortRef port, MidiEndpointRef destination, const MidiPacketList& packets);
    MidiResult publish(MidiEndpointRef source, const MidiPacketList& packets);
    MidiResult dispose(MidiObjectRef ref, bool (*kindAccepted)(Kind));

    void endpointsChanged(int32_t messageID) override;
    void endpointRenamed(const QString& oldKey, const QString& newKey) override;
    bool isConnected();

private:
    Object* find(MidiObjectRef ref, Kind kind);
    Object* find(MidiObjectRef ref);
    MidiObjectRef add(Object object);
    MidiEndpointRef refForKey(MidiDirection direction, const QString& key);
    // The result is good only while mutex_ is held and until the next call for the same direction,
    // which may overwrite it.
    const Snapshot& snapshot(MidiDirection direction);
    // Atomic because endpointsChanged() gets here on a backend thread without taking mutex_.
    void graphChanged() { generation_.fetch_add(1); }
    std::optional<MidiEndpointInfo> lookUp(const Object& endpoint);
    bool ownsClient(MidiClientRef client) { return find(client, Kind::client) != nullptr; }
    void disposeLocked(MidiObjectRef ref);
    void disposeTransports(Object& object);
    MidiTransportPort connectedSender(Object& port, const QString& destinationKey);
    void notifyClients(int32_t messageID);
    void deliver(MidiTransportPort transport, const MidiPacketList& packets);
    void receiveLoop();
    void startReceiving();
    void stopReceiving();

    // Recursive, so that a read procedure, which runs with this mutex held, can itself disconnect
    // a source or dispose a port on the receive thread.
    std::recursive_mutex dispatchMutex_;
    std::recursive_mutex mutex_;
    std::unique_ptr<MidiBackend> backend_;
    // A std::map, so the pointers that find() returns stay valid while other objects are added or
    // erased; disposeLocked() and lookUp() count on it.
    std::map<MidiObjectRef, Object> objects_;
    // Virtual endpoints of this program are entered here too, by createVirtual(), next to those
    // that refForKey() adds for the rest of the system.
    std::map<QString, MidiEndpointRef> endpointRefs_[2]; // by direction, endpoint key -> reference
    Snapshot snapshots_[2];
    // Starts at 1, so that a Snapshot never taken (0) is stale from the beginning.
    std::atomic<uint64_t> generation_{1}; // counts the changes of the graph
    std::map<MidiTransportPort, Receiver> receivers_;
    // Not set back by install(), so a reference from before a change of backend does not come to
    // name a new object.
    MidiObjectRef nextRef_ = 1;
    std::thread receiveThread_;
    std::atomic<bool> stopping_ { false };
    std::atomic<bool> installed_ { false };
    std::mutex installing_;
};

int directionIndex(MidiDirection direction)
{
    return direction == MidiDirection::source ? 0 : 1;
}

// Never destroyed: the receive thread and the backend may be busy while the process exits.
Core& bareCore()
{
    static Core* instance = new Core;
    return *instance;
}

Core& core()
{
    Core& instance = bareCore();
    instance.installDefaultOnce();
    return instance;
}

void Core::installDefaultOnce()
{
    if (installed_.load())
        return;
    std::lock_guard lock(installing_);
    // Tested again under the lock: of two threads that both found nothing installed, the second
    // must not install another backend over the first one's.
    if (!installed_.load())
        install(std::make_unique<JackBackend>(QString::fromLocal8Bit(program_invocation_short_name)));
}

// The old backend goes before the new one starts, outside the locks: its threads may still be telling
// this host something.
void Core::install(std::unique_ptr<MidiBackend> backend)
{
    installed_ = true;
    // Before the locks are taken: the receive thread needs dispatchMutex_ to finish its round, so
    // joining it with that mutex held would never end. For the same reason install() must not be
    // called from a read procedure, which runs on the very thread that is joined.
    stopReceiving();
    std::unique_ptr<MidiBackend> old;
    {
        std::scoped_lock lock(dispatchMutex_, mutex_);
        // The references are collected first because disposeLocked() erases from objects_, which
        // would break a loop running over it. It also hands transport ports back to the backend,
        // so all this comes before backend_ is moved away.
        std::vector<MidiObjectRef> clients;
        for (auto& [ref, object] : objects_)
            if (object.kind == Kind::client)
                clients.push_back(ref);
        for (MidiObjectRef client : clients)
            disposeLocked(client);
        // Only system endpoints are left by now; the clients took their ports and virtual
        // endpoints with them.
        objects_.clear();
        receivers_.clear();
        for (int direction : {0, 1}) {
            endpointRefs_[direction].clear();
            snapshots_[direction] = {};
        }
        graphChanged();
        if (backend_)
            backend_->setHost(nullptr);
        old = std::move(backend_);
    }
    // A thread of the old backend may be waiting for mutex_ in endpointRenamed(), and could not
    // finish if the backend were destroyed under the lock.
    old.reset();
    {
        std::scoped_lock lock(dispatchMutex_, mutex_);
        backend_ = std::move(backend);
        backend_->setHost(this);
    }
    // Last, since receiveLoop() uses backend_ without mutex_. That holds because backend_ is only
    // exchanged here, while no receive thread runs.
    startReceiving();
}

void Core::startReceiving()
{
    stopping_ = false;
    receiveThread_ = std::thread([this] { receiveLoop(); });
}

void Core::stopReceiving()
{
    if (!receiveThread_.joinable())
        return;
    // Set before wake(): the other way round the thread could wake, find the flag still false and
    // go back to sleep, and join() would wait on.
    stopping_ = true;
    backend_->wake();
    receiveThread_.join();
}

void Core::receiveLoop()
{
    while (!stopping_) {
        // Sleeps without a lock, so that disposal is not held up while nothing arrives. Once
        // awake, dispatchMutex_ is kept for the whole drain. A wake() from stopReceiving() still
        // gets one drain before the loop looks at stopping_.
        backend_->waitForInput();
        std::lock_guard dispatch(dispatchMutex_);
        backend_->drainInput([this](MidiTransportPort transport, const MidiPacketList& packets) {
            deliver(transport, packets);
        });
    }
}

// Receive thread, dispatchMutex_ held: disposal waits until the read procedure has returned.
void Core::deliver(MidiTransportPort transport, const MidiPacketList& packets)
{
    MidiReadProc readProc = nullptr;
    void* refCon = nullptr;
    const void* tag = nullptr;
    {
        // The procedure and its arguments are copied under mutex_ and called after it is released.
        // A slow read procedure thus holds up disposal and disconnection, but not other threads
        // that send or list endpoints.
        std::lock_guard lock(mutex_);
        auto receiver = receivers_.find(transport);
        // Packets still queued for a connection that has been removed meanwhile end here.
        if (receiver == receivers_.end())
            return;
        const Object* target = find(receiver->second.target);
        if (!target)
            return;
        readProc = target->readProc;
        refCon = target->refCon;
        tag = receiver->second.tag;
    }
    if (readProc)
        readProc(packets, refCon, tag);
}

void Core::endpointsChanged(int32_t messageID)
{
    // Raised before the notification is handed on, so that a client which lists the endpoints in
    // its notify procedure gets the new ones.
    graphChanged();
    // Without an application object the notification is dropped, but the next listing is fresh all
    // the same.
    if (!QCoreApplication::instance())
        return;
    performOnMainThread([messageID] { core().notifyClients(messageID); });
}

// A renamed endpoint keeps its reference, and the connections and senders that name it.
void Core::endpointRenamed(const QString& oldKey, const QString& newKey)
{
    std::lock_guard lock(mutex_);
    for (auto& refs : endpointRefs_) {
        const auto renamed = refs.find(oldKey);
        if (renamed == refs.end())
            continue;
        const MidiEndpointRef ref = renamed->second;
        refs.erase(renamed);
        // Say "a:x" has reference 5 and is renamed to "a:y", a name that reference 3 had before.
        // Object 3 loses its key, and "a:y" leads to 5 from now on, so whoever holds 5 notices
        // nothing.
        if (auto displaced = refs.find(newKey); displaced != refs.end())
            if (Object* former = find(displaced->second))
                former->key.clear(); // an earlier endpoint of that name, gone: it names nothing now
        refs[newKey] = ref;
        if (Object* endpoint = find(ref))
            endpoint->key = newKey;
    }
    // Input ports keep their connections by reference, which a rename leaves alone. Senders are
    // kept by key and have to move to the new one, or the next send() would make a second
    // transport port for the same destination.
    for (auto& [ref, object] : objects_)
        if (auto sender = object.senders.find(oldKey); sender != object.senders.end()) {
            object.senders[newKey] = sender->second;
            object.senders.erase(oldKey);
        }
    graphChanged();
}

bool Core::isConnected()
{
    std::lock_guard lock(mutex_);
    return backend_->isConnected();
}

void Core::notifyClients(int32_t messageID)
{
    // The procedures run without a lock, so they may create and dispose objects. Therefore only
    // references are collected, and each is looked up again just before its call. A client created
    // by one of the procedures is not told in this round.
    std::vector<MidiClientRef> clients;
    {
        std::lock_guard lock(mutex_);
        for (auto& [ref, object] : objects_)
            if (object.kind == Kind::client && object.notifyProc)
                clients.push_back(ref);
    }
    const MidiNotification notification { messageID };
    for (MidiClientRef client : clients) {
        MidiNotifyProc notifyProc = nullptr;
        void* refCon = nullptr;
        {
            std::lock_guard lock(mutex_);
            const Object* object = find(client, Kind::client);
            if (!object) // disposed by an earlier notification procedure
                continue;
            notifyProc = object->notifyProc;
            refCon = object->refCon;
        }
        notifyProc(notification, refCon);
    }
}

// The caller holds mutex_, and uses the pointer no longer than that.
Object* Core::find(MidiObjectRef ref)
{
    auto found = objects_.find(ref);
    return found == objects_.end() ? nullptr : &found->second;
}

Object* Core::find(MidiObjectRef ref, Kind kind)
{
    Object* object = find(ref);
    return object && object->kind == kind ? object : nullptr;
}

MidiObjectRef Core::add(Object object)
{
    const MidiObjectRef ref = nextRef_++;
    objects_.emplace(ref, std::move(object));
    return ref;
}

// System endpoints keep their reference for as long as the process runs, so that one that goes
// away and comes back is the same object again.
MidiEndpointRef Core::refForKey(MidiDirection direction, const QString& key)
{
    auto& refs = endpointRefs_[directionIndex(direction)];
    if (auto found = refs.find(key); found != refs.end())
        return found->second;
    Object endpoint;
    endpoint.kind = direction == MidiDirection::source ? Kind::systemSource : Kind::systemDestination;
    endpoint.key = key;
    const MidiEndpointRef ref = add(std::move(endpoint));
    refs.emplace(key, ref);
    return ref;
}

// mutex_ held. Listed again only when the graph has changed since the last listing.
const Snapshot& Core::snapshot(MidiDirection direction)
{
    Snapshot& current = snapshots_[directionIndex(direction)];
    // Read before the backend is asked. If the graph goes from 5 to 6 during the listing, the
    // snapshot is marked 5 and the next call lists again; read afterwards, the number would pass
    // an old list off as new.
    const uint64_t generation = generation_.load();
    if (current.generation == generation)
        return current;
    Snapshot fresh;
    fresh.generation = generation;
    fresh.endpoints = backend_->endpoints(direction);
    for (std::size_t i = 0; i < fresh.endpoints.size(); ++i) {
        fresh.refs.push_back(refForKey(direction, fresh.endpoints[i].key));
        // emplace keeps the first index if a key is listed twice.
        fresh.indexByKey.emplace(fresh.endpoints[i].key, i);
    }
    current = std::move(fresh);
    return current;
}

std::size_t Core::count(MidiDirection direction)
{
    std::lock_guard lock(mutex_);
    return snapshot(direction).endpoints.size();
}

MidiEndpointRef Core::endpointAt(MidiDirection direction, std::size_t index)
{
    std::lock_guard lock(mutex_);
    const Snapshot& endpoints = snapshot(direction);
    // The list may have shrunk since the caller asked for the count, so an index past its end
    // gives 0 and is no error.
    return index < endpoints.refs.size() ? endpoints.refs[index] : 0;
}

MidiEndpointRef Core::findByUniqueID(int32_t uniqueID)
{
    std::lock_guard lock(mutex_);
    // 0 is not accepted as an ID. Otherwise sources are searched first, so a source wins over a
    // destination with the same ID; an endpoint without an ID matches nothing.
    if (uniqueID == 0)
        return 0;
    for (MidiDirection direction : { MidiDirection::source, MidiDirection::destination }) {
        const Snapshot& endpoints = snapshot(direction);
        for (std::size_t i = 0; i < endpoints.endpoints.size(); ++i)
            if (endpoints.endpoints[i].uniqueID == uniqueID)
                return endpoints.refs[i];
    }
    return 0;
}

std::optional<MidiEndpointInfo> Core::lookUp(const Object& endpoint)
{
    // Found by key in the current listing, not by reference: an object may still be in the table
    // when its endpoint has left the graph, and then there is no information about it.
    const Snapshot& endpoints = snapshot(directionOf(endpoint.kind));
    const auto found = endpoints.indexByKey.find(endpoint.key);
    if (found == endpoints.indexByKey.end())
        return std::nullopt;
    return endpoints.endpoints[found->second];
}

std::optional<MidiEndpointInfo> Core::endpointInfo(MidiObjectRef ref)
{
    std::lock_guard lock(mutex_);
    const Object* object = find(ref);
    if (!object || !isEndpoint(object->kind))
        return std::nullopt;
    return lookUp(*object);
}

MidiResult Core::setProperty(MidiObjectRef ref, MidiProperty property, const QString& value)
{
    std::lock_guard lock(mutex_);
    const Object* object = find(ref);
    if (!object || !isEndpoint(object->kind))
        return MidiResult::invalidReference;
    if (!isVirtual(object->kind))
        return MidiResult::notPermitted;
    // Raised even if the backend then refuses, which costs one more listing. No listing can be
    // taken between this line and the change, since mutex_ is held throughout.
    graphChanged();
    return backend_->setProperty(object->transport, property, value) ? MidiResult::ok : MidiResult::failed;
}

MidiClientRef Core::createClient(const QString& name, MidiNotifyProc notifyProc, void* refCon)
{
    std::lock_guard lock(mutex_);
    if (!backend_->open(name))
        return 0;
    Object client;
    client.kind = Kind::client;
    client.name = name;
    client.notifyProc = notifyProc;
    client.refCon = refCon;
    return add(std::move(client));
}

MidiPortRef Core::createPort(MidiClientRef client, Kind kind, const QString& name, MidiReadProc readProc,
                             void* refCon)
{
    std::lock_guard lock(mutex_);
    if (!ownsClient(client))
        return 0;
    // No transport port is made yet. An input port gets one for each source in connectSource(), an
    // output port one for each destination at the first send().
    Object port;
    port.kind = kind;
    port.owner = client;
    port.name = name;
    port.readProc = readProc;
    port.refCon = refCon;
    return add(std::move(port));
}

MidiEndpointRef Core::createVirtual(MidiClientRef client, Kind kind, const QString& name, MidiReadProc readProc,
                                    void* refCon)
{
    std::lock_guard lock(mutex_);
    if (!ownsClient(client))
        return 0;
    const MidiDirection direction = directionOf(kind);
    const MidiTransportPort transport = backend_->createPort(direction, name, true);
    if (!transport)
        return 0;
    Object endpoint;
    endpoint.kind = kind;
    endpoint.owner = client;
    endpoint.name = name;
    endpoint.readProc = readProc;
    endpoint.refCon = refCon;
    endpoint.transport = transport;
    endpoint.key = backend_->endpointKey(transport);
    const MidiEndpointRef ref = add(std::move(endpoint));
    // Entered under the same lock as the port's creation, so that the listing which first shows
    // this endpoint finds its reference here. Otherwise refForKey() would add a system endpoint
    // for it, which setProperty() and publish() refuse. The key is read back from the table
    // because `endpoint` has been moved from.
    endpointRefs_[directionIndex(direction)][find(ref)->key] = ref;
    graphChanged();
    if (kind == Kind::virtualDestination)
        receivers_[transport] = Receiver { ref, nullptr };
    return ref;
}

MidiResult Core::connectSource(MidiPortRef portRef, MidiEndpointRef sourceRef, const void* tag)
{
    std::lock_guard lock(mutex_);
    Object* port = find(portRef, Kind::inputPort);
    Object* source = find(sourceRef);
    if (!port || !source || !isSource(source->kind))
        return MidiResult::invalidReference;
    // Connecting the same source again only replaces the tag, in both places that hold it. A
    // second transport port would deliver every packet twice.
    if (auto existing = port->connections.find(sourceRef); existing != port->connections.end()) {
        existing->second.tag = tag;
        receivers_[existing->second.transport].tag = tag;
        return MidiResult::ok;
    }
    // One transport port for each source: the port on which a packet arrives is all that deliver()
    // has to find the tag by.
    const MidiTransportPort transport = backend_->createPort(MidiDirection::destination, port->name, false);
    if (!transport)
        return MidiResult::noConnection;
    if (!backend_->connect(transport, source->key)) {
        backend_->disposePort(transport);
        return MidiResult::failed;
    }
    port->connections[sourceRef] = Connection { transport, tag };
    // Data may come in as soon as connect() has been called. deliver() then waits for mutex_,
    // which is held here, and finds this entry afterwards.
    receivers_[transport] = Receiver { portRef, tag };
    return MidiResult::ok;
}

MidiResult Core::disconnectSource(MidiPortRef portRef, MidiEndpointRef sourceRef)
{
    // dispatchMutex_ makes this wait for a drain in progress on the receive thread. Once it
    // returns, the read procedure gets nothing more from this source, and the caller can release
    // what the tag points to, unless it is calling from within that read procedure.
    std::scoped_lock lock(dispatchMutex_, mutex_);
    Object* port = find(portRef, Kind::inputPort);
    if (!port)
        return MidiResult::invalidReference;
    auto connection = port->connections.find(sourceRef);
    if (connection == port->connections.end())
        return MidiResult::noConnection;
    receivers_.erase(connection->second.transport);
    backend_->disposePort(connection->second.transport);
    // Last, because the two calls above read the transport port through this iterator.
    port->connections.erase(connection);
    return MidiResult::ok;
}

// The output port's own transport port for one destination, connected to it alone, once: the
// backend keeps the connection while the destination comes and goes.
MidiTransportPort Core::connectedSender(Object& port, const QString& destinationKey)
{
    if (const auto found = port.senders.find(destinationKey); found != port.senders.end())
        return found->second;
    const MidiTransportPort sender = backend_->createPort(MidiDirection::source, port.name, false);
    if (!sender)
        return 0;
    port.senders[destinationKey] = sender;
    // When both ends are there, connect() returns only once data takes the connection, so the
    // packets of this first send() go out over it.
    backend_->connect(sender, destinationKey);
    return sender;
}

MidiResult Core::send(MidiPortRef portRef, MidiEndpointRef destinationRef, const MidiPacketList& packets)
{
    std::lock_guard lock(mutex_);
    Object* port = find(portRef, Kind::outputPort);
    Object* destination = find(destinationRef);
    if (!port || !destination || isSource(destination->kind) || !isEndpoint(destination->kind))
        return MidiResult::invalidReference;
    // A reference outlives its endpoint, so the current listing is asked. This also keeps an
    // absent destination from getting a sender.
    if (!lookUp(*destination))
        return MidiResult::failed; // gone from the system
    const MidiTransportPort sender = connectedSender(*port, destination->key);
    return sender && backend_->send(sender, packets) ? MidiResult::ok : MidiResult::failed;
}

MidiResult Core::publish(MidiEndpointRef sourceRef, const MidiPacketList& packets)
{
    std::lock_guard lock(mutex_);
    const Object* source = find(sourceRef);
    // A reference to a client or port is invalid here, while an endpoint that is not our own
    // source is valid but not permitted.
    if (!source || !isEndpoint(source->kind))
        return MidiResult::invalidReference;
    if (source->kind != Kind::virtualSource)
        return MidiResult::notPermitted;
    return backend_->send(source->transport, packets) ? MidiResult::ok : MidiResult::failed;
}

MidiResult Core::dispose(MidiObjectRef ref, bool (*kindAccepted)(Kind))
{
    std::scoped_lock lock(dispatchMutex_, mutex_);
    const Object* object = find(ref);
    if (!object || !(isPort(object->kind) || isVirtual(object->kind) || object->kind == Kind::client))
        return MidiResult::invalidReference;
    // Keeps each public function to its own kinds: disposePort() with the reference of a client
    // returns invalidReference and changes nothing.
    if (!kindAccepted(object->kind))
        return MidiResult::invalidReference;
    disposeLocked(ref);
    return MidiResult::ok;
}

void Core::disposeTransports(Object& object)
{
    // Serves every kind, since the parts that a kind does not use are empty: connections for input
    // ports, senders for output ports, transport for virtual endpoints.
    for (auto& [source, connection] : object.connections) {
        receivers_.erase(connection.transport);
        backend_->disposePort(connection.transport);
    }
    for (auto& [key, sender] : object.senders)
        backend_->disposePort(sender);
    if (object.transport) {
        receivers_.erase(object.transport);
        // Unlike a system endpoint, a virtual one gives up its reference; an endpoint that appears
        // later under the same key gets a new one.
        endpointRefs_[directionIndex(directionOf(object.kind))].erase(object.key);
        backend_->disposePort(object.transport);
        graphChanged();
    }
}

// Both locks held. A client takes its ports and virtual endpoints with it; the backend closes with
// the last client.
void Core::disposeLocked(MidiObjectRef ref)
{
    // `ref` must be in the table, as the result is used unchecked; dispose() looks it up first,
    // and install() takes it from objects_.
    Object* object = find(ref);
    if (object->kind == Kind::client) {
        // Collected first, as each disposal erases from objects_. The recursion goes one level
        // deep, because clients have no owner.
        std::vector<MidiObjectRef> owned;
        for (auto& [ownedRef, candidate] : objects_)
            if (candidate.owner == ref)
                owned.push_back(ownedRef);
        for (MidiObjectRef ownedRef : owned)
            disposeLocked(ownedRef);
    }
    disposeTransports(*object);
    objects_.erase(ref);
}

} // namespace

void MidiSystem::installBackend(std::unique_ptr<MidiBackend> backend)
{
    // Goes to bareCore(), since core() would first install the default backend only to have it
    // replaced. A null backend is ignored.
    if (backend)
        bareCore().install(std::move(backend));
}

std::size_t MidiSystem::numberOfSources()
{
    return core().count(MidiDirection::source);
}

std::size_t MidiSystem::numberOfDestinations()
{
    return core().count(MidiDirection::destination);
}

MidiEndpointRef MidiSystem::source(std::size_t index)
{
    return core().endpointAt(MidiDirection::source, index);
}

MidiEndpointRef MidiSystem::destination(std::size_t index)
{
    return core().endpointAt(MidiDirection::destination, index);
}

MidiEndpointRef MidiSystem::findByUniqueID(int32_t uniqueID)
{
    return core().findByUniqueID(uniqueID);
}

bool MidiSystem::isConnected()
{
    return core().isConnected();
}

std::optional<QString> MidiSystem::stringProperty(MidiObjectRef object, MidiProperty property)
{
    const auto info = core().endpointInfo(object);
    if (!info)
        return std::nullopt;
    // The last alternative is a temporary, which makes the whole expression one; the const
    // reference keeps it alive to the end of the function.
    const QString& value = property == MidiProperty::name ? info->name
        : property == MidiProperty::displayName           ? info->displayName
        : property == MidiProperty::model                 ? info->model
                                                          : QString();
    // An empty value is reported as no value, so a caller cannot tell an endpoint without a model
    // from one that has gone.
    if (property == MidiProperty::uniqueID || value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<int32_t> MidiSystem::integerProperty(MidiObjectRef object, MidiProperty property)
{
    const auto info = core().endpointInfo(object);
    if (!info || property != MidiProperty::uniqueID)
        return std::nullopt;
    return info->uniqueID;
}

MidiResult MidiSystem::setStringProperty(MidiObjectRef object, MidiProperty property, const QString& value)
{
    if (property == MidiProperty::uniqueID)
        return MidiResult::failed;
    return core().setProperty(object, property, value);
}

MidiResult MidiSystem::setIntegerProperty(MidiObjectRef object, MidiProperty property, int32_t value)
{
    if (property != MidiProperty::uniqueID)
        return MidiResult::failed;
    // The backend takes every property as text, so 42 is handed over as "42".
    return core().setProperty(object, property, QString::number(value));
}

MidiClientRef MidiSystem::createClient(const QString& name, MidiNotifyProc notifyProc, void* refCon)
{
    return core().createClient(name, notifyProc, refCon);
}

MidiPortRef MidiSystem::createInputPort(MidiClientRef client, const QString& name, MidiReadProc readProc,
                                        void* refCon)
{
    return core().createPort(client, Kind::inputPort, name, readProc, refCon);
}

MidiPortRef MidiSystem::createOutputPort(MidiClientRef client, const QString& name)
{
    return core().createPort(client, Kind::outputPort, name, nullptr, nullptr);
}

MidiEndpointRef MidiSystem::createDestination(MidiClientRef client, const QString& name, MidiReadProc readProc,
                                              void* refCon)
{
    return core().createVirtual(client, Kind::virtualDestination, name, readProc, refCon);
}

MidiEndpointRef MidiSystem::createSource(MidiClientRef client, const QString& name)
{
    return core().createVirtual(client, Kind::virtualSource, name, nullptr, nullptr);
}

MidiResult MidiSystem::connectSource(MidiPortRef inputPort, MidiEndpointRef source, const void* connectionRefCon)
{
    return core().connectSource(inputPort, source, connectionRefCon);
}

MidiResult MidiSystem::disconnectSource(MidiPortRef inputPort, MidiEndpointRef source)
{
    return core().disconnectSource(inputPort, source);
}

MidiResult MidiSystem::send(MidiPortRef outputPort, MidiEndpointRef destination, const MidiPacketList& packets)
{
    return core().send(outputPort, destination, packets);
}

MidiResult MidiSystem::publish(MidiEndpointRef ownSource, const MidiPacketList& packets)
{
    return core().publish(ownSource, packets);
}

MidiResult MidiSystem::disposePort(MidiPortRef port)
{
    return core().dispose(port, isPort);
}

MidiResult MidiSystem::disposeEndpoint(MidiEndpointRef endpoint)
{
    return core().dispose(endpoint, isVirtual);
}

MidiResult MidiSystem::disposeClient(MidiClientRef client)
{
    // Ports and virtual endpoints of the client go with it, so their references are invalid
    // afterwards and need no disposal of their own.
    return core().dispose(client, [](Kind kind) { return kind == Kind::client; });
}

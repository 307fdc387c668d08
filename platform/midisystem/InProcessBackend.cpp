/*
 * Keeps devices and the program's own ports in one list of endpoints and passes packets between
 * them in memory. A send looks up the sender, walks the list for destinations it reaches, and
 * either records the bytes on a device or queues the packets for a port. The queue is emptied by
 * whoever alternates waitForInput() and drainInput(), so packets for ports arrive later than the
 * send, while those for devices are recorded before it returns.
 */
#include "platform/midisystem/InProcessBackend.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

namespace {

// A device or one of our ports, told apart by `transport`: port numbers start at 1, so 0 marks a
// device. An unpublished port is not visible: it is neither listed nor matched by name, but still
// sends and receives over direct links.
struct Endpoint {
    QString key;
    MidiDirection direction = MidiDirection::source;
    InProcessBackend::DeviceProperties properties;
    bool visible = true;             // devices and published ports are endpoints of the system
    MidiTransportPort transport = 0; // our own ports
    std::vector<std::vector<uint8_t>> received {}; // destination devices
};

// Devices and ports are counted separately, so the prefix keeps "device:1" and "port:1" apart.
QString deviceKey(InProcessBackend::DeviceId device)
{
    return QStringLiteral("device:%1").arg(device);
}

QString portKey(MidiTransportPort port)
{
    return QStringLiteral("port:%1").arg(port);
}

} // namespace

// `mutex` guards the model, `inputMutex` the queue and `woken`. transmit() takes the second while
// holding the first, so code that holds `inputMutex` must not go on to take `mutex`.
struct InProcessBackend::State {
    mutable std::mutex mutex;
    MidiBackendHost* host = nullptr;
    bool open = false;
    bool serverRunning = true;
    std::vector<Endpoint> endpoints; // in the order they appeared
    std::set<std::pair<QString, QString>> links;                  // source key -> destination key
    // These two sets hold names, not keys: a route can be made before an endpoint of that name
    // exists, and it outlives that endpoint.
    std::set<std::pair<QString, QString>> deviceToDestinationName; // source device key -> name
    std::set<std::pair<QString, QString>> sourceNameToDevice;      // name -> destination device key
    // Only counts up, so the key of a removed device does not come back, and name routes that
    // still hold it match nothing.
    DeviceId nextDevice = 1;
    MidiTransportPort nextPort = 1;

    std::mutex inputMutex;
    std::condition_variable inputReady;
    std::deque<std::pair<MidiTransportPort, MidiPacketList>> input;
    bool woken = false;

    // Call with `mutex` held. The pointer is good only until an endpoint is added or erased, as
    // the vector may move its elements.
    Endpoint* find(const QString& key)
    {
        auto found = std::find_if(endpoints.begin(), endpoints.end(), [&](const Endpoint& e) { return e.key == key; });
        return found == endpoints.end() ? nullptr : &*found;
    }

    // A direct link, or a route by name from either side. Names are compared as they are now, so a
    // rename changes what is reached at the next send. A receiver matched in several ways still
    // gets the packets once.
    bool reaches(const Endpoint& sender, const Endpoint& receiver) const
    {
        return links.contains({ sender.key, receiver.key })
            || (receiver.visible && deviceToDestinationName.contains({ sender.key, receiver.properties.name }))
            || (sender.visible && sourceNameToDevice.contains({ sender.properties.name, receiver.key }));
    }

    void enqueue(MidiTransportPort port, const MidiPacketList& packets)
    {
        {
            std::lock_guard lock(inputMutex);
            input.emplace_back(port, packets);
        }
        // Notified after the lock is released, so that the woken thread does not run straight into
        // it.
        inputReady.notify_one();
    }

    // mutex held.
    void transmit(const QString& senderKey, const MidiPacketList& packets)
    {
        const Endpoint* sender = find(senderKey);
        if (!sender)
            return;
        for (Endpoint& receiver : endpoints) {
            if (receiver.direction != MidiDirection::destination || !reaches(*sender, receiver))
                continue;
            // A port gets the list as one queue entry, a device one record per packet: a list of
            // two packets adds two entries to `received`.
            if (receiver.transport)
                enqueue(receiver.transport, packets);
            else
                for (const MidiPacket& packet : packets)
                    receiver.received.emplace_back(packet.data.begin(), packet.data.end());
        }
    }

    // The callers hold `mutex`, which is not recursive: endpointsChanged() must not call back into
    // a locking function of the backend on the same thread.
    void notify(int32_t messageID)
    {
        if (host)
            host->endpointsChanged(messageID);
    }
};

InProcessBackend::InProcessBackend()
    : state_(std::make_unique<State>())
{
}

// Defined here because destroying the unique_ptr needs the complete State.
InProcessBackend::~InProcessBackend() = default;

InProcessBackend::DeviceId InProcessBackend::addSource(const DeviceProperties& properties)
{
    std::lock_guard lock(state_->mutex);
    const DeviceId device = state_->nextDevice++;
    state_->endpoints.push_back({ deviceKey(device), MidiDirection::source, properties });
    state_->notify(kMidiMsgObjectAdded);
    return device;
}

InProcessBackend::DeviceId InProcessBackend::addDestination(const DeviceProperties& properties)
{
    std::lock_guard lock(state_->mutex);
    const DeviceId device = state_->nextDevice++;
    state_->endpoints.push_back({ deviceKey(device), MidiDirection::destination, properties });
    state_->notify(kMidiMsgObjectAdded);
    return device;
}

void InProcessBackend::removeDevice(DeviceId device)
{
    std::lock_guard lock(state_->mutex);
    const QString key = deviceKey(device);
    std::erase_if(state_->endpoints, [&](const Endpoint& e) { return e.key == key; });
    // The device may stand at either end of a link, depending on its direction.
    std::erase_if(state_->links, [&](const auto& link) { return link.first == key || link.second == key; });
    state_->notify(kMidiMsgObjectRemoved);
}

void InProcessBackend::setDeviceProperties(DeviceId device, const DeviceProperties& properties)
{
    std::lock_guard lock(state_->mutex);
    // An unknown device changes nothing and sends no notification.
    if (Endpoint* endpoint = state_->find(deviceKey(device))) {
        endpoint->properties = properties;
        state_->notify(kMidiMsgPropertyChanged);
    }
}

void InProcessBackend::sendFromSource(DeviceId sourceDevice, const MidiPacketList& packets)
{
    std::lock_guard lock(state_->mutex);
    state_->transmit(deviceKey(sourceDevice), packets);
}

void InProcessBackend::connectDeviceToDestination(DeviceId sourceDevice, const QString& destinationName)
{
    std::lock_guard lock(state_->mutex);
    state_->deviceToDestinationName.insert({ deviceKey(sourceDevice), destinationName });
}

void InProcessBackend::connectSourceToDevice(const QString& sourceName, DeviceId destinationDevice)
{
    std::lock_guard lock(state_->mutex);
    state_->sourceNameToDevice.insert({ sourceName, deviceKey(destinationDevice) });
}

std::vector<std::vector<uint8_t>> InProcessBackend::received(DeviceId destinationDevice) const
{
    std::lock_guard lock(state_->mutex);
    const Endpoint* endpoint = state_->find(deviceKey(destinationDevice));
    // A copy, so the caller can read it without the lock while more packets arrive. An unknown or
    // removed device gives an empty list.
    return endpoint ? endpoint->received : std::vector<std::vector<uint8_t>> {};
}

void InProcessBackend::clearReceived(DeviceId destinationDevice)
{
    std::lock_guard lock(state_->mutex);
    if (Endpoint* endpoint = state_->find(deviceKey(destinationDevice)))
        endpoint->received.clear();
}

void InProcessBackend::setHost(MidiBackendHost* host)
{
    std::lock_guard lock(state_->mutex);
    state_->host = host;
}

bool InProcessBackend::open(const QString&)
{
    std::lock_guard lock(state_->mutex);
    // Until this is set, createPort() answers 0.
    state_->open = true;
    return true;
}

bool InProcessBackend::isConnected() const
{
    std::lock_guard lock(state_->mutex);
    return state_->serverRunning;
}

// Only the flag changes: endpoints, links and keys stay in the model, so after a restart the same
// ones are listed again.
void InProcessBackend::setServerRunning(bool running)
{
    std::lock_guard lock(state_->mutex);
    state_->serverRunning = running;
    state_->notify(running ? kMidiMsgObjectAdded : kMidiMsgObjectRemoved);
}

std::vector<MidiEndpointInfo> InProcessBackend::endpoints(MidiDirection direction)
{
    std::lock_guard lock(state_->mutex);
    std::vector<MidiEndpointInfo> infos;
    if (!state_->serverRunning)
        return infos;
    for (const Endpoint& e : state_->endpoints)
        if (e.visible && e.direction == direction)
            infos.push_back({ e.key, e.properties.name, e.properties.displayName, e.properties.model,
                              e.properties.uniqueID });
    return infos;
}

MidiTransportPort InProcessBackend::createPort(MidiDirection direction, const QString& name, bool published)
{
    std::lock_guard lock(state_->mutex);
    if (!state_->open)
        return 0;
    const MidiTransportPort port = state_->nextPort++;
    // The name also serves as display name, and `published` becomes `visible`.
    Endpoint endpoint { portKey(port), direction, { name, name }, published, port };
    state_->endpoints.push_back(std::move(endpoint));
    // An unpublished port does not change what endpoints() lists, so nobody is told.
    if (published)
        state_->notify(kMidiMsgObjectAdded);
    return port;
}

void InProcessBackend::disposePort(MidiTransportPort port)
{
    std::lock_guard lock(state_->mutex);
    const QString key = portKey(port);
    const Endpoint* endpoint = state_->find(key);
    if (!endpoint)
        return;
    // Read before the erase, which leaves `endpoint` dangling.
    const bool published = endpoint->visible;
    std::erase_if(state_->endpoints, [&](const Endpoint& e) { return e.key == key; });
    std::erase_if(state_->links, [&](const auto& link) { return link.first == key || link.second == key; });
    if (published)
        state_->notify(kMidiMsgObjectRemoved);
}

// Only builds the text: it takes no lock and does not check that the port exists.
QString InProcessBackend::endpointKey(MidiTransportPort port)
{
    return portKey(port);
}

bool InProcessBackend::setProperty(MidiTransportPort publishedPort, MidiProperty property, const QString& value)
{
    std::lock_guard lock(state_->mutex);
    Endpoint* endpoint = state_->find(portKey(publishedPort));
    if (!endpoint || !endpoint->visible)
        return false;
    DeviceProperties& properties = endpoint->properties;
    switch (property) {
    // A new name replaces the display name too, even one set separately before.
    case MidiProperty::name: properties.name = properties.displayName = value; break;
    case MidiProperty::displayName: properties.displayName = value; break;
    case MidiProperty::model: properties.model = value; break;
    // Text that is not a number becomes 0.
    case MidiProperty::uniqueID: properties.uniqueID = value.toInt(); break;
    }
    state_->notify(kMidiMsgPropertyChanged);
    return true;
}

bool InProcessBackend::connect(MidiTransportPort port, const QString& endpointKey)
{
    std::lock_guard lock(state_->mutex);
    const Endpoint* own = state_->find(portKey(port));
    const Endpoint* other = state_->find(endpointKey);
    // A link needs one source and one destination, and the other end must be visible, so
    // unpublished ports cannot be connected to.
    if (!own || !other || !other->visible || own->direction == other->direction)
        return false;
    // Stored as source to destination whichever side asks: destination port 2 connecting to source
    // device 1 gives "device:1" -> "port:2". Connecting again adds nothing and still succeeds.
    if (own->direction == MidiDirection::destination)
        state_->links.insert({ other->key, own->key });
    else
        state_->links.insert({ own->key, other->key });
    return true;
}

bool InProcessBackend::send(MidiTransportPort sendingPort, const MidiPacketList& packets)
{
    std::lock_guard lock(state_->mutex);
    const Endpoint* own = state_->find(portKey(sendingPort));
    if (!own || own->direction != MidiDirection::source)
        return false;
    state_->transmit(own->key, packets);
    // True says that the port exists and can send, not that anything received the packets.
    return true;
}

void InProcessBackend::waitForInput()
{
    std::unique_lock lock(state_->inputMutex);
    // `woken` keeps a wake() that comes before the wait from being lost. Several of them before
    // one wait count as one, since the flag is cleared on return.
    state_->inputReady.wait(lock, [this] { return !state_->input.empty() || state_->woken; });
    state_->woken = false;
}

void InProcessBackend::wake()
{
    {
        std::lock_guard lock(state_->inputMutex);
        state_->woken = true;
    }
    state_->inputReady.notify_one();
}

void InProcessBackend::drainInput(const Deliver& deliver)
{
    std::deque<std::pair<MidiTransportPort, MidiPacketList>> pending;
    {
        std::lock_guard lock(state_->inputMutex);
        // Takes the whole queue at once, so that `deliver` runs without the lock: a send from
        // inside it may enqueue again, which would otherwise deadlock. What is queued meanwhile
        // stays for the next round, where waitForInput() returns at once.
        pending.swap(state_->input);
    }
    // Packets queued before a port was disposed are still delivered under its number, which no
    // later port reuses.
    for (const auto& [port, packets] : pending)
        deliver(port, packets);
}

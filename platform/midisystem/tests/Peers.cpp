#include "Peers.h"

#include <jack/metadata.h>
#include <jack/midiport.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr auto deadline = std::chrono::seconds(10);

bool waitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void writeRecord(jack_ringbuffer_t* ring, const uint8_t* data, std::size_t size)
{
    const auto length = static_cast<uint16_t>(size);
    if (jack_ringbuffer_write_space(ring) < sizeof length + size)
        return;
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&length), sizeof length);
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(data), size);
}

// Reads one complete [length][bytes] record; false when none is complete yet.
bool readRecord(jack_ringbuffer_t* ring, Bytes& bytes)
{
    uint16_t length = 0;
    if (jack_ringbuffer_read_space(ring) < sizeof length)
        return false;
    jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&length), sizeof length);
    if (jack_ringbuffer_read_space(ring) < sizeof length + length)
        return false;
    jack_ringbuffer_read_advance(ring, sizeof length);
    bytes.resize(length);
    jack_ringbuffer_read(ring, reinterpret_cast<char*>(bytes.data()), length);
    return true;
}

void moveOut(JackPeer::Port& port, void* buffer)
{
    jack_midi_clear_buffer(buffer);
    uint16_t length = 0;
    while (jack_ringbuffer_read_space(port.ring) >= sizeof length) {
        jack_ringbuffer_peek(port.ring, reinterpret_cast<char*>(&length), sizeof length);
        if (jack_ringbuffer_read_space(port.ring) < sizeof length + length)
            return;
        jack_midi_data_t* data = jack_midi_event_reserve(buffer, 0, length);
        if (!data)
            return;
        jack_ringbuffer_read_advance(port.ring, sizeof length);
        jack_ringbuffer_read(port.ring, reinterpret_cast<char*>(data), length);
    }
}

void moveIn(JackPeer::Port& port, void* buffer)
{
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) == 0)
            writeRecord(port.ring, event.buffer, event.size);
    }
}

} // namespace

Peer::PortId InProcessPeer::addSource(const QString& name)
{
    const PortId port = backend_->addSource({ name, name });
    properties_[port] = { name, name };
    return port;
}

Peer::PortId InProcessPeer::addDestination(const QString& name)
{
    const PortId port = backend_->addDestination({ name, name });
    properties_[port] = { name, name };
    return port;
}

InProcessBackend::DeviceProperties& InProcessPeer::properties(PortId port)
{
    return properties_[port];
}

void InProcessPeer::setDisplayName(PortId port, const QString& displayName)
{
    auto& known = properties(port);
    known.displayName = displayName;
    backend_->setDeviceProperties(port, known);
}

void InProcessPeer::setUniqueID(PortId port, int32_t uniqueID)
{
    auto& known = properties(port);
    known.uniqueID = uniqueID;
    backend_->setDeviceProperties(port, known);
}

JackPeer::JackPeer(const char* clientName)
{
    jack_status_t status;
    client_ = jack_client_open(clientName, JackNoStartServer, &status);
    if (!client_)
        return;
    jack_set_process_callback(client_, process, this);
    jack_activate(client_);
}

JackPeer::~JackPeer()
{
    if (!client_)
        return;
    jack_deactivate(client_);
    for (auto& slot : ports_)
        if (Port* port = slot.load())
            jack_remove_properties(client_, jack_port_uuid(port->port));
    jack_client_close(client_);
    for (auto& slot : ports_)
        if (Port* port = slot.load()) {
            jack_ringbuffer_free(port->ring);
            delete port;
        }
}

int JackPeer::process(jack_nframes_t frames, void* arg)
{
    auto& peer = *static_cast<JackPeer*>(arg);
    for (auto& slot : peer.ports_) {
        Port* port = slot.load();
        if (!port)
            continue;
        void* buffer = jack_port_get_buffer(port->port, frames);
        port->output ? moveOut(*port, buffer) : moveIn(*port, buffer);
    }
    peer.cycles_.fetch_add(1);
    return 0;
}

void JackPeer::waitCycles(int cycles)
{
    const uint64_t target = cycles_.load() + cycles;
    waitUntil([&] { return cycles_.load() >= target; });
}

Peer::PortId JackPeer::add(const QString& name, bool output)
{
    std::lock_guard lock(mutex_);
    auto* port = new Port;
    port->output = output;
    port->port = jack_port_register(client_, name.toUtf8().constData(), JACK_DEFAULT_MIDI_TYPE,
                                    output ? JackPortIsOutput : JackPortIsInput, 0);
    jack_remove_properties(client_, jack_port_uuid(port->port)); // left by an earlier port of that identity
    port->ring = jack_ringbuffer_create(1 << 16);
    for (std::size_t i = 0; i < ports_.size(); ++i)
        if (!ports_[i].load()) {
            ports_[i].store(port);
            return PortId(i);
        }
    return -1;
}

Peer::PortId JackPeer::addSource(const QString& name)
{
    return add(name, true);
}

Peer::PortId JackPeer::addDestination(const QString& name)
{
    return add(name, false);
}

void JackPeer::remove(PortId id)
{
    std::lock_guard lock(mutex_);
    Port* port = ports_[id].exchange(nullptr);
    waitCycles(2); // the process callback no longer sees it
    jack_remove_properties(client_, jack_port_uuid(port->port));
    jack_port_unregister(client_, port->port);
    jack_ringbuffer_free(port->ring);
    delete port;
}

void JackPeer::setDisplayName(PortId id, const QString& displayName)
{
    jack_set_property(client_, jack_port_uuid(ports_[id].load()->port), JACK_METADATA_PRETTY_NAME,
                      displayName.toUtf8().constData(), nullptr);
}

void JackPeer::setAlias(PortId id, const QString& alias)
{
    jack_port_set_alias(ports_[id].load()->port, alias.toUtf8().constData());
}

void JackPeer::setUniqueID(PortId id, int32_t uniqueID)
{
    jack_set_property(client_, jack_port_uuid(ports_[id].load()->port), JackBackend::uniqueIDKey,
                      QByteArray::number(uniqueID).constData(), nullptr);
}

void JackPeer::send(PortId source, const Bytes& bytes)
{
    std::lock_guard lock(mutex_);
    writeRecord(ports_[source].load()->ring, bytes.data(), bytes.size());
}

QByteArray JackPeer::fullNameOf(const QString& shortName) const
{
    QByteArray found;
    const char** names = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
    for (const char** name = names; name && *name; ++name) {
        const char* colon = std::strchr(*name, ':');
        if (colon && shortName == QString::fromUtf8(colon + 1))
            found = *name;
    }
    jack_free(names);
    return found;
}

bool JackPeer::connect(const QByteArray& from, const QByteArray& to, jack_port_t* own, const QByteArray& other)
{
    if (other.isEmpty() || jack_connect(client_, from.constData(), to.constData()) != 0)
        return false;
    return waitUntil([&] { return jack_port_connected_to(own, other.constData()) != 0; });
}

bool JackPeer::connectTo(PortId source, const QString& name)
{
    jack_port_t* own = ports_[source].load()->port;
    const QByteArray other = fullNameOf(name);
    return connect(jack_port_name(own), other, own, other);
}

bool JackPeer::connectFrom(const QString& name, PortId destination)
{
    jack_port_t* own = ports_[destination].load()->port;
    const QByteArray other = fullNameOf(name);
    return connect(other, jack_port_name(own), own, other);
}

std::vector<Bytes> JackPeer::received(PortId destination)
{
    std::lock_guard lock(mutex_);
    Port* port = ports_[destination].load();
    Bytes bytes;
    while (readRecord(port->ring, bytes))
        port->received.push_back(bytes);
    return port->received;
}

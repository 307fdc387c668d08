#pragma once
// Another participant of the MIDI system, as a test drives it: devices or applications with ports
// of their own. One implementation per backend.
#include "platform/midisystem/InProcessBackend.h"
#include "tests/support/JackTestClient.h"

#include <QString>
#include <map>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The source (or destination) whose name is `name`, or 0.
inline MidiEndpointRef endpointNamed(bool source, const QString& name)
{
    const std::size_t count = source ? MidiSystem::numberOfSources() : MidiSystem::numberOfDestinations();
    for (std::size_t i = 0; i < count; ++i) {
        const MidiEndpointRef endpoint = source ? MidiSystem::source(i) : MidiSystem::destination(i);
        if (MidiSystem::stringProperty(endpoint, MidiProperty::name) == name)
            return endpoint;
    }
    return 0;
}

class Peer {
public:
    using PortId = int;
    virtual ~Peer() = default;
    virtual PortId addSource(const QString& name) = 0;
    virtual PortId addDestination(const QString& name) = 0;
    virtual void remove(PortId port) = 0;
    virtual void setDisplayName(PortId port, const QString& displayName) = 0;
    virtual void setUniqueID(PortId port, int32_t uniqueID) = 0;
    virtual void send(PortId source, const Bytes& bytes) = 0;
    // Connects the peer's source to a destination of the system named `name` (e.g. our virtual input);
    // returns once data sent afterwards takes the connection.
    virtual bool connectTo(PortId source, const QString& name) = 0;
    // Connects a source of the system named `name` to the peer's destination.
    virtual bool connectFrom(const QString& name, PortId destination) = 0;
    // Every message that reached the destination so far, in order.
    virtual std::vector<Bytes> received(PortId destination) = 0;
};

class InProcessPeer final : public Peer {
public:
    explicit InProcessPeer(InProcessBackend* backend)
        : backend_(backend)
    {
    }
    PortId addSource(const QString& name) override;
    PortId addDestination(const QString& name) override;
    void remove(PortId port) override { backend_->removeDevice(port); }
    void setDisplayName(PortId port, const QString& displayName) override;
    void setUniqueID(PortId port, int32_t uniqueID) override;
    void send(PortId source, const Bytes& bytes) override
    {
        backend_->sendFromSource(source, MidiPacketList::single(bytes));
    }
    bool connectTo(PortId source, const QString& name) override
    {
        backend_->connectDeviceToDestination(source, name);
        return true;
    }
    bool connectFrom(const QString& name, PortId destination) override
    {
        backend_->connectSourceToDevice(name, destination);
        return true;
    }
    std::vector<Bytes> received(PortId destination) override { return backend_->received(destination); }

private:
    InProcessBackend::DeviceProperties& properties(PortId port);
    InProcessBackend* backend_;
    std::map<PortId, InProcessBackend::DeviceProperties> properties_;
};

// A JACK client of its own, from the shared JACK test kit, on the test run's server.
class JackPeer final : public Peer {
public:
    explicit JackPeer(const QString& clientName = QStringLiteral("Contract Peer"));
    bool isOpen() const { return client_.isOpen(); }
    void setAlias(PortId port, const QString& alias) { client_.setAlias(port, alias); }
    testsupport::JackTestClient& client() { return client_; }

    PortId addSource(const QString& name) override { return client_.addOutput(name); }
    PortId addDestination(const QString& name) override { return client_.addInput(name); }
    void remove(PortId port) override { client_.remove(port); }
    void setDisplayName(PortId port, const QString& displayName) override { client_.setPrettyName(port, displayName); }
    void setUniqueID(PortId port, int32_t uniqueID) override { client_.publishUniqueID(port, uniqueID); }
    void send(PortId source, const Bytes& bytes) override { client_.send(source, bytes); }
    bool connectTo(PortId source, const QString& name) override;
    bool connectFrom(const QString& name, PortId destination) override;
    std::vector<Bytes> received(PortId destination) override { return client_.received(destination); }

private:
    testsupport::JackTestClient client_;
};

#pragma once
// Another participant of the MIDI system, as a test drives it: devices or applications with ports
// of their own. One implementation per backend.
#include "platform/midisystem/InProcessBackend.h"
#include "platform/midisystem/JackBackend.h"

#include <QString>
#include <array>
#include <map>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <jack/jack.h>
#include <jack/ringbuffer.h>

using Bytes = std::vector<uint8_t>;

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

// A JACK client of its own. Its process callback moves bytes through ring buffers; ports live in a
// fixed table so that the callback never takes a lock.
class JackPeer final : public Peer {
public:
    explicit JackPeer(const char* clientName = "Contract Peer");
    ~JackPeer() override;
    bool isOpen() const { return client_ != nullptr; }
    void setAlias(PortId port, const QString& alias);

    PortId addSource(const QString& name) override;
    PortId addDestination(const QString& name) override;
    void remove(PortId port) override;
    void setDisplayName(PortId port, const QString& displayName) override;
    void setUniqueID(PortId port, int32_t uniqueID) override;
    void send(PortId source, const Bytes& bytes) override;
    bool connectTo(PortId source, const QString& name) override;
    bool connectFrom(const QString& name, PortId destination) override;
    std::vector<Bytes> received(PortId destination) override;

    struct Port {
        jack_port_t* port = nullptr;
        bool output = false;
        jack_ringbuffer_t* ring = nullptr; // output: to send; input: what arrived ([length][bytes])
        std::vector<Bytes> received;
    };

private:
    PortId add(const QString& name, bool output);
    QByteArray fullNameOf(const QString& shortName) const;
    bool connect(const QByteArray& from, const QByteArray& to, jack_port_t* own, const QByteArray& other);
    void waitCycles(int cycles);
    static int process(jack_nframes_t frames, void* arg);

    jack_client_t* client_ = nullptr;
    std::array<std::atomic<Port*>, 16> ports_ {};
    std::atomic<uint64_t> cycles_ { 0 };
    std::mutex mutex_;
};

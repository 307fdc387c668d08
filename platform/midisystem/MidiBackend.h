#pragma once
// The transport under MidiSystem. MidiSystem keeps the clients, ports, references, tags and the
// receive thread; a backend lists the endpoints of the system and moves bytes between ports of its own
// ("transport ports") and those endpoints. Only MidiSystem calls these functions.
#include "platform/midisystem/MidiSystem.h"
#include <QString>
#include <functional>
#include <optional>
#include <vector>

enum class MidiDirection { source, destination };

// One endpoint of the system as the backend sees it.
struct MidiEndpointInfo {
    QString key; // the backend's identity of the endpoint; a rename is reported with endpointRenamed
    QString name;
    QString displayName; // empty when it has none
    QString model;       // empty when it has none
    std::optional<int32_t> uniqueID;
};

using MidiTransportPort = uint64_t; // 0 = none

class MidiBackendHost {
public:
    virtual ~MidiBackendHost() = default;
    // The endpoints changed (kMidiMsgObjectAdded, ...). Any thread; the host hands it to the main thread.
    virtual void endpointsChanged(int32_t messageID) = 0;
    // The endpoint known by `oldKey` is the same endpoint under `newKey` from now on. Any thread.
    virtual void endpointRenamed(const QString& oldKey, const QString& newKey) = 0;
};

class MidiBackend {
public:
    virtual ~MidiBackend() = default;

    virtual void setHost(MidiBackendHost* host) = 0;
    // Called when a client is created; false when the backend cannot serve clients.
    virtual bool open(const QString& clientName) = 0;
    // True while the backend is connected to its MIDI server.
    virtual bool isConnected() const = 0;

    virtual std::vector<MidiEndpointInfo> endpoints(MidiDirection direction) = 0;

    // A receiving port takes data from sources (its direction is destination), a sending port sends
    // to destinations (its direction is source). A published port is an endpoint others see (our
    // virtual destination or source); an unpublished one is plumbing for one connection.
    virtual MidiTransportPort createPort(MidiDirection direction, const QString& name, bool published) = 0;
    virtual void disposePort(MidiTransportPort port) = 0;
    // The endpoint key of a published port.
    virtual QString endpointKey(MidiTransportPort port) = 0;
    virtual bool setProperty(MidiTransportPort publishedPort, MidiProperty property, const QString& value) = 0;

    // Connects a receiving port to a source or a sending port to a destination, by endpoint key; when
    // both are there, returns once data sent afterwards takes the connection.
    virtual bool connect(MidiTransportPort port, const QString& endpointKey) = 0;
    virtual bool send(MidiTransportPort sendingPort, const MidiPacketList& packets) = 0;

    // Receive thread: sleeps until input may be pending (or wake()), then hands every pending packet
    // list to `deliver`, oldest first, with the receiving port it arrived on.
    using Deliver = std::function<void(MidiTransportPort receivingPort, const MidiPacketList& packets)>;
    virtual void waitForInput() = 0;
    virtual void wake() = 0;
    virtual void drainInput(const Deliver& deliver) = 0;
};

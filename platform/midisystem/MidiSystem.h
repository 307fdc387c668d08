#pragma once
// The MIDI system that the engine talks to: clients, ports, the endpoints of the system (sources and
// destinations), virtual endpoints of our own, connections, sending and publishing. Objects are named
// by non-zero references; 0 names nothing. Every operation on a zero, unknown or disposed reference is
// refused (an error result, nothing else happens).
//
// Threads: every operation may be called from any thread. Read procedures run on one receive thread
// owned by this layer, one call at a time. Notification procedures run on the main (Qt) thread.
//
// The endpoints are listed once per change of the system's graph; every lookup between two changes
// reads that one listing. A renamed endpoint keeps its reference.
//
// The transport behind it is a backend (JackBackend for the real system, InProcessBackend for tests).
// Until one is installed, the first use installs a JackBackend.
#include "platform/midisystem/PacketList.h"
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class MidiBackend;

using MidiObjectRef = uint32_t;
using MidiClientRef = MidiObjectRef;
using MidiPortRef = MidiObjectRef;
using MidiEndpointRef = MidiObjectRef;

enum class MidiResult {
    ok,
    invalidReference, // zero, unknown, disposed, or an object of the wrong kind
    notPermitted,     // e.g. publishing on an endpoint that is not our own virtual source
    noConnection,     // the backend is not connected to a MIDI server
    failed,           // the backend could not do it
};

enum class MidiProperty { name, displayName, model, uniqueID };

// Notification message IDs.
enum : int32_t {
    kMidiMsgSetupChanged = 1,
    kMidiMsgObjectAdded = 2,
    kMidiMsgObjectRemoved = 3,
    kMidiMsgPropertyChanged = 4,
};

struct MidiNotification {
    int32_t messageID = 0;
};

// The connection reference (tag) given to connectSource comes back as `connectionRefCon` with every
// packet list from that connection; a virtual destination's calls pass nullptr there.
using MidiReadProc = void (*)(const MidiPacketList& packets, void* readProcRefCon, const void* connectionRefCon);
using MidiNotifyProc = void (*)(const MidiNotification& notification, void* refCon);

class MidiSystem {
public:
    // Replaces the backend: every object of the old one is disposed first. Call it while no other
    // thread uses the MIDI system.
    static void installBackend(std::unique_ptr<MidiBackend> backend);

    // Endpoints of the system, each list in one stable order; our own virtual endpoints are among them.
    static std::size_t numberOfSources();
    static std::size_t numberOfDestinations();
    static MidiEndpointRef source(std::size_t index);      // 0 when out of range
    static MidiEndpointRef destination(std::size_t index); // 0 when out of range
    // The source or destination that carries `uniqueID`, or 0.
    static MidiEndpointRef findByUniqueID(int32_t uniqueID);
    // True while the MIDI system is connected to its server (JACK: a server runs and our client is
    // open on it). Without one there are no endpoints; what was created comes to life when one starts.
    static bool isConnected();

    // No value for a missing endpoint or property. Name and display name are strings, the unique ID
    // an integer; the model is a string.
    static std::optional<QString> stringProperty(MidiObjectRef object, MidiProperty property);
    static std::optional<int32_t> integerProperty(MidiObjectRef object, MidiProperty property);
    // Only our own virtual endpoints take properties (unique ID, model, name, display name).
    static MidiResult setStringProperty(MidiObjectRef object, MidiProperty property, const QString& value);
    static MidiResult setIntegerProperty(MidiObjectRef object, MidiProperty property, int32_t value);

    // Creation returns 0 when it fails (e.g. a second virtual endpoint of one name). `notifyProc` may
    // be null.
    static MidiClientRef createClient(const QString& name, MidiNotifyProc notifyProc, void* refCon);
    static MidiPortRef createInputPort(MidiClientRef client, const QString& name, MidiReadProc readProc, void* refCon);
    static MidiPortRef createOutputPort(MidiClientRef client, const QString& name);
    // A virtual destination others can send to; what they send reaches `readProc` with `refCon`.
    static MidiEndpointRef createDestination(MidiClientRef client, const QString& name, MidiReadProc readProc,
                                             void* refCon);
    // A virtual source others can receive from; data goes out with publish().
    static MidiEndpointRef createSource(MidiClientRef client, const QString& name);

    // Connects a source to an input port; connecting it again replaces the tag. The connection
    // outlives the source's absence: it works again when the source comes back.
    static MidiResult connectSource(MidiPortRef inputPort, MidiEndpointRef source, const void* connectionRefCon);
    static MidiResult disconnectSource(MidiPortRef inputPort, MidiEndpointRef source);

    // Sends through an output port to one destination only.
    static MidiResult send(MidiPortRef outputPort, MidiEndpointRef destination, const MidiPacketList& packets);
    // Publishes on our own virtual source: every port listening to it receives the packets.
    static MidiResult publish(MidiEndpointRef ownSource, const MidiPacketList& packets);

    // Disposing a client disposes its ports and virtual endpoints. After disposal no read or notify
    // procedure of the object is called any more (a call running on another thread is waited for).
    static MidiResult disposePort(MidiPortRef port);
    static MidiResult disposeEndpoint(MidiEndpointRef endpoint);
    static MidiResult disposeClient(MidiClientRef client);
};

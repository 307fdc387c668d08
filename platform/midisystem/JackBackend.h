#pragma once
// The MIDI system on a JACK server (jackd2, or PipeWire's JACK interface).
//
// Sources are the MIDI output ports of the graph, destinations its MIDI input ports. The backend keeps
// its own ports (virtual endpoints, the ports behind input connections and senders) and their
// connections as a model that outlives the JACK client:
// - a thread of its own opens the client when the backend is installed (JackNoStartServer) and,
//   while there is no server, tries again every quarter second; nothing else waits for it (until it
//   has opened there are no endpoints, only isConnected() waits for the first try); when a server
//   comes (back), the ports, their published properties, the connections we made and those others
//   had made to our ports come back with it, in the order in which they were made (which of two
//   connections closes a loop decides which client JACK runs first);
// - a connection we made outlives the absence of the other port: it is made again when a port of
//   that name appears;
// - a disposed port stays registered for a few seconds, hidden; a port created again under the same
//   name and direction takes it back with every connection others made to it. Ports behind input
//   connections and senders are named "<port>#<n>", n the lowest number free.
//
// Unique IDs: the one a port publishes under uniqueIDKey, else the one it carried before a rename
// (for the life of the backend), else a stable non-zero hash of the full port name. Display names:
// JACK's pretty name, else the first alias, else the short name; where two such fallback names are
// equal, "client: port". JACK announces no alias change: aliases are read with the next change of the
// graph. JACK2 keeps metadata in one database per user shared by all servers and keyed
// by port UUIDs that every server numbers alike, so only metadata this server announced, or that was
// there when the client opened and still is (never what this program published for another server or
// port), is trusted (JackTrustedMetadata), and only the properties we published on our own ports are
// ever changed or removed.
//
// JACK's process callback only moves bytes through lock-free ring buffers; JACK's other callbacks
// only queue events for the backend's thread.
#include "platform/midisystem/MidiBackend.h"

#include <QByteArray>
#include <memory>

class JackBackend : public MidiBackend {
public:
    static constexpr const char* uniqueIDKey = "http://velmara.app/ns/midi/uniqueID";
    static constexpr const char* modelKey = "http://velmara.app/ns/midi/model";
    // The value published under uniqueIDKey: "<id>@<server name>@<full port name>".
    static QByteArray publishedUniqueID(int32_t uniqueID, const QString& serverName, const QString& portName);
    // The server that libjack opens on: JACK_DEFAULT_SERVER, else "default".
    static QString defaultServerName();

    // When the client opens: as soon as the backend is installed, or when openNow() is called. libjack
    // locks the server's shared memory (about 100 MB) while it opens, which holds up whatever else the
    // process does with its memory meanwhile (building a window, for one).
    enum class Opening { atOnce, whenAsked };
    // Becomes the JACK client `clientName` on the backend's own thread, which starts when it is installed.
    explicit JackBackend(const QString& clientName, Opening opening = Opening::atOnce);
    void openNow();
    ~JackBackend() override;

    void setHost(MidiBackendHost* host) override;
    bool open(const QString& clientName) override;
    bool isConnected() const override;
    std::vector<MidiEndpointInfo> endpoints(MidiDirection direction) override;
    MidiTransportPort createPort(MidiDirection direction, const QString& name, bool published) override;
    void disposePort(MidiTransportPort port) override;
    QString endpointKey(MidiTransportPort port) override;
    bool setProperty(MidiTransportPort publishedPort, MidiProperty property, const QString& value) override;
    bool connect(MidiTransportPort port, const QString& endpointKey) override;
    bool send(MidiTransportPort sendingPort, const MidiPacketList& packets) override;
    void waitForInput() override;
    void wake() override;
    void drainInput(const Deliver& deliver) override;

    // Events lost since the backend was made: incoming ones that found the input ring full, outgoing
    // ones refused by send() or dropped by the process callback. Each loss is also logged once.
    struct LostEvents {
        uint64_t incoming = 0;
        uint64_t outgoing = 0;
    };
    LostEvents lostEvents() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

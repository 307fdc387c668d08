#pragma once
// The MIDI system on a JACK server (jackd2, or PipeWire's JACK interface). The client opens with
// JackNoStartServer: with no server there are no endpoints and nothing waits. Sources are the MIDI
// output ports of the graph, destinations its MIDI input ports. Unique IDs come from the JACK metadata
// key "http://velmara.app/ns/midi/uniqueID" (ours are published there), else a stable non-zero hash
// of the full port name. JACK's process callback only moves bytes through lock-free ring buffers.
// When the server goes away, the backend closes itself; later operations fail without harm, and the
// next open (a new client) connects to a server that is back.
#include "platform/midisystem/MidiBackend.h"
#include <memory>

class JackBackend : public MidiBackend {
public:
    static constexpr const char* uniqueIDKey = "http://velmara.app/ns/midi/uniqueID";
    static constexpr const char* modelKey = "http://velmara.app/ns/midi/model";

    JackBackend();
    ~JackBackend() override;

    void setHost(MidiBackendHost* host) override;
    bool open(const QString& clientName) override;
    void close() override;
    bool isOpen() const override;
    std::vector<MidiEndpointInfo> endpoints(MidiDirection direction) override;
    MidiTransportPort createPort(MidiDirection direction, const QString& name, bool published) override;
    void disposePort(MidiTransportPort port) override;
    QString endpointKey(MidiTransportPort port) override;
    bool setProperty(MidiTransportPort publishedPort, MidiProperty property, const QString& value) override;
    bool connect(MidiTransportPort port, const QString& endpointKey) override;
    bool send(MidiTransportPort sendingPort, const MidiPacketList& packets) override;
    void waitForInput(int timeoutMs) override;
    void wake() override;
    void drainInput(const Deliver& deliver) override;

    // Events lost since the backend was made: incoming ones that found the input ring full, outgoing
    // ones refused by send() or dropped by the process callback. Each loss is also logged once.
    struct LostEvents {
        uint64_t incoming = 0;
        uint64_t outgoing = 0;
    };
    LostEvents lostEvents() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

#pragma once
// A MIDI system inside the process, for tests: devices are added, removed and renamed by the test,
// a source device sends, and a destination device records what reached it.
//
//   auto backend = std::make_unique<InProcessBackend>();
//   InProcessBackend* devices = backend.get();
//   MidiSystem::installBackend(std::move(backend));
//   auto keys = devices->addSource({"Keys", "Keys", "Maker", 1234});
//   devices->sendFromSource(keys, MidiPacketList::single({0xC0, 101}));   // to ports connected to "Keys"
//   auto peer = devices->addSource({"Peer"});
//   devices->connectDeviceToDestination(peer, "Velmara Virtual Input");
//   auto daw = devices->addDestination({"DAW"});
//   devices->connectSourceToDevice("Velmara Virtual Output", daw);
//   devices->received(daw);   // every packet that reached "DAW", in order
//
// Read procedures run on the MIDI system's receive thread as with JACK, so wait for their effects
// (testsupport::runEventLoopUntil). Notifications (added, removed, property changed) reach the
// clients' notification procedures on the main thread. All functions are thread-safe.
#include "platform/midisystem/MidiBackend.h"
#include <memory>

class InProcessBackend : public MidiBackend {
public:
    struct DeviceProperties {
        QString name;
        QString displayName {}; // empty: none
        QString model {};
        std::optional<int32_t> uniqueID {};
    };
    using DeviceId = int;

    InProcessBackend();
    ~InProcessBackend() override;

    // Test API.
    DeviceId addSource(const DeviceProperties& properties);
    DeviceId addDestination(const DeviceProperties& properties);
    void removeDevice(DeviceId device);
    void setDeviceProperties(DeviceId device, const DeviceProperties& properties); // a rename, ...
    void sendFromSource(DeviceId sourceDevice, const MidiPacketList& packets);
    // The source device's data also reaches the destination named `destinationName` (e.g. our
    // virtual input), whenever one of that name exists.
    void connectDeviceToDestination(DeviceId sourceDevice, const QString& destinationName);
    // The destination device also receives what is published on the source named `sourceName`.
    void connectSourceToDevice(const QString& sourceName, DeviceId destinationDevice);
    // A server that stops: no endpoints and not connected until it runs again.
    void setServerRunning(bool running);
    // Every packet's bytes that reached the destination device, in order.
    std::vector<std::vector<uint8_t>> received(DeviceId destinationDevice) const;
    void clearReceived(DeviceId destinationDevice);

    // MidiBackend.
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

private:
    struct State;
    std::unique_ptr<State> state_;
};

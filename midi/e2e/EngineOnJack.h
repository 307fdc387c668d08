#pragma once
// The engine on a real JACK server, opened as at start-up, beside independent JACK clients of the
// test's own: a workstation that listens to the virtual output and sends to the virtual input, and
// devices such as a foot controller.
#include "library/Prefs.h"
#include "midi/MainMidi.h"
#include "midi/tests/RecordingMidiController.h"
#include "platform/midisystem/JackBackend.h"
#include "tests/support/EventLoop.h"
#include "tests/support/JackServer.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>

class EngineOnJack : public ::testing::Test {
public:
    using Client = testsupport::JackTestClient;
    using Bytes = Client::Bytes;

protected:
    // A client of the test with one output port and one input port.
    struct Device {
        std::unique_ptr<Client> client;
        Client::PortId out = -1;
        Client::PortId in = -1;
        QString outName() const { return client->fullName(out); }
        QString inName() const { return client->fullName(in); }
    };

    void SetUp() override
    {
        serverName = testsupport::JackServer::sharedServerName();
        if (serverName.isEmpty())
            GTEST_SKIP() << "VELMARA_TEST_JACK_SERVER is not set";
        openEngine();
    }

    void TearDown() override
    {
        devices.clear();
        if (engine)
            engine->disconnectAllMidi();
        MidiController::setApplicationDelegate(nullptr);
        engine.reset();
    }

    // The backend on `serverName`, the settings, the recording controller and the engine, opened as
    // at start-up.
    void openEngine()
    {
        qputenv("JACK_DEFAULT_SERVER", serverName.toUtf8());
        MidiSystem::installBackend(std::make_unique<JackBackend>(MainMidi::clientName));
        MidiSystem::isConnected(); // waits for the client to open (with a server there)
        prefs = std::make_unique<Prefs>();
        prefs->setPrefsBackupDelay(0.2f);
        controller.setPrefs(prefs.get());
        MidiController::setApplicationDelegate(&controller);
        engine = std::make_unique<MainMidi>();
        controller.setEngine(engine.get());
        engine->createMidiPort();
    }

    static QString ownPort(const QString& shortName) { return MainMidi::clientName + QLatin1Char(':') + shortName; }
    static QString virtualInput() { return ownPort(MainMidi::virtualInputName); }
    static QString virtualOutput() { return ownPort(MainMidi::virtualOutputName); }

    Device& addDevice(const QString& clientName, const QString& outName = QStringLiteral("out"),
                      const QString& inName = QStringLiteral("in"))
    {
        Device device;
        device.client = std::make_unique<Client>(serverName, clientName);
        EXPECT_TRUE(device.client->isOpen()) << clientName.toStdString();
        device.out = device.client->addOutput(outName);
        device.in = device.client->addInput(inName);
        devices.push_back(std::move(device));
        return devices.back();
    }

    // A workstation connected both ways to the virtual endpoints, as the workstation itself does.
    Device& addWorkstation(const QString& clientName = QStringLiteral("daw"))
    {
        Device& daw = addDevice(clientName, QStringLiteral("daw-out"), QStringLiteral("daw-in"));
        EXPECT_TRUE(daw.client->connect(virtualOutput(), daw.inName()));
        EXPECT_TRUE(daw.client->connect(daw.outName(), virtualInput()));
        return daw;
    }

    // A foot controller: a device whose output "pedal" plays the input device.
    Device& addFootController(const QString& clientName = QStringLiteral("foot"))
    {
        return addDevice(clientName, QStringLiteral("pedal"), QStringLiteral("lamp"));
    }

    // The position of the source whose short name is `name`, once the engine sees it.
    std::optional<int32_t> sourcePosition(const QString& name)
    {
        std::optional<int32_t> position;
        testsupport::runEventLoopUntil([&] {
            for (std::size_t i = 0; i < MidiSystem::numberOfSources(); ++i)
                if (MidiSystem::stringProperty(MidiSystem::source(i), MidiProperty::name) == name)
                    position = static_cast<int32_t>(i);
            return position.has_value();
        });
        return position;
    }

    // As the preferences do when the user picks the device (by its port's short name): store its unique
    // ID, then connect.
    void chooseInputDevice(const QString& name, bool connect = true)
    {
        const std::optional<int32_t> position = sourcePosition(name);
        ASSERT_TRUE(position.has_value()) << name.toStdString();
        prefs->setPrefsSelectedMidiDevice(*position);
        engine->grabAndStoreMidiSourceAsUniqueID(*position);
        if (connect)
            engine->connectToMidiSourceWithUniqueID();
    }

    void chooseSpacebarDevice(const QString& name)
    {
        const std::optional<int32_t> position = sourcePosition(name);
        ASSERT_TRUE(position.has_value()) << name.toStdString();
        prefs->setSpacebarMidiTrigger(true);
        engine->grabAndStoreMidiSpacebarSourceAsUniqueID(*position);
        engine->connectToSpacebarMidiSourceWithUniqueID();
    }

    // The controller's reconnection after a device choice.
    void reconnect()
    {
        engine->disconnectAllMidi();
        engine->createMidiPort();
        if (!prefs->prefsCreateVirtualPort())
            engine->connectToMidiSourceWithUniqueID();
        if (prefs->spacebarMidiTrigger())
            engine->connectToSpacebarMidiSourceWithUniqueID();
    }

    bool waitForCall(const RecordedCall& call)
    {
        return testsupport::runEventLoopUntil([&] {
            const auto calls = controller.calls();
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        });
    }

    bool waitForReceived(Device& device, const Bytes& message)
    {
        return testsupport::runEventLoopUntil([&] {
            const auto received = device.client->received(device.in);
            return std::find(received.begin(), received.end(), message) != received.end();
        });
    }

    QString serverName;
    testsupport::TemporaryHome home;
    std::unique_ptr<Prefs> prefs;
    RecordingMidiController controller;
    std::unique_ptr<MainMidi> engine;
    std::deque<Device> devices; // stays where it is while more are added
};

inline RecordedCall checkMidiCall(long long status, long long number, long long value = 0)
{
    return {QStringLiteral("checkMidi"), status, number, value};
}

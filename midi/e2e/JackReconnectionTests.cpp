// What holds a show together when the JACK graph changes around the engine: reconnections, devices
// that go and come back, a server that stops and starts, devices with equal names, renames, and one
// device on both input ports. Every other program is an independent JACK client of the test's own.
#include "EngineOnJack.h"

#include "midi/MidiNotifications.h"
#include "platform/foundation/NotificationCenter.h"

#include <QElapsedTimer>

#include <iostream>
#include <mutex>

namespace {

using testsupport::runEventLoopFor;
using testsupport::runEventLoopUntil;

// The engine's immediate answer to a request with data byte 101: program change 0x68 (104). The
// 102 in the name is the number checkMidi records for that request, since a message from the input
// device is counted one higher there.
const EngineOnJack::Bytes backupSyncFor102 = {0xC0, 0x68};

// The warnings printed while it lives (any thread).
class WarningLog {
public:
    // Member initializers have run by now, so the lock and the list exist before the handler can
    // be called. A message that arrives before instance_ is set is dropped by record().
    WarningLog() { previous_ = qInstallMessageHandler(record); instance_ = this; }
    ~WarningLog()
    {
        // Puts back the handler found at construction. While the log lives that handler is not
        // called, so captured messages do not reach the test's normal output.
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    int countContaining(const QString& text) const
    {
        // Takes the same lock as record(), because a message may be appended from another thread
        // during the count. Each line counts once, however often it contains the text, and the
        // comparison is case-sensitive.
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const QString& line) { return line.contains(text); }));
    }

private:
    // Qt takes a plain function pointer here, so the handler is static and finds its log through
    // instance_. The message type is ignored: debug and information messages are kept as well as
    // warnings.
    static void record(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (WarningLog* log = instance_) {
            std::lock_guard lock(log->mutex_);
            log->lines_.append(message);
        }
    }
    // One pointer serves the whole program, so only one WarningLog may live at a time; a second
    // one would take over the messages of the first.
    static inline WarningLog* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList lines_;
};

class Reconnection : public EngineOnJack {};

// Choosing a device again and switching the virtual-port check box both dispose of the client and
// create it anew; what others connected to our ports stays, and our ports keep their names.
TEST_F(Reconnection, WorkstationStaysConnectedToTheVirtualPortsAndBackupSyncReachesItAfterwards)
{
    // These references are used after further devices have been added, so the fixture's container
    // must keep its elements in place as it grows.
    Device& daw = addWorkstation();
    Device& foot = addFootController();
    Device& patch = addDevice(QStringLiteral("patch"), QStringLiteral("cable"), QStringLiteral("cable-in"));
    chooseInputDevice(QStringLiteral("pedal"));
    ASSERT_TRUE(foot.client->waitUntilConnected(foot.outName(), ownPort("Input port#1")));
    ASSERT_TRUE(patch.client->connect(patch.outName(), ownPort("Input port#1"))); // a patchbay's own connection

    // Both ways of reconnecting run through the same checks, the second on the state that the
    // first left behind.
    const std::function<void()> reconnections[] = {
        [&] { reconnect(); },
        [&] { // the check box: connects the input device whichever its state
            engine->disconnectAllMidi();
            engine->createMidiPort();
            engine->connectToMidiSourceWithUniqueID();
        }};
    for (const auto& reconnectAsTheUserDoes : reconnections) {
        reconnectAsTheUserDoes();
        // The connections made by others are checked without waiting: they must stand as soon as
        // the reconnection returns. Only the engine's own connection to the foot controller,
        // further down, is given time.
        EXPECT_TRUE(daw.client->isConnected(virtualOutput(), daw.inName()));
        EXPECT_TRUE(daw.client->isConnected(daw.outName(), virtualInput()));
        EXPECT_TRUE(patch.client->isConnected(patch.outName(), ownPort("Input port#1")));
        ASSERT_TRUE(foot.client->waitUntilConnected(foot.outName(), ownPort("Input port#1")));
        // Compares the whole list, so a second connection left over from before the reconnection
        // would fail here.
        EXPECT_EQ(foot.client->connections(foot.outName()), QStringList{ownPort("Input port#1")});

        // Forgets what the previous round delivered; otherwise its messages would satisfy the
        // waits below at once.
        daw.client->clearArrivals(daw.in);
        controller.clear();
        foot.client->send(foot.out, {0xC0, 101});
        EXPECT_TRUE(waitForReceived(daw, backupSyncFor102));
        // A message to the virtual input keeps its number: 127 is recorded as 127. Through the
        // input port the number rises by one, so the patch's 20 below is recorded as 21, which
        // shows the path it took.
        daw.client->send(daw.out, {0xC1, 127});
        EXPECT_TRUE(waitForCall(checkMidiCall(0xC1, 127)));
        patch.client->send(patch.out, {0xC2, 20});
        EXPECT_TRUE(waitForCall(checkMidiCall(0xC2, 21))) << "the patchbay's connection delivers as the input device";
    }
}

TEST_F(Reconnection, DeviceThatComesBackIsConnectedAgainWithItsTagWithoutAnyUserAction)
{
    Device& daw = addWorkstation();
    Device& foot = addFootController();
    chooseInputDevice(QStringLiteral("pedal"));
    std::atomic<int> removedPosts{0};
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        MidiDeviceChangedNotification, [&](const Notification&) { ++removedPosts; });

    ASSERT_TRUE(foot.client->reRegister(foot.out, 300));
    EXPECT_TRUE(runEventLoopUntil([&] { return removedPosts > 0; })) << "the removed-device handling still runs";
    // The test has called nothing on the engine since the port went, so this connection can only
    // be the engine's own work.
    ASSERT_TRUE(foot.client->waitUntilConnected(foot.outName(), ownPort("Input port#1")));
    // The request goes out with status 0xC3, and the call is recorded with 0xC3 and 102, yet the
    // answer expected at the workstation still has status 0xC0.
    foot.client->send(foot.out, {0xC3, 101});
    EXPECT_TRUE(waitForReceived(daw, backupSyncFor102)) << "the input device's tag came back with it";
    EXPECT_TRUE(waitForCall(checkMidiCall(0xC3, 102)));
    NotificationCenter::defaultCenter().removeObserver(token);
}

// At start-up nothing is connected: a device that goes and comes back is not connected either.
TEST_F(Reconnection, DeviceThatWasNotConnectedWhenItWentStaysUnconnected)
{
    Device& daw = addWorkstation();
    Device& foot = addFootController();
    // With false the device is chosen as the stored one but not connected, which is the state it
    // must still be in after coming back.
    chooseInputDevice(QStringLiteral("pedal"), false);
    ASSERT_TRUE(foot.client->reRegister(foot.out, 100));
    // The source must be listed again before anything is sent. Otherwise the silence checked below
    // could merely mean that the port was not back yet.
    ASSERT_TRUE(sourcePosition(QStringLiteral("pedal")).has_value());
    foot.client->send(foot.out, {0xC0, 101});
    daw.client->send(daw.out, {0xC0, 5}); // a marker after it, through the virtual input
    ASSERT_TRUE(waitForCall(checkMidiCall(0xC0, 5)));
    runEventLoopFor(100); // a connected device's message would have come before the marker's
    // The full list must equal the marker alone. Had the foot controller been connected, its 101
    // would stand here as a call with 102.
    EXPECT_EQ(controller.calls(), std::vector<RecordedCall>{checkMidiCall(0xC0, 5)});
    EXPECT_TRUE(foot.client->connections(foot.outName()).isEmpty());
}

TEST_F(Reconnection, DevicesWithTheSameShortNameShowTheirClientsNamesAndPrettyNamesStay)
{
    // Three clients have an output called "out", so the short name alone cannot tell them apart
    // and the client's name is put in front: "foot: out". The port "pedal-out" has no namesake and
    // is expected bare.
    addDevice(QStringLiteral("foot"));
    addDevice(QStringLiteral("keys"));
    Device& piano = addDevice(QStringLiteral("piano"));
    // The pretty name is set on the output only, so the piano's input is still expected as "piano:
    // in" among the destinations.
    piano.client->setPrettyName(piano.out, QStringLiteral("Stage Piano"));
    Client only(serverName, QStringLiteral("solo"));
    only.addOutput(QStringLiteral("pedal-out"));

    // Each call builds the array anew from what is known at that moment, so the rebuild belongs
    // inside the polled condition; a single call could miss a port or pretty name that has just
    // been set.
    ASSERT_TRUE(runEventLoopUntil([&] {
        engine->populateNameCopyArray();
        return engine->mNameCopyArray().contains(QStringLiteral("Stage Piano"))
            && engine->mNameCopyArray().contains(QStringLiteral("pedal-out"));
    }));
    const QStringList sources = engine->mNameCopyArray();
    for (const char* name : {"foot: out", "keys: out", "Stage Piano", "pedal-out", "Velmara Virtual Output"})
        EXPECT_TRUE(sources.contains(QString::fromUtf8(name))) << name << " in " << sources.join(", ").toStdString();
    EXPECT_FALSE(sources.contains(QStringLiteral("out")));

    engine->populateNameCopyArrayForDestination();
    const QStringList destinations = engine->mNameCopyArrayForDest();
    for (const char* name : {"foot: in", "keys: in", "piano: in"})
        EXPECT_TRUE(destinations.contains(QString::fromUtf8(name))) << name << " in " << destinations.join(", ").toStdString();
}

TEST_F(Reconnection, RenamedDeviceKeepsItsPositionItsConnectionAndRaisesNoAlert)
{
    Device& daw = addWorkstation();
    Device& foot = addFootController();
    chooseInputDevice(QStringLiteral("pedal"));
    const int32_t uniqueID = prefs->prefsSelectedMidiDeviceUniqueID();
    std::atomic<int> removedPosts{0};
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        MidiDeviceChangedNotification, [&](const Notification&) { ++removedPosts; });

    ASSERT_TRUE(foot.client->rename(foot.out, QStringLiteral("stomp")));
    const std::optional<int32_t> renamed = sourcePosition(QStringLiteral("stomp"));
    ASSERT_TRUE(renamed.has_value());
    // The stored position must follow the new name while only the event loop runs; the test does
    // not rebuild the source list or choose the device again.
    EXPECT_TRUE(runEventLoopUntil([&] { return prefs->prefsSelectedMidiDevice() == *renamed; }));
    EXPECT_EQ(MidiSystem::integerProperty(MidiSystem::source(std::size_t(*renamed)), MidiProperty::uniqueID), uniqueID);
    // A rename must not be announced as a removal, or the stored selection would be handled as a
    // missing device.
    EXPECT_EQ(removedPosts, 0);

    // Reconnecting looks the device up once more. The unique ID is unchanged, so it must be found
    // under its new name without the alert for a missing device.
    reconnect();
    EXPECT_EQ(controller.countOf(QStringLiteral("changeAlert")), 0u);
    ASSERT_TRUE(foot.client->waitUntilConnected(foot.outName(), ownPort("Input port#1")));
    foot.client->send(foot.out, {0xC0, 101});
    EXPECT_TRUE(waitForReceived(daw, backupSyncFor102));
    NotificationCenter::defaultCenter().removeObserver(token);
}

// One foot controller for both jobs: each of its messages reaches both input ports.
TEST_F(Reconnection, DeviceOnBothPortsIsDecidedOnceForTheCommandsAndOnceForTheSpacebar)
{
    Device& daw = addWorkstation();
    Device& foot = addFootController();
    chooseInputDevice(QStringLiteral("pedal"));
    chooseSpacebarDevice(QStringLiteral("pedal"));
    // One connection to the command input and one to the spacebar input; the counts below rest on
    // both being there.
    ASSERT_EQ(foot.client->connections(foot.outName()).size(), 2);

    foot.client->send(foot.out, {0xC0, 126});
    foot.client->send(foot.out, {0x90, 71, 1});
    // The backup-sync request goes last, so its answer at the workstation shows that the two
    // messages before it have gone through the command input too.
    foot.client->send(foot.out, {0xC0, 101});
    ASSERT_TRUE(waitForReceived(daw, backupSyncFor102));
    ASSERT_TRUE(runEventLoopUntil([&] { return controller.countOf(QStringLiteral("checkMidiSpacebar")) >= 3; }));
    runEventLoopFor(200); // time for any second decision
    // Three messages on two ports make six decisions, three of each kind. The pause before this
    // gives any surplus decision time to appear, since the waits above end at the minimum.
    EXPECT_EQ(controller.countOf(QStringLiteral("checkMidi")), 3u);
    EXPECT_EQ(controller.countOf(QStringLiteral("checkMidiSpacebar")), 3u);
    const auto received = daw.client->received(daw.in);
    // The request arrives on both ports, but only the command input may answer it. A second 0x68
    // would mean that the spacebar input answers as well.
    EXPECT_EQ(std::count(received.begin(), received.end(), backupSyncFor102), 1);
}

TEST_F(Reconnection, RealTimeBytesInsideAMessageFromTheDeviceAreSkipped)
{
    Device& daw = addWorkstation();
    Device& foot = addFootController();
    chooseInputDevice(QStringLiteral("pedal"));
    // 0xF8 is MIDI timing clock, which may stand between a status byte and its data. Once it is
    // skipped, 0xC0 0x65 remains: data byte 101, recorded as 0x66 (102).
    foot.client->send(foot.out, {0xC0, 0xF8, 0x65});
    EXPECT_TRUE(waitForReceived(daw, backupSyncFor102));
    EXPECT_TRUE(waitForCall(checkMidiCall(0xC0, 0x66)));
}

// The pop-ups show the stored positions: each time the source list is built again they follow the
// stored unique IDs, whatever came and went before (a device that comes is announced to nobody).
TEST_F(Reconnection, StoredPositionsFollowTheUniqueIDsWhenTheSourceListIsBuiltAgain)
{
    using Positions = std::pair<std::optional<long long>, std::optional<long long>>;
    // Searches the present source list by name and gives the index of the first match, or nothing
    // if there is none. It is the independent measure for the positions that the engine stores.
    const auto positionNow = [](const QString& name) -> std::optional<long long> {
        for (std::size_t i = 0; i < MidiSystem::numberOfSources(); ++i)
            if (MidiSystem::stringProperty(MidiSystem::source(i), MidiProperty::name) == name)
                return static_cast<long long>(i);
        return std::nullopt;
    };
    const auto positionsAfterRebuild = [&] {
        // The rebuild has to come before the positions are read, because it is what brings them in
        // line with the stored unique IDs.
        engine->populateNameCopyArray();
        return Positions{prefs->prefsSelectedMidiDevice(), prefs->prefsSelectedSpacebarMidiDevice()};
    };
    const auto pedalTwice = [&] { return Positions{positionNow("pedal"), positionNow("pedal")}; };
    // Held by pointer so that the client can quit and return in mid-test. Its coming and going can
    // shift the pedal's index: if "keys" is listed before it, at 1 and 2 say, the pedal moves to 1
    // when the keyboard quits.
    auto keyboard = std::make_unique<Client>(serverName, QStringLiteral("AuxKbd"));
    keyboard->addOutput(QStringLiteral("keys"));
    addFootController();
    ASSERT_TRUE(runEventLoopUntil([&] { return positionNow("keys") && positionNow("pedal"); }));
    chooseInputDevice(QStringLiteral("pedal"));
    chooseSpacebarDevice(QStringLiteral("pedal"));
    prefs->setPrefsSelectedSpacebarMidiDevice(positionNow("pedal"));

    keyboard.reset(); // quits, and comes back
    ASSERT_TRUE(runEventLoopUntil([&] { return !positionNow("keys"); }));
    EXPECT_EQ(positionsAfterRebuild(), pedalTwice());
    keyboard = std::make_unique<Client>(serverName, QStringLiteral("AuxKbd"));
    keyboard->addOutput(QStringLiteral("keys"));
    ASSERT_TRUE(runEventLoopUntil([&] { return positionNow("keys").has_value(); }));
    EXPECT_EQ(positionsAfterRebuild(), pedalTwice());

    devices.clear(); // the foot controller has gone
    ASSERT_TRUE(runEventLoopUntil([&] { return !positionNow("pedal"); }));
    // Both positions must be empty once the device has gone; an old index would point at whichever
    // source has moved into its place.
    EXPECT_EQ(positionsAfterRebuild(), Positions());
}

// ---- a server of the test's own, stopped and started under the engine

class ServerComingAndGoing : public EngineOnJack {
protected:
    // Does not call the base SetUp: each test starts the server and opens the engine itself, in
    // the order it examines. Setting serverName directs the fixture's clients to this private
    // server.
    void SetUp() override
    {
        if (!testsupport::JackServer::installed())
            GTEST_SKIP() << "jackd is not installed";
        serverName = server.name();
    }

    testsupport::JackServer server{QStringLiteral("engine-loss")};
    // Constructed with the fixture, so it is listening before a test opens the engine and catches
    // messages from the first attempt to connect.
    WarningLog warnings;
};

TEST_F(ServerComingAndGoing, StoppedAndStartedAgainTheServerGetsBackPortsAndConnections)
{
    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    openEngine();
    addWorkstation();
    addFootController();
    chooseInputDevice(QStringLiteral("pedal"));
    ASSERT_TRUE(devices.back().client->waitUntilConnected(devices.back().outName(), ownPort("Input port#1")));

    ASSERT_TRUE(server.stop()) << server.lastError().toStdString(); // the programs' clients go with it
    // The event loop has to run until the engine has noticed the loss; before that the device list
    // could still show the old state.
    ASSERT_TRUE(runEventLoopUntil([] { return !MidiSystem::isConnected(); }));
    devices.clear();
    engine->populateNameCopyArray();
    EXPECT_EQ(engine->mNameCopyArray(), QStringList{QStringLiteral("No Device (no JACK server is running)")});
    runEventLoopFor(600); // several tries for a server meanwhile
    // Exactly one message, although the engine keeps trying: the loss is reported once and not
    // with each attempt.
    EXPECT_EQ(warnings.countContaining(QStringLiteral("JACK server")), 1);

    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The workstation returns with the same client and port names, and the test itself calls no
    // connect. The waits that follow are for the engine to restore both virtual-port connections
    // and the input device's.
    Device& daw = addDevice(QStringLiteral("daw"), QStringLiteral("daw-out"), QStringLiteral("daw-in")); // back again
    Device& foot = addFootController();
    ASSERT_TRUE(daw.client->waitUntilConnected(virtualOutput(), daw.inName()));
    ASSERT_TRUE(daw.client->waitUntilConnected(daw.outName(), virtualInput()));
    ASSERT_TRUE(foot.client->waitUntilConnected(foot.outName(), ownPort("Input port#1")));
    std::cout << "ports and connections back " << sinceStart.elapsed() << " ms after the server ran\n";
    // The count is cumulative: one message for the loss plus one for the return makes 2.
    EXPECT_EQ(warnings.countContaining(QStringLiteral("JACK server")), 2) << "and once that it is back";

    foot.client->send(foot.out, {0xC0, 101});
    EXPECT_TRUE(waitForReceived(daw, backupSyncFor102));
    daw.client->send(daw.out, {0xC0, 127});
    EXPECT_TRUE(waitForCall(checkMidiCall(0xC0, 127)));
    EXPECT_EQ(MidiSystem::findByUniqueID(MainMidi::virtualInputUniqueID) != 0, true);
}

// The frames from the foot controller's backup-sync request to the workstation's immediate answer, at
// best of a few requests: the answer can leave in the period after the request only while JACK runs
// the engine before the workstation.
std::optional<long long> quickestAnswer(EngineOnJack::Client& foot, int footOut, EngineOnJack::Client& daw, int dawIn)
{
    std::optional<long long> quickest;
    for (int request = 0; request < 4; ++request) {
        // Makes index 0 below the first answer to this request and not a leftover of an earlier
        // one.
        daw.clearArrivals(dawIn);
        foot.send(footOut, {0xC0, 101});
        // Waiting until the request has been sent also comes first because lastDeparture() is
        // dereferenced below and needs a departure to report.
        if (!foot.waitUntilSent() || !runEventLoopUntil([&] { return daw.arrivalCount(dawIn) > 0; }))
            return std::nullopt;
        const long long frames = static_cast<long long>(daw.arrival(dawIn, 0).frame) - foot.lastDeparture(footOut)->frame;
        // On the first round value_or(frames) compares the measurement with itself, so it becomes
        // the minimum; rounds of 512, 256 and 512 frames, say, would leave 256.
        quickest = std::min(quickest.value_or(frames), frames);
        // The pause must be longer than the delay in use. With the caller's 0.1 s the delayed
        // answer has arrived within 250 ms; a later one could be taken for the next request's
        // answer and make it look too quick.
        runEventLoopFor(250); // the delayed answers of this request have gone by
    }
    return quickest;
}

TEST_F(ServerComingAndGoing, BackupSyncAnswerLeavesAsSoonAfterTheServerCameBackAsBefore)
{
    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    openEngine();
    // Shortens the delay so that the delayed answers fit into the pause between the requests in
    // quickestAnswer().
    prefs->setPrefsBackupDelay(0.1f);
    addWorkstation();
    addFootController();
    chooseInputDevice(QStringLiteral("pedal"));
    // The indexes follow the order of adding: 0 is the workstation, 1 the foot controller.
    ASSERT_TRUE(devices[1].client->waitUntilConnected(devices[1].outName(), ownPort("Input port#1")));
    const std::optional<long long> before = quickestAnswer(*devices[1].client, devices[1].out, *devices[0].client, devices[0].in);
    ASSERT_TRUE(before.has_value());

    ASSERT_TRUE(server.stop()) << server.lastError().toStdString();
    ASSERT_TRUE(runEventLoopUntil([] { return !MidiSystem::isConnected(); }));
    devices.clear();
    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    Device& daw = addDevice(QStringLiteral("daw"), QStringLiteral("daw-out"), QStringLiteral("daw-in")); // back again
    Device& foot = addFootController();
    // JACK orders its clients by their connections, so all three must be back before measuring; an
    // incomplete graph could run the engine and the workstation in another order.
    ASSERT_TRUE(daw.client->waitUntilConnected(virtualOutput(), daw.inName()));
    ASSERT_TRUE(daw.client->waitUntilConnected(daw.outName(), virtualInput()));
    ASSERT_TRUE(foot.client->waitUntilConnected(foot.outName(), ownPort("Input port#1")));
    const std::optional<long long> after = quickestAnswer(*foot.client, foot.out, *daw.client, daw.in);
    ASSERT_TRUE(after.has_value());
    std::cout << "answer " << *before << " frames after the request before the restart, " << *after << " after\n";
    // Demands the same number of frames, not merely a similar one: an answer that leaves a period
    // later would reveal a changed running order.
    EXPECT_EQ(*after, *before);
}

TEST_F(ServerComingAndGoing, ServerThatStartsAfterTheEngineGetsItsVirtualPorts)
{
    // The engine opens while no server runs, so the virtual ports can only be created later,
    // without a further call from the test.
    openEngine();
    engine->populateNameCopyArrayForDestination();
    EXPECT_EQ(engine->mNameCopyArrayForDest(), QStringList{QStringLiteral("No Device (no JACK server is running)")});
    runEventLoopFor(600);
    EXPECT_EQ(warnings.countContaining(QStringLiteral("no JACK server")), 1);

    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    // A separate client looks for the ports, so they are seen as another program sees them; the
    // wait after it checks the engine's own view.
    Client probe(serverName, QStringLiteral("probe"));
    EXPECT_FALSE(probe.findPort(MainMidi::virtualInputName, JackPortIsInput).isEmpty());
    EXPECT_FALSE(probe.findPort(MainMidi::virtualOutputName, JackPortIsOutput).isEmpty());
    ASSERT_TRUE(runEventLoopUntil([] { return MidiSystem::findByUniqueID(MainMidi::virtualOutputUniqueID) != 0; }));

    Device& daw = addWorkstation();
    addFootController();
    chooseInputDevice(QStringLiteral("pedal"));
    devices.back().client->send(devices.back().out, {0xC0, 101});
    EXPECT_TRUE(waitForReceived(daw, backupSyncFor102));
}

} // namespace

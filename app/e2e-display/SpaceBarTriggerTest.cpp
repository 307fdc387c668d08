// The space-bar trigger: a note-on from the space-bar device presses and releases the space bar in a
// window of the test X display.
#include "FocusedWindow.h"

#include "app/AppDelegate.h"
#include "app/CommandNotifications.h"
#include "app/MainInterface.h"
#include "app/testsupport/AppHarness.h"
#include "library/Prefs.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/midisystem/InProcessBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>


namespace {

constexpr int32_t kPadsUniqueID = 4711;
// Channels count from 1 here, while the status byte holds them from 0.
constexpr int kSpaceBarChannel = 3;

TEST(SpaceBarTrigger, aNoteOnFromTheSpaceBarDevicePressesTheSpaceBarOnlyWhenItMatches)
{
    const QByteArray displayName = qgetenv("VELMARA_TEST_DISPLAY");
    if (displayName.isEmpty())
        GTEST_SKIP() << "VELMARA_TEST_DISPLAY names no X display";
    // The key poster opens its own connection to $DISPLAY; the application itself stays offscreen.
    qputenv("DISPLAY", displayName);
    // XInitThreads has to come before other Xlib calls, so it precedes both the application and
    // the window.
    FocusedWindow::initThreads();
    auto backend = std::make_unique<InProcessBackend>();
    // The raw pointer is taken before the move, because the test still sends from the backend
    // after handing over its ownership.
    InProcessBackend* devices = backend.get();
    MidiSystem::installBackend(std::move(backend));
    const InProcessBackend::DeviceId pads = devices->addSource({QStringLiteral("Pads"), {}, {}, kPadsUniqueID});

    AppHarness app;
    app.seedStore(app.threeSongs());
    app.start();
    Prefs& prefs = app.interface().prefs();
    prefs.setSpacebarMidiTrigger(true);
    prefs.setPrefsSelectedSpacebarMidiDeviceUniqueID(kPadsUniqueID);
    prefs.setPrefsSelectedSpacebarMidiChannel(kSpaceBarChannel);
    prefs.setPrefsCreateVirtualPort(true); // no input device to connect, so no alert
    app.controller().midiSpacebarTriggerDevicePopUpAction();

    FocusedWindow window(displayName);
    ASSERT_TRUE(window.isReady());

    struct Case {
        const char* name;
        uint8_t status;
        uint8_t note;
        uint8_t velocity;
        KeyCounts expected;
    };
    // Channel 3 gives 0x90 | 2 = 0x92; the case for another channel leaves out the subtraction and
    // gets 0x93, channel 4.
    const uint8_t onSpaceBarChannel = 0x90 | (kSpaceBarChannel - 1);
    // The note in the first case's name counts from 1, so note 72 is data byte 71. Each later case
    // changes one value of the first and expects no key at all.
    const Case cases[] = {
        {"note 72 with velocity 1 on the space-bar channel", onSpaceBarChannel, 71, 1, {1, 1, 0}},
        {"velocity 0", onSpaceBarChannel, 71, 0, {0, 0, 0}},
        {"another channel", uint8_t(0x90 | kSpaceBarChannel), 71, 1, {0, 0, 0}},
        {"another note", onSpaceBarChannel, 72, 1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> received {0};
        const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
            MidiReceivedNotification, [&](const Notification&) { ++received; });
        devices->sendFromSource(pads, MidiPacketList::single({c.status, c.note, c.velocity}));
        // Waiting for the notification proves that the message arrived, so a count of zero keys
        // means it was refused and not merely late.
        EXPECT_TRUE(testsupport::runEventLoopUntil([&] { return received.load() == 1; }));
        // The comparison covers all three counts, so a second press or a different key fails the
        // case too.
        EXPECT_EQ(window.collectKeys(c.expected), c.expected);
        // The observer refers to `received`, which ends with this iteration, so it must be removed
        // before then.
        NotificationCenter::defaultCenter().removeObserver(token);
    }
}

} // namespace

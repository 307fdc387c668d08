// The two device alerts with their once-only flag, and the two MIDI reconnect operations.
#include "InProcessApp.h"

#include "app/CommandNotifications.h"
#include "library/Prefs.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/EventLoop.h"

namespace {

using testsupport::runEventLoopFor;
using testsupport::runEventLoopUntil;

const QString kChangeTitle = QStringLiteral("Midi Alert");
const QString kInitialTitle = QStringLiteral("Midi Settings");

// Fixture on an app with three songs. The responder answers and records each modal the controller
// opens, so the tests call the controller directly and then compare the recorded titles with the
// once-only flag, `midiDeviceAlert()`.
class DeviceAlerts : public InProcessApp {
protected:
    void SetUp() override { startWith(app.threeSongs()); }

    QStringList shownTitles() const
    {
        QStringList titles;
        for (const ShownModal& shown : responder.shown())
            titles << shown.messageText;
        return titles;
    }

    // Whether a program change from the device reaches the controller.
    bool reaches(InProcessBackend::DeviceId device)
    {
        // The counter is set up before the message goes out, so a delivery during
        // `sendFromSource()` counts too.
        NotificationCounter received(MidiReceivedNotification);
        // 0xC0 is the MIDI status byte for a program change on the first channel, and 5 is its
        // single data byte.
        devices->sendFromSource(device, MidiPacketList::single({0xC0, 5}));
        // False means that nothing had arrived when the wait gave up, so a device expected to be
        // silent uses up the whole limit.
        return runEventLoopUntil([&] { return received.count() > 0; }, 500);
    }

    Prefs& prefs() { return app.interface().prefs(); }

    ScriptedModalResponder responder;
};

TEST_F(DeviceAlerts, eitherAlertIsShownOnceUntilTheUserChoosesADeviceAgain)
{
    controller().controllerMidiDeviceInitialSetAlert();
    EXPECT_TRUE(controller().midiDeviceAlert());
    // The first call set the flag. This repeat and the change alert after it must both add
    // nothing, because the two alerts share one flag.
    controller().controllerMidiDeviceInitialSetAlert();
    controller().controllerMidiDeviceChangeAlert();
    EXPECT_EQ(shownTitles(), QStringList {kInitialTitle});
    EXPECT_EQ(responder.shown().first().informativeText, QStringLiteral("Please set your Midi Preferences"));

    // The space-bar device's reconnection keeps the alerts held back.
    controller().midiSpacebarTriggerDevicePopUpAction();
    EXPECT_TRUE(controller().midiDeviceAlert());
    controller().controllerMidiDeviceChangeAlert();
    EXPECT_EQ(shownTitles(), QStringList {kInitialTitle});

    // Choosing the input device: its connection finds no device (held back), then the alerts are allowed.
    controller().midiDevicePopUpAction();
    EXPECT_FALSE(controller().midiDeviceAlert());
    EXPECT_EQ(shownTitles(), QStringList {kInitialTitle});
    // The same call was held back twice above. It now adds the second title, which shows that the
    // cleared flag is what decides.
    controller().controllerMidiDeviceChangeAlert();
    EXPECT_EQ(shownTitles(), (QStringList {kInitialTitle, kChangeTitle}));
}

TEST_F(DeviceAlerts, theChangeAlertNamesTheStoredInputDevice)
{
    struct Case {
        const char* name;
        int32_t storedID;
        QString shownName;
    };
    // The alert is expected to show the second name, "Stage Keys", and not "Keys". 99 is the
    // unique ID that the first case stores in the preferences.
    devices->addSource({QStringLiteral("Keys"), QStringLiteral("Stage Keys"), {}, 99});
    for (const Case& c : {Case {"a known device", 99, QStringLiteral("Stage Keys")},
             Case {"an unknown unique ID", 12345, QStringLiteral("Selected Device")}}) {
        SCOPED_TRACE(c.name);
        // Without this reset the alert of the first case would hold back that of the second, and
        // `last()` would still be the text about "Stage Keys".
        controller().setMidiDeviceAlert(false);
        prefs().setPrefsSelectedMidiDeviceUniqueID(c.storedID);
        controller().controllerMidiDeviceChangeAlert();
        EXPECT_EQ(responder.shown().last().messageText, kChangeTitle);
        EXPECT_EQ(responder.shown().last().informativeText,
            QStringLiteral("The Selected Midi Device:\n'") + c.shownName + QStringLiteral("'\nhas been removed"));
    }
}

TEST_F(DeviceAlerts, aMissingInputDeviceIsReportedWhileChoosingItAndAlertsStayAllowed)
{
    // No source has this ID, so the connection made while choosing fails. The flag is still clear
    // here, so the change alert appears, unlike in the first test, where an earlier alert held it
    // back.
    prefs().setPrefsSelectedMidiDeviceUniqueID(12345);
    controller().midiDevicePopUpAction();
    EXPECT_EQ(shownTitles(), QStringList {kChangeTitle});
    EXPECT_FALSE(controller().midiDeviceAlert());
}

TEST_F(DeviceAlerts, reconnectingConnectsTheChosenDevicesAsTheOptionsSay)
{
    const auto keys = devices->addSource({QStringLiteral("Keys"), {}, {}, 99});
    const auto pads = devices->addSource({QStringLiteral("Pads"), {}, {}, 77});
    prefs().setPrefsSelectedMidiDeviceUniqueID(99);
    prefs().setPrefsSelectedSpacebarMidiDeviceUniqueID(77);
    struct Case {
        const char* name;
        bool virtualPort;
        bool spaceBarTrigger;
        bool keysReach;
        bool padsReach;
    };
    // The cases run on the same app, one after the other, so each must also undo the last: keys
    // connected by the first case must be silent in the second, where the virtual port takes the
    // input device's place.
    for (const Case& c : {Case {"input device, no space bar", false, false, true, false},
             Case {"virtual port on, space bar on", true, true, false, true},
             Case {"both", false, true, true, true}}) {
        SCOPED_TRACE(c.name);
        prefs().setPrefsCreateVirtualPort(c.virtualPort);
        prefs().setSpacebarMidiTrigger(c.spaceBarTrigger);
        // Setting the flag first makes the check after the action meaningful: it can pass only if
        // the action cleared it.
        controller().setMidiDeviceAlert(true);
        // This one action must reconnect both devices, as the pads are expected to follow the
        // space bar option without a call of their own.
        controller().midiDevicePopUpAction();
        EXPECT_FALSE(controller().midiDeviceAlert());
        EXPECT_EQ(reaches(keys), c.keysReach);
        EXPECT_EQ(reaches(pads), c.padsReach);
    }
    EXPECT_TRUE(responder.shown().isEmpty());
}

} // namespace

// The preferences window: panes, fillers, actions and what each writes to the settings file.
#include "PreferencesFixture.h"

#include <QAbstractSlider>
#include <QAction>

#include <functional>

namespace {

using PreferencesWindow = PreferencesFixture;

// The expected entries "1" to "16": position 0 holds channel 1, so a title is its position plus
// one.
QStringList channelTitles()
{
    QStringList titles;
    for (int k = 1; k <= 16; ++k)
        titles.append(QString::number(k));
    return titles;
}

// Showing the window a second time registers the panes again, so the labels are compared twice: a
// toolbar that was not emptied first would list four.
TEST_F(PreferencesWindow, ShowingRegistersMidiThenDawAndShowsMidiFirstEachTime)
{
    MyPrefsWindowController& preferences = openWindow();
    EXPECT_EQ(preferences.labels(), (QStringList{"Midi", "DAW"}));
    EXPECT_EQ(preferences.currentView(), preferences.logicPrefsView());
    EXPECT_EQ(preferences.sharedPrefs(), prefs.get());
    EXPECT_EQ(preferences.sharedMainMidi(), engine.get());
    EXPECT_FALSE(preferences.toolbarItem("Midi")->icon().isNull());
    EXPECT_FALSE(preferences.toolbarItem("DAW")->icon().isNull());

    // Leaves the Midi pane first; otherwise the last check would pass even if showing the window
    // did not switch panes.
    preferences.toolbarItem("DAW")->trigger();
    EXPECT_EQ(preferences.currentView(), preferences.generalPrefsView());
    preferences.showWindow();
    EXPECT_EQ(preferences.labels(), (QStringList{"Midi", "DAW"}));
    EXPECT_EQ(preferences.currentView(), preferences.logicPrefsView());
}

// Only the text is rounded. For 3.14159 the label reads "3.1" while the slider must still give
// back the full value, not one moved to its 0.01 steps.
TEST_F(PreferencesWindow, StoredDawDelayShowsWithTwoSignificantDigits)
{
    const struct {
        float delay;
        const char* text;
    } cases[] = {{1.2f, "1.2"}, {10.0f, "10"}, {0.25f, "0.25"}, {3.14159f, "3.1"}};
    // The window is opened anew for each case because the stored delay is read when the toolbar is
    // set up, not when the setting changes.
    for (const auto& c : cases) {
        prefs->setPrefsSelectedDAWDelay(c.delay);
        MyPrefsWindowController& preferences = openWindow();
        EXPECT_EQ(preferences.dawDelay()->stringValue(), c.text) << c.text;
        EXPECT_FLOAT_EQ(preferences.prefsDawDelaySlider()->floatValue(), c.delay) << c.text;
    }
}

// Both sliders go through the same steps with member pointers to their own text and setting. A
// slider wired to the other's action would leave its own text and setting unchanged and fail here.
TEST_F(PreferencesWindow, MovingASliderStoresItsValueShowsItsOwnTextAndSaves)
{
    using SliderOf = Slider* (MyPrefsWindowController::*)() const;
    using TextOf = TextField* (MyPrefsWindowController::*)() const;
    using Setting = float (Prefs::*)() const;
    const struct {
        SliderOf slider;
        TextOf text;
        Setting setting;
        const char* name;
    } cases[] = {
        {&MyPrefsWindowController::prefsDawDelaySlider, &MyPrefsWindowController::dawDelay,
            &Prefs::prefsSelectedDAWDelay, "daw delay"},
        {&MyPrefsWindowController::prefsBackupDelaySlider, &MyPrefsWindowController::backupSyncDelay,
            &Prefs::prefsBackupDelay, "backup delay"},
    };
    MyPrefsWindowController& preferences = openWindow();
    for (const auto& c : cases) {
        Slider* slider = (preferences.*c.slider)();
        // Setting 1.2 and then adding a single step gives 1.21 on both sliders, as 10/1000 and
        // 5/500 are both 0.01. The step stands for a user's move and has to run the action.
        slider->setDoubleValue(1.2);
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ((preferences.*c.text)()->stringValue(), "1.21") << c.name;
        EXPECT_FLOAT_EQ(((*prefs).*c.setting)(), 1.21f) << c.name;
        // Compares the settings file as well as the shared object, which proves that the action
        // saved at once.
        EXPECT_FLOAT_EQ(((*settingsFile()).*c.setting)(), 1.21f) << c.name;
    }
}

// Entry "16" is at position 15 and must be stored as 16, entry "3" at position 2 as 3. Storing the
// bare position would give 15 and 2.
TEST_F(PreferencesWindow, ChannelEntryStoresPositionPlusOneAndSaves)
{
    using PopUpOf = PopUpButton* (MyPrefsWindowController::*)() const;
    using Setting = std::optional<long long> (Prefs::*)() const;
    const struct {
        PopUpOf popUp;
        Setting setting;
    } cases[] = {
        {&MyPrefsWindowController::prefsMidiChannelPopUp, &Prefs::prefsSelectedMidiChannel},
        {&MyPrefsWindowController::prefsSpacebarMidiTriggerChannelPopup, &Prefs::prefsSelectedSpacebarMidiChannel},
    };
    MyPrefsWindowController& preferences = openWindow();
    for (const auto& c : cases) {
        PopUpButton* popUp = (preferences.*c.popUp)();
        EXPECT_EQ(popUp->titleOfSelectedItem(), "1"); // stored channel 1 by default
        choose(popUp, indexOfTitle(popUp, "16"));
        EXPECT_EQ(((*prefs).*c.setting)(), 16);
        EXPECT_EQ(((*settingsFile()).*c.setting)(), 16);
        choose(popUp, indexOfTitle(popUp, "3"));
        EXPECT_EQ(((*settingsFile()).*c.setting)(), 3);
    }
}

// The two stored channels differ, so a pop-up that read the other's setting would select the wrong
// entry.
TEST_F(PreferencesWindow, ChannelPopUpsHoldSixteenChannelsAfterFillingTwiceAndSelectTheStoredOnes)
{
    prefs->setPrefsSelectedMidiChannel(5);
    prefs->setPrefsSelectedSpacebarMidiChannel(16);
    MyPrefsWindowController& preferences = openWindow();
    // Opening the window has already filled the pop-ups once. This second filling must replace the
    // entries, or there would be 32.
    preferences.populateMidiChannelPopup();
    EXPECT_EQ(preferences.prefsMidiChannelPopUp()->itemTitles(), channelTitles());
    EXPECT_EQ(preferences.prefsSpacebarMidiTriggerChannelPopup()->itemTitles(), channelTitles());
    EXPECT_EQ(preferences.prefsMidiChannelPopUp()->titleOfSelectedItem(), "5");
    EXPECT_EQ(preferences.prefsSpacebarMidiTriggerChannelPopup()->titleOfSelectedItem(), "16");
}

// A list without devices still gets one placeholder entry, so position 0 can be selected instead
// of nothing.
TEST_F(PreferencesWindow, NoSourceAndNoDestinationShowOnlyNoDevice)
{
    createEngine(false); // closed: not even the own virtual endpoints exist
    MyPrefsWindowController& preferences = openWindow();
    for (PopUpButton* popUp : {preferences.prefsMidiPortPopUp(), preferences.prefsSpacebarMidiTriggerPortPopup(),
             preferences.prefsMidiOutPortPopUp()}) {
        EXPECT_EQ(popUp->itemTitles(), QStringList{"No Device"});
        EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    }
    // No output destination was ever chosen: the engine asks for the initial-set alert.
    EXPECT_EQ(controller.countOf("initialSetAlert"), 1u);
}

// Without a MIDI server the lists say so instead of a bare "No Device".
TEST_F(PreferencesWindow, WithoutAServerTheDeviceListsSaySo)
{
    // A source exists before the server stops, so the message must depend on the server's state
    // and not on an empty device list.
    devices->addSource({"Keys", "Keys", "", 11});
    devices->setServerRunning(false);
    MyPrefsWindowController& preferences = openWindow();
    for (PopUpButton* popUp : {preferences.prefsMidiPortPopUp(), preferences.prefsSpacebarMidiTriggerPortPopup(),
             preferences.prefsMidiOutPortPopUp()})
        EXPECT_EQ(popUp->itemTitles(), QStringList{"No Device (no JACK server is running)"});

    // Opening the window again must read the lists afresh. The reference taken earlier is used
    // afterwards, so the test relies on openWindow keeping the same controller.
    devices->setServerRunning(true);
    openWindow();
    EXPECT_EQ(preferences.prefsMidiPortPopUp()->itemTitles().first(), "Keys");
    EXPECT_EQ(preferences.prefsMidiOutPortPopUp()->itemTitles(), QStringList{"No Device"});
}

// The placeholder belongs to the pop-up alone: the destination array stays empty while the pop-up
// shows one entry. For the sources, the array and both pop-ups must agree entry by entry, because
// a chosen position is stored for later use.
TEST_F(PreferencesWindow, OwnVirtualInputAloneShowsNoOutputDevice)
{
    devices->addSource({"Keys", "Keys", "", 11});
    MyPrefsWindowController& preferences = openWindow();
    EXPECT_EQ(preferences.prefsMidiOutPortPopUp()->itemTitles(), QStringList{"No Device"});
    EXPECT_TRUE(preferences.prefsWindowDestinationArray().isEmpty());
    EXPECT_TRUE(preferences.prefsWindowSourcesArray().contains("Keys"));
    EXPECT_EQ(preferences.prefsMidiPortPopUp()->itemTitles(), preferences.prefsWindowSourcesArray());
    EXPECT_EQ(preferences.prefsSpacebarMidiTriggerPortPopup()->itemTitles(), preferences.prefsWindowSourcesArray());
}

TEST_F(PreferencesWindow, OutputPopUpShowsOnlyListedNamesWhenAnotherVirtualInputHasOurName)
{
    // A second copy of the application: its virtual input is counted as a device but never listed.
    devices->addDestination({MainMidi::virtualInputName, MainMidi::virtualInputName, "", 77});
    MyPrefsWindowController& preferences = openWindow();
    EXPECT_EQ(preferences.prefsMidiOutPortPopUp()->itemTitles(), QStringList{"No Device"});
    EXPECT_EQ(preferences.prefsMidiOutPortPopUp()->indexOfSelectedItem(), 0);

    devices->addDestination({"C", "C", "", 3});
    // Position 1 lies past the only listed entry, "C", so the selection must fall back to 0. A
    // check against the number of devices, which includes the unlisted input, could let it
    // through.
    prefs->setPrefsSelectedMidiOutDevice(1);
    preferences.showWindow();
    EXPECT_EQ(preferences.prefsMidiOutPortPopUp()->itemTitles(), QStringList{"C"});
    EXPECT_EQ(preferences.prefsMidiOutPortPopUp()->indexOfSelectedItem(), 0);
}

TEST_F(PreferencesWindow, ControlsTheWindowNeverFillsStartFromTheSettings)
{
    prefs->setPrefsCreateVirtualPort(true);
    prefs->setSpacebarMidiTrigger(false);
    prefs->setPrefsSelectedDAW(2);
    prefs->setPrefsBackupDelay(2.5f);
    MyPrefsWindowController& preferences = openWindow();
    EXPECT_EQ(preferences.prefsCreateVirtualPortCheckbox()->state(), ControlState::On);
    EXPECT_EQ(preferences.prefsSpacebarMidiTriggerCheckBox()->state(), ControlState::Off);
    EXPECT_FALSE(preferences.prefsSpacebarMidiTriggerPortPopup()->isEnabled());
    EXPECT_FALSE(preferences.prefsSpacebarMidiTriggerChannelPopup()->isEnabled());
    EXPECT_FALSE(preferences.prefsSpacebarMidiTriggerNote()->isEnabled());
    EXPECT_EQ(preferences.prefsDAWPopUp()->indexOfSelectedItem(), 2);
    EXPECT_FLOAT_EQ(preferences.prefsBackupDelaySlider()->floatValue(), 2.5f);
    EXPECT_EQ(preferences.backupSyncDelay()->stringValue(), "2.5");
}

// One table drives the three device pop-ups through the same stored positions. The test stores no
// unique IDs, so the position alone decides the selection.
TEST_F(PreferencesWindow, StoredPositionsSelectTheirEntryOrTheFirstWhenBeyondTheCount)
{
    using PopUpOf = PopUpButton* (MyPrefsWindowController::*)() const;
    using Store = void (Prefs::*)(std::optional<long long>);
    const struct {
        PopUpOf popUp;
        Store store;
        const char* name;
    } popUps[] = {
        {&MyPrefsWindowController::prefsMidiPortPopUp, &Prefs::setPrefsSelectedMidiDevice, "input"},
        {&MyPrefsWindowController::prefsSpacebarMidiTriggerPortPopup, &Prefs::setPrefsSelectedSpacebarMidiDevice, "space bar"},
        {&MyPrefsWindowController::prefsMidiOutPortPopUp, &Prefs::setPrefsSelectedMidiOutDevice, "output"},
    };
    // Two sources besides the own virtual output, two destinations besides the own virtual input.
    devices->addSource({"A", "A", "", 1});
    devices->addSource({"B", "B", "", 2});
    devices->addDestination({"C", "C", "", 3});
    devices->addDestination({"D", "D", "", 4});
    for (const auto& p : popUps) {
        // The count is read from the pop-up because the source lists also hold the application's
        // own virtual output. At least two entries are needed, or the last position would be 0 and
        // look the same as the fallback.
        const int count = (openWindow().*p.popUp)()->numberOfItems();
        ASSERT_GE(count, 2) << p.name;
        // For the outputs "C" and "D" the count is 2: stored 1 selects 1, while 2, 99 and no value
        // each select 0.
        const struct {
            std::optional<long long> stored;
            int selected;
        } positions[] = {{count - 1, count - 1}, {count, 0}, {99, 0}, {std::nullopt, 0}};
        for (const auto& position : positions) {
            ((*prefs).*p.store)(position.stored);
            MyPrefsWindowController& preferences = openWindow();
            EXPECT_EQ((preferences.*p.popUp)()->indexOfSelectedItem(), position.selected)
                << p.name << " " << position.stored.value_or(-1);
        }
        ((*prefs).*p.store)(0);
    }
}

// Positions stored while the devices were listed in another order (before a restart, or before a device
// came): the pop-ups show the devices that the stored unique IDs name.
TEST_F(PreferencesWindow, DevicePopUpsShowTheStoredDevicesWhereverTheyAreListedNow)
{
    // IDs and positions disagree on purpose. With A listed before B among three sources, position
    // 0 cannot be B and position 2 cannot be A, so the expected titles appear only if the unique
    // ID wins over the position.
    devices->addSource({"A", "A", "", 1});
    devices->addSource({"B", "B", "", 2});
    prefs->setPrefsSelectedMidiDeviceUniqueID(2);
    prefs->setPrefsSelectedSpacebarMidiDeviceUniqueID(1);
    prefs->setPrefsSelectedMidiDevice(0);
    prefs->setPrefsSelectedSpacebarMidiDevice(2);
    MyPrefsWindowController& preferences = openWindow();
    EXPECT_EQ(preferences.prefsMidiPortPopUp()->titleOfSelectedItem(), "B");
    EXPECT_EQ(preferences.prefsSpacebarMidiTriggerPortPopup()->titleOfSelectedItem(), "A");
}

TEST_F(PreferencesWindow, ChoosingTheInputDeviceStoresPositionAndUniqueIDAndReconnects)
{
    devices->addSource({"Keys", "Keys", "", 1234});
    MyPrefsWindowController& preferences = openWindow();
    // The position is looked up by title, as the application's own virtual output shares the list.
    // The assertion ends the test before a negative index could be chosen.
    const int keys = indexOfTitle(preferences.prefsMidiPortPopUp(), "Keys");
    ASSERT_GE(keys, 0);
    // Drops what opening the window may have recorded, so the comparison below means exactly one
    // call caused by the choice.
    delegate.calls.clear();
    choose(preferences.prefsMidiPortPopUp(), keys);
    EXPECT_EQ(prefs->prefsSelectedMidiDevice(), keys);
    EXPECT_EQ(prefs->prefsSelectedMidiDeviceUniqueID(), 1234);
    EXPECT_EQ(settingsFile()->prefsSelectedMidiDevice(), keys);
    EXPECT_EQ(settingsFile()->prefsSelectedMidiDeviceUniqueID(), 1234);
    EXPECT_EQ(delegate.calls, std::vector<QString>{"midiDevicePopUpAction"});
}

// Mirrors the input device's test, but the delegate must get the space-bar call and not the one
// for the input device; the exact comparison of the recorded calls would show either mistake.
TEST_F(PreferencesWindow, ChoosingTheSpacebarDeviceStoresPositionAndUniqueIDAndReconnectsTheSpacebar)
{
    devices->addSource({"Pad", "Pad", "", 4321});
    MyPrefsWindowController& preferences = openWindow();
    const int pad = indexOfTitle(preferences.prefsSpacebarMidiTriggerPortPopup(), "Pad");
    ASSERT_GE(pad, 0);
    delegate.calls.clear();
    choose(preferences.prefsSpacebarMidiTriggerPortPopup(), pad);
    EXPECT_EQ(prefs->prefsSelectedSpacebarMidiDevice(), pad);
    EXPECT_EQ(settingsFile()->prefsSelectedSpacebarMidiDevice(), pad);
    EXPECT_EQ(settingsFile()->prefsSelectedSpacebarMidiDeviceUniqueID(), 4321);
    EXPECT_EQ(delegate.calls, std::vector<QString>{"midiSpacebarTriggerDevicePopUpAction"});
}

// Two destinations are needed so that the chosen position, 1, differs from the 0 still in the
// file. The delegate is told at once, although nothing has been saved yet.
TEST_F(PreferencesWindow, ChosenOutputDeviceReachesTheFileOnlyWithTheNextSave)
{
    devices->addDestination({"C", "C", "", 3});
    devices->addDestination({"D", "D", "", 4});
    MyPrefsWindowController& preferences = openWindow();
    delegate.calls.clear();
    choose(preferences.prefsMidiOutPortPopUp(), 1);
    EXPECT_EQ(prefs->prefsSelectedMidiOutDevice(), 1);
    EXPECT_EQ(prefs->prefsSelectedMidiDeviceDestinationUniqueID(), 0); // stored as a position only
    EXPECT_EQ(settingsFile()->prefsSelectedMidiOutDevice(), 0);
    EXPECT_EQ(delegate.calls, std::vector<QString>{"midiDevicePopUpAction"});

    // A channel choice saves the whole settings, which carries the waiting output position into
    // the file too.
    choose(preferences.prefsMidiChannelPopUp(), 1);
    EXPECT_EQ(settingsFile()->prefsSelectedMidiOutDevice(), 1);
}

TEST_F(PreferencesWindow, ChoosingTheWorkstationStoresItsPositionAndSaves)
{
    MyPrefsWindowController& preferences = openWindow();
    ASSERT_EQ(preferences.prefsDAWPopUp()->numberOfItems(), 3);
    // Starts with 2 because the first workstation is already selected when nothing is stored;
    // going down to 0 makes each choice a real change.
    for (int position : {2, 1, 0}) {
        choose(preferences.prefsDAWPopUp(), position);
        EXPECT_EQ(prefs->prefsSelectedDAW(), position);
        EXPECT_EQ(settingsFile()->prefsSelectedDAW(), position);
    }
    // The workstation has no part in the MIDI connections, so choosing one must not ask the
    // delegate to rebuild them.
    EXPECT_TRUE(delegate.calls.empty());
}

// Starts each test with an open window and two sources, "Keys" stored as the input device and
// "Pad" as the space-bar device. The helpers send a message from a source and judge by the
// recorded calls whether the engine received it.
class PreferencesWithDevices : public PreferencesFixture {
protected:
    // The base set-up comes first because it provides the objects used here. The unique IDs are
    // stored before the window opens, so its pop-ups already find both devices, and the recorded
    // calls are cleared last so that tests see only their own.
    void SetUp() override
    {
        PreferencesFixture::SetUp();
        createEngine();
        keys = devices->addSource({"Keys", "Keys", "", 1234});
        pad = devices->addSource({"Pad", "Pad", "", 4321});
        prefs->setPrefsSelectedMidiDeviceUniqueID(1234);
        prefs->setPrefsSelectedSpacebarMidiDeviceUniqueID(4321);
        openWindow();
        delegate.calls.clear();
    }

    // Whether a message from `device` reaches the engine's read procedure as `call` within the deadline.
    bool reaches(InProcessBackend::DeviceId device, const QString& call)
    {
        // Without clearing, a call left from an earlier message would satisfy the wait at once.
        controller.clear();
        devices->sendFromSource(device, MidiPacketList::single({0xC0, 10}));
        return waitForCalls(call, 1);
    }

    // Whether a message from `device` reaches no input port: only the marker sent after it, through the
    // virtual input, is decided on.
    bool staysAway(InProcessBackend::DeviceId device)
    {
        // That nothing arrives cannot be waited for directly. The marker is sent second, so once
        // it has arrived the device's message has had its chance, and the further 100 ms of event
        // loop let a late one in.
        controller.clear();
        const auto marker = devices->addSource({"Marker", "Marker"});
        devices->connectDeviceToDestination(marker, MainMidi::virtualInputName);
        devices->sendFromSource(device, MidiPacketList::single({0xC0, 10}));
        devices->sendFromSource(marker, MidiPacketList::single({0xC0, 11}));
        // The result is kept rather than asserted, so the marker is removed even when it did not
        // arrive and cannot disturb a later check in the same test.
        const bool markerArrived = waitForCalls("checkMidi", 1);
        testsupport::runEventLoopFor(100);
        devices->removeDevice(marker);
        const std::vector<RecordedCall> calls = controller.calls();
        // Exactly one call may remain, the marker's own. A message let through from the device
        // would add a second.
        return markerArrived && calls.size() == 1 && calls.front().name == "checkMidi";
    }

    // Handles for sending through the backend; the settings hold the unique IDs 1234 and 4321
    // instead.
    InProcessBackend::DeviceId keys = 0;
    InProcessBackend::DeviceId pad = 0;
};

TEST_F(PreferencesWithDevices, VirtualPortOptionRecreatesThePortsAndConnectsTheInputDeviceEitherWay)
{
    MyPrefsWindowController& preferences = *window;
    // Shows that "Keys" is not connected beforehand, so its messages arriving later can only come
    // from the clicks.
    ASSERT_TRUE(staysAway(keys)); // nothing connected since start-up
    // Disabled by hand, so that finding the controls enabled after the click proves that the
    // action does it.
    preferences.prefsMidiPortPopUp()->setEnabled(false);
    preferences.midiReceivePortLabel()->setEnabled(false);
    for (const bool on : {true, false}) {
        // A different client after the click shows that the ports were made anew rather than kept.
        const MidiClientRef before = engine->client();
        preferences.prefsCreateVirtualPortCheckbox()->click();
        EXPECT_EQ(prefs->prefsCreateVirtualPort(), on);
        EXPECT_EQ(settingsFile()->prefsCreateVirtualPort(), on);
        EXPECT_NE(engine->client(), before);
        EXPECT_TRUE(preferences.prefsMidiPortPopUp()->isEnabled());
        EXPECT_TRUE(preferences.midiReceivePortLabel()->isEnabled());
        EXPECT_TRUE(reaches(keys, "checkMidi")) << on;
    }
    // The controller handles this option with the engine itself, so the delegate gets no call.
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(PreferencesWithDevices, SpacebarCheckBoxConnectsAndDisconnectsTheDeviceAndEnablesItsControls)
{
    MyPrefsWindowController& preferences = *window;
    QWidget* controls[] = {preferences.prefsSpacebarMidiTriggerPortPopup(),
        preferences.prefsSpacebarMidiTriggerChannelPopup(), preferences.prefsSpacebarMidiTriggerNote()};
    // The first click turns the trigger on and the second off. The order matters: "Pad" has to be
    // connected for its silence afterwards to prove a disconnection.
    for (const bool on : {true, false}) {
        preferences.prefsSpacebarMidiTriggerCheckBox()->click();
        EXPECT_EQ(prefs->spacebarMidiTrigger(), on);
        EXPECT_EQ(settingsFile()->spacebarMidiTrigger(), on);
        for (QWidget* control : controls)
            EXPECT_EQ(control->isEnabled(), on);
        if (on)
            EXPECT_TRUE(reaches(pad, "checkMidiSpacebar"));
        else
            EXPECT_TRUE(staysAway(pad));
    }
}

// Whenever the trigger is on, its device stays connected.
TEST_F(PreferencesWithDevices, VirtualPortOptionWithTheTriggerOnKeepsTheSpacebarDeviceConnected)
{
    MyPrefsWindowController& preferences = *window;
    preferences.prefsSpacebarMidiTriggerCheckBox()->click();
    ASSERT_TRUE(reaches(pad, "checkMidiSpacebar"));
    // Recreating the client drops its connections, so each click must also connect the space-bar
    // device again, whichever way the option goes.
    for (const bool on : {true, false}) {
        preferences.prefsCreateVirtualPortCheckbox()->click();
        EXPECT_EQ(prefs->prefsCreateVirtualPort(), on);
        EXPECT_TRUE(reaches(pad, "checkMidiSpacebar")) << on;
    }
    // Turned off before the ports are recreated once more: that step must look at the trigger's
    // setting and not simply connect "Pad" again.
    preferences.prefsSpacebarMidiTriggerCheckBox()->click();
    preferences.prefsCreateVirtualPortCheckbox()->click();
    EXPECT_TRUE(staysAway(pad)) << "with the trigger off its device stays away";
}

} // namespace

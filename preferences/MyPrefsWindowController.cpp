/*
 * Connects the controls of the preferences window to the stored preferences and to the MIDI
 * engine. The constructor loads the interface; setupToolbar then fetches the shared preferences
 * and MIDI objects, adds the two pages and fills the pop-ups. The populate and action methods rely
 * on those objects, so setupToolbar has to run before them. An action reads its control, stores
 * the value and, where a device is concerned, also tells the engine or the application's delegate.
 * Devices are stored as positions from 0, channels as numbers from 1.
 */
#include "MyPrefsWindowController.h"

#include "PreferencesDelegate.h"
#include "PreferencesInterface.h"
#include "library/Prefs.h"
#include "midi/MainMidi.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

#include <QtGlobal>

#include <optional>

namespace {

constexpr int numberOfChannels = 16;

// The stored position when it names one of `count` entries, else the first entry.
int positionOrFirst(std::optional<long long> stored, long long count)
{
    // The value is read only once it is known to exist. With 3 entries a stored 2 gives 2, while a
    // stored 3, a stored -1 or nothing stored gives 0.
    return stored && *stored >= 0 && *stored < count ? static_cast<int>(*stored) : 0;
}

// Adds to what the pop-up already holds, so callers empty it first. The stored position is checked
// against count, not against the number of names.
void fillWithNames(PopUpButton* popUp, const QStringList& names, long long count, std::optional<long long> stored)
{
    popUp->addItemsWithTitles(names);
    popUp->selectItemAtIndex(positionOrFirst(stored, count));
}

// "No Device", or that there is no MIDI server, as the engine names it.
void showNoDevice(PopUpButton* popUp)
{
    popUp->addItemWithTitle(MainMidi::noDeviceName());
    popUp->selectItemAtIndex(0);
}

void fillWithChannels(PopUpButton* popUp, std::optional<long long> channel)
{
    popUp->removeAllItems();
    for (int k = 1; k <= numberOfChannels; ++k)
        popUp->addItemWithTitle(QString::number(k));
    // Channels count from 1 and positions from 0, so a stored 10 selects position 9. Nothing
    // stored becomes 0 and then -1, and a value outside 1 to 16 also ends as -1, so no channel is
    // shown that was not stored.
    const long long position = channel.value_or(0) - 1;
    popUp->selectItemAtIndex(position >= 0 && position < numberOfChannels ? static_cast<int>(position) : -1);
}

// Mixed counts as on.
bool isOn(const CheckBox* checkBox)
{
    return checkBox->state() != ControlState::Off;
}

} // namespace

MyPrefsWindowController::MyPrefsWindowController()
{
    // A delegate may not be registered yet at this point; null preferences are passed on in that
    // case, whereas applicationDelegate() insists on a delegate.
    PreferencesDelegate* delegate = PreferencesDelegate::applicationDelegate();
    PreferencesInterface::load(*this, delegate ? delegate->sharedPrefs() : nullptr);
}

MyPrefsWindowController::~MyPrefsWindowController() = default;

MyPrefsWindowController& MyPrefsWindowController::sharedPrefsWindowController()
{
    static MyPrefsWindowController* shared = new MyPrefsWindowController; // lives to the end of the process
    return *shared;
}

// Needs a registered delegate, since it returns a reference. Q_ASSERT_X checks this only in builds
// that have assertions enabled.
PreferencesDelegate& MyPrefsWindowController::applicationDelegate()
{
    PreferencesDelegate* delegate = PreferencesDelegate::applicationDelegate();
    Q_ASSERT_X(delegate, "MyPrefsWindowController", "the application's delegate registers before the window opens");
    return *delegate;
}

void MyPrefsWindowController::setupToolbar()
{
    // Both pointers are set before anything else, because the rest of this method and the three
    // populate methods read them.
    sharedPrefs_ = applicationDelegate().sharedPrefs();
    sharedMainMidi_ = applicationDelegate().mainMidiObject();

    addView(logicPrefsView_, QStringLiteral("Midi"));
    addView(generalPrefsView_, QStringLiteral("DAW"));

    const float delay = sharedPrefs_->prefsSelectedDAWDelay();
    // Two significant digits: 2.57 is shown as 2.6 and 5 as 5. Once the slider is moved,
    // PrefsDAWOpenDelay shows the slider's own text instead.
    dawDelay_->setStringValue(QString::asprintf("%.2g", static_cast<double>(delay)));
    prefsDawDelaySlider_->setDoubleValue(delay);

    // The actions need the pop-ups to hold the current devices and channels before the user chooses.
    populatePrefsPopup();
    populatePrefsPopupForDestination();
    populateMidiChannelPopup();
}

void MyPrefsWindowController::populatePrefsPopup()
{
    prefsMidiPortPopUp_->removeAllItems();
    prefsSpacebarMidiTriggerPortPopup_->removeAllItems();

    // Has to come before the names are copied on the next line, or the pop-ups would be filled
    // from an earlier list.
    sharedMainMidi_->populateNameCopyArray();
    prefsWindowSourcesArray_ = sharedMainMidi_->mNameCopyArray();

    // A missing count is treated like 0, and both pop-ups then show just the "no device" entry.
    const long long count = sharedMainMidi_->mainMidiNumberOfSources().value_or(0);
    if (count == 0) {
        showNoDevice(prefsMidiPortPopUp_);
        showNoDevice(prefsSpacebarMidiTriggerPortPopup_);
        return;
    }
    fillWithNames(prefsMidiPortPopUp_, prefsWindowSourcesArray_, count,
        sharedPrefs_->prefsSelectedMidiDevice().value_or(0));
    fillWithNames(prefsSpacebarMidiTriggerPortPopup_, prefsWindowSourcesArray_, count,
        sharedPrefs_->prefsSelectedSpacebarMidiDevice());
}

void MyPrefsWindowController::populatePrefsPopupForDestination()
{
    prefsMidiOutPortPopUp_->removeAllItems();

    sharedMainMidi_->populateNameCopyArrayForDestination();
    sharedMainMidi_->updateMidiDeviceForDestinationPopupSelection();

    const long long count = sharedMainMidi_->mainMidiNumberOfDestinations().value_or(0);
    prefsWindowDestinationArray_ = sharedMainMidi_->mNameCopyArrayForDest();
    // The count leaves out one destination named like the own virtual input, the list every one (a second
    // copy of the application has one too), so the list may hold fewer names than the count.
    const qsizetype shown = qMin<qsizetype>(qMax(count, 0LL), prefsWindowDestinationArray_.size());
    // With a count of 3 and 2 names, 2 are shown. A missing or negative count becomes 0 and ends
    // here.
    if (shown == 0) {
        showNoDevice(prefsMidiOutPortPopUp_);
        return;
    }
    // Names and limit are both cut to shown, so a stored position beyond the visible names falls
    // back to the first entry.
    fillWithNames(prefsMidiOutPortPopUp_, prefsWindowDestinationArray_.first(shown), shown,
        sharedPrefs_->prefsSelectedMidiOutDevice());
}

void MyPrefsWindowController::populateMidiChannelPopup()
{
    fillWithChannels(prefsMidiChannelPopUp_, sharedPrefs_->prefsSelectedMidiChannel());
    fillWithChannels(prefsSpacebarMidiTriggerChannelPopup_, sharedPrefs_->prefsSelectedSpacebarMidiChannel());
}

// The position is stored and the engine has taken the new source before the delegate is told, so
// the delegate finds both up to date when it reacts.
void MyPrefsWindowController::PrefsMidiDevicePopUpAction(QObject*)
{
    const int position = prefsMidiPortPopUp_->indexOfSelectedItem();
    sharedPrefs_->setPrefsSelectedMidiDevice(position);
    sharedMainMidi_->grabAndStoreMidiSourceAsUniqueID(position);
    applicationDelegate().midiDevicePopUpAction();
}

void MyPrefsWindowController::PrefsMidiDeviceForDestinationPopUpAction(QObject*)
{
    // Stored as a position only, and saved with the next save of any other setting.
    sharedPrefs_->setPrefsSelectedMidiOutDevice(prefsMidiOutPortPopUp_->indexOfSelectedItem());
    applicationDelegate().midiDevicePopUpAction();
}

void MyPrefsWindowController::PrefsMidiChannelPopUpAction(QObject*)
{
    // The reverse of fillWithChannels: position 9 is stored as channel 10. An index of -1 would be
    // stored as 0, which fillWithChannels turns back into -1.
    sharedPrefs_->setPrefsSelectedMidiChannel(prefsMidiChannelPopUp_->indexOfSelectedItem() + 1);
    sharedPrefs_->saveDataToDisk();
}

void MyPrefsWindowController::PrefsDAWPopUpAction(QObject*)
{
    sharedPrefs_->setPrefsSelectedDAW(prefsDAWPopUp_->indexOfSelectedItem());
    sharedPrefs_->saveDataToDisk();
}

void MyPrefsWindowController::PrefsDAWOpenDelay(QObject*)
{
    sharedPrefs_->setPrefsSelectedDAWDelay(prefsDawDelaySlider_->floatValue());
    // Text and stored value come from the same slider, so the label matches what is saved.
    dawDelay_->setStringValue(prefsDawDelaySlider_->stringValue());
    sharedPrefs_->saveDataToDisk();
}

void MyPrefsWindowController::PrefsBackupSyncDelay(QObject*)
{
    sharedPrefs_->setPrefsBackupDelay(prefsBackupDelaySlider_->floatValue());
    backupSyncDelay_->setStringValue(prefsBackupDelaySlider_->stringValue());
    sharedPrefs_->saveDataToDisk();
}

void MyPrefsWindowController::PrefsCreateVirtualPortAction(QObject*)
{
    applicationDelegate().sharedPrefs()->setPrefsCreateVirtualPort(isOn(prefsCreateVirtualPortCheckbox_));
    // All connections are dropped before the port is created again, which is why the ones still
    // wanted are made anew further down.
    sharedMainMidi_->disconnectAllMidi();
    sharedMainMidi_->createMidiPort();
    prefsMidiPortPopUp_->setEnabled(true);
    midiReceivePortLabel_->setEnabled(true);
    // The input device is connected in both states; whenever the trigger is on, its device stays connected.
    sharedMainMidi_->connectToMidiSourceWithUniqueID();
    if (sharedPrefs_->spacebarMidiTrigger())
        sharedMainMidi_->connectToSpacebarMidiSourceWithUniqueID();
    sharedPrefs_->saveDataToDisk();
}

void MyPrefsWindowController::PrefsSpacebarMidiTriggerCheckboxAction(QObject*)
{
    const bool on = isOn(prefsSpacebarMidiTriggerCheckBox_);
    applicationDelegate().sharedPrefs()->setSpacebarMidiTrigger(on);
    // The trigger's device, channel and note can be changed only while the trigger is on.
    setSpacebarControlsEnabled(on);
    if (on)
        sharedMainMidi_->connectToSpacebarMidiSourceWithUniqueID();
    else
        sharedMainMidi_->disConnectFromSpacebarMidiSourceWithUniqueID();
    sharedPrefs_->saveDataToDisk();
}

// Keeps the order of PrefsMidiDevicePopUpAction, position, engine, then delegate, but with the
// trigger's own setting and calls.
void MyPrefsWindowController::PrefsSpacebarMidiTriggerDevicePopUpAction(QObject*)
{
    const int position = prefsSpacebarMidiTriggerPortPopup_->indexOfSelectedItem();
    sharedPrefs_->setPrefsSelectedSpacebarMidiDevice(position);
    sharedMainMidi_->grabAndStoreMidiSpacebarSourceAsUniqueID(position);
    applicationDelegate().midiSpacebarTriggerDevicePopUpAction();
}

void MyPrefsWindowController::PrefsSpacebarMidiTriggerChannelPopUpAction(QObject*)
{
    sharedPrefs_->setPrefsSelectedSpacebarMidiChannel(prefsSpacebarMidiTriggerChannelPopup_->indexOfSelectedItem() + 1);
    sharedPrefs_->saveDataToDisk();
}

// Leaves out the trigger's checkbox, which must stay usable so that the trigger can be turned on
// again.
void MyPrefsWindowController::setSpacebarControlsEnabled(bool enabled)
{
    prefsSpacebarMidiTriggerPortPopup_->setEnabled(enabled);
    prefsSpacebarMidiTriggerChannelPopup_->setEnabled(enabled);
    prefsSpacebarMidiTriggerNote_->setEnabled(enabled);
}

// The two device alerts, shown at most once until the user next picks an input or output device, and
// the two MIDI reconnect operations of the preferences window.
#include "AppDelegate.h"

#include "midi/MainMidi.h"
#include "platform/ui/Alert.h"

void AppDelegate::controllerMidiDeviceChangeAlert()
{
    if (midiDeviceAlert_)
        return;
    const QString deviceName = mainMidiObject() ? mainMidiObject()->uniqueIDDevice() : QStringLiteral("Selected Device");
    showDeviceAlert(QStringLiteral("Midi Alert"),
        QStringLiteral("The Selected Midi Device:\n'") + deviceName + QStringLiteral("'\nhas been removed"));
}

void AppDelegate::controllerMidiDeviceInitialSetAlert()
{
    if (midiDeviceAlert_)
        return;
    showDeviceAlert(QStringLiteral("Midi Settings"), QStringLiteral("Please set your Midi Preferences"));
}

void AppDelegate::showDeviceAlert(const QString& messageText, const QString& informativeText)
{
    Alert alert;
    alert.setMessageText(messageText);
    alert.setInformativeText(informativeText);
    alert.runModal();
    // Set only once the user has dismissed the alert.
    midiDeviceAlert_ = true;
}

void AppDelegate::midiDevicePopUpAction()
{
    reconnectMidi();
    midiDeviceAlert_ = false;
}

void AppDelegate::midiSpacebarTriggerDevicePopUpAction()
{
    reconnectMidi();
}

void AppDelegate::reconnectMidi()
{
    MainMidi* midi = mainMidiObject();
    Prefs* prefs = sharedPrefs();
    if (!midi || !prefs)
        return;
    midi->disconnectAllMidi();
    midi->createMidiPort();
    if (!prefs->prefsCreateVirtualPort())
        midi->connectToMidiSourceWithUniqueID();
    if (prefs->spacebarMidiTrigger())
        midi->connectToSpacebarMidiSourceWithUniqueID();
}

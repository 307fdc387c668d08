#pragma once
// What the preferences window needs of the application's delegate. The window's controller is one shared
// object that lives to the end of the process, longer than any one application controller, so it finds
// the controller through this one process-wide registry each time it sets its toolbar up: the
// application controller registers itself here for its life, before the window is first shown.
class MainMidi;
class Prefs;

class PreferencesDelegate {
public:
    virtual ~PreferencesDelegate() = default;

    virtual Prefs* sharedPrefs() = 0;
    virtual MainMidi* mainMidiObject() = 0;

    // Rebuild the MIDI connections after the input or output device was chosen (allowing the device
    // alerts again), or after the space-bar device was chosen.
    virtual void midiDevicePopUpAction() = 0;
    virtual void midiSpacebarTriggerDevicePopUpAction() = 0;

    // The registered delegate; null until one registers.
    static PreferencesDelegate* applicationDelegate();
    static void setApplicationDelegate(PreferencesDelegate* delegate);
};

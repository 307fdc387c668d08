#pragma once
// What the MIDI engine needs from the application controller. The MIDI callbacks are plain procedures
// with no context of their own, so they reach the controller through this one process-wide registry:
// the application controller registers itself here for its life, and the main interface withdraws it
// before it takes the MIDI connections and the window down. The editors are given the controller
// instead (EditorsApplicationDelegate).
class MainMidi;
class Prefs;

class MidiController {
public:
    virtual ~MidiController() = default;

    // Decide on the last captured message; called on the MIDI receive thread.
    virtual void checkMidi() = 0;
    virtual void checkMidiSpacebar() = 0;

    // Device alerts; run modally on the main thread and return when closed (or at once when held back).
    virtual void controllerMidiDeviceChangeAlert() = 0;
    virtual void controllerMidiDeviceInitialSetAlert() = 0;

    virtual Prefs* sharedPrefs() = 0;
    // The engine the notification procedure hands device changes to.
    virtual MainMidi* mainMidiObject() = 0;

    // The application object's delegate; null until one registers. Readable from any thread.
    static MidiController* applicationDelegate();
    static void setApplicationDelegate(MidiController* controller);
};

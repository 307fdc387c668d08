#pragma once
// What the MIDI engine needs from the application controller. The application's delegate implements
// it and registers itself with setApplicationDelegate; the MIDI callbacks reach it there.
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

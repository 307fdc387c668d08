#pragma once
// A stand-in for what the preferences window needs of the application's delegate: it hands out the
// settings and the engine of the given application controller and records the reconnect requests.
#include "midi/MidiController.h"
#include "preferences/PreferencesDelegate.h"

#include <QString>

#include <vector>

class RecordingPreferencesDelegate : public PreferencesDelegate {
public:
    explicit RecordingPreferencesDelegate(MidiController& application)
        : application_(application)
    {
    }

    Prefs* sharedPrefs() override { return application_.sharedPrefs(); }
    MainMidi* mainMidiObject() override { return application_.mainMidiObject(); }
    void midiDevicePopUpAction() override { calls.push_back(QStringLiteral("midiDevicePopUpAction")); }
    void midiSpacebarTriggerDevicePopUpAction() override
    {
        calls.push_back(QStringLiteral("midiSpacebarTriggerDevicePopUpAction"));
    }

    std::vector<QString> calls; // main thread only

private:
    MidiController& application_;
};

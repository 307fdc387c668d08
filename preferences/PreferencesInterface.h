#pragma once
// The "Preferences" interface: the panes "Midi" and "DAW" with their controls, connected to the window
// controller's outlets and actions.
class MyPrefsWindowController;
class Prefs;

class PreferencesInterface {
public:
    // The workstations offered, in the order of their stored positions (0 and 1 open Logic Pro X).
    static const char* const workstations[];
    static constexpr double dawDelayRange[2] = {0.0, 10.0};
    static constexpr double backupDelayRange[2] = {0.0, 5.0};

    // Builds both panes into `controller`. With `settings`, the controls that the window never fills
    // (check boxes, workstation, backup delay, the space-bar controls' enabled state) start from them.
    static void load(MyPrefsWindowController& controller, const Prefs* settings);

private:
    static void buildMidiPane(MyPrefsWindowController& controller);
    static void buildDawPane(MyPrefsWindowController& controller);
    static void connectActions(MyPrefsWindowController& controller);
    static void showSettings(MyPrefsWindowController& controller, const Prefs& settings);
};

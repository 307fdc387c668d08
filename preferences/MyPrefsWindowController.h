#pragma once
// The preferences window: the panes "Midi" and "DAW" with the MIDI devices, channels, workstation,
// delays, the virtual-port option and the space-bar trigger. Every choice goes into the shared settings at
// once and, except the output device, is saved at once; device and option changes reconnect MIDI.
//
// One shared controller, made on first request; its window is built by PreferencesInterface.
#include "platform/ui/PreferencesWindowController.h"

#include <QStringList>

class CheckBox;
class MainMidi;
class PopUpButton;
class PreferencesDelegate;
class Prefs;
class Slider;
class TextField;
class QWidget;

class MyPrefsWindowController : public PreferencesWindowController {
    Q_OBJECT
public:
    MyPrefsWindowController();
    ~MyPrefsWindowController() override;

    // Made on the first call, kept until the process ends.
    static MyPrefsWindowController& sharedPrefsWindowController();

    // Registers the panes, shows the stored delay and fills the device and channel pop-ups.
    void setupToolbar() override;

    void populatePrefsPopup();
    void populatePrefsPopupForDestination();
    void populateMidiChannelPopup();

    // Actions of the controls; the sender is not read.
    void PrefsMidiDevicePopUpAction(QObject* sender);
    void PrefsMidiDeviceForDestinationPopUpAction(QObject* sender);
    void PrefsMidiChannelPopUpAction(QObject* sender);
    void PrefsDAWPopUpAction(QObject* sender);
    void PrefsDAWOpenDelay(QObject* sender);
    void PrefsBackupSyncDelay(QObject* sender);
    void PrefsCreateVirtualPortAction(QObject* sender);
    void PrefsSpacebarMidiTriggerCheckboxAction(QObject* sender);
    void PrefsSpacebarMidiTriggerDevicePopUpAction(QObject* sender);
    void PrefsSpacebarMidiTriggerChannelPopUpAction(QObject* sender);

    // Outlets.
    QWidget* logicPrefsView() const { return logicPrefsView_; }
    QWidget* generalPrefsView() const { return generalPrefsView_; }
    PopUpButton* prefsMidiPortPopUp() const { return prefsMidiPortPopUp_; }
    TextField* midiReceivePortLabel() const { return midiReceivePortLabel_; }
    PopUpButton* prefsMidiOutPortPopUp() const { return prefsMidiOutPortPopUp_; }
    PopUpButton* prefsMidiChannelPopUp() const { return prefsMidiChannelPopUp_; }
    PopUpButton* prefsDAWPopUp() const { return prefsDAWPopUp_; }
    Slider* prefsDawDelaySlider() const { return prefsDawDelaySlider_; }
    TextField* dawDelay() const { return dawDelay_; }
    Slider* prefsBackupDelaySlider() const { return prefsBackupDelaySlider_; }
    TextField* backupSyncDelay() const { return backupSyncDelay_; }
    CheckBox* prefsCreateVirtualPortCheckbox() const { return prefsCreateVirtualPortCheckbox_; }
    CheckBox* prefsSpacebarMidiTriggerCheckBox() const { return prefsSpacebarMidiTriggerCheckBox_; }
    PopUpButton* prefsSpacebarMidiTriggerPortPopup() const { return prefsSpacebarMidiTriggerPortPopup_; }
    PopUpButton* prefsSpacebarMidiTriggerChannelPopup() const { return prefsSpacebarMidiTriggerChannelPopup_; }
    TextField* prefsSpacebarMidiTriggerNote() const { return prefsSpacebarMidiTriggerNote_; }

    Prefs* sharedPrefs() const { return sharedPrefs_; }
    MainMidi* sharedMainMidi() const { return sharedMainMidi_; }
    const QStringList& prefsWindowSourcesArray() const { return prefsWindowSourcesArray_; }
    const QStringList& prefsWindowDestinationArray() const { return prefsWindowDestinationArray_; }

private:
    friend class PreferencesInterface;

    static PreferencesDelegate& applicationDelegate();
    void setSpacebarControlsEnabled(bool enabled);

    QWidget* logicPrefsView_ = nullptr;
    QWidget* generalPrefsView_ = nullptr;
    PopUpButton* prefsMidiPortPopUp_ = nullptr;
    TextField* midiReceivePortLabel_ = nullptr;
    PopUpButton* prefsMidiOutPortPopUp_ = nullptr;
    PopUpButton* prefsMidiChannelPopUp_ = nullptr;
    PopUpButton* prefsDAWPopUp_ = nullptr;
    Slider* prefsDawDelaySlider_ = nullptr;
    TextField* dawDelay_ = nullptr;
    Slider* prefsBackupDelaySlider_ = nullptr;
    TextField* backupSyncDelay_ = nullptr;
    CheckBox* prefsCreateVirtualPortCheckbox_ = nullptr;
    CheckBox* prefsSpacebarMidiTriggerCheckBox_ = nullptr;
    PopUpButton* prefsSpacebarMidiTriggerPortPopup_ = nullptr;
    PopUpButton* prefsSpacebarMidiTriggerChannelPopup_ = nullptr;
    TextField* prefsSpacebarMidiTriggerNote_ = nullptr;

    Prefs* sharedPrefs_ = nullptr;
    MainMidi* sharedMainMidi_ = nullptr;
    QStringList prefsWindowSourcesArray_;
    QStringList prefsWindowDestinationArray_;
};

/*
 * Builds the two panes of the preferences window in code and stores their controls in the window
 * controller's private outlets, which it reaches as a friend. The order in load matters: the panes
 * come first, because wiring the actions and showing the stored values both dereference the
 * outlets set there. A user's change goes from the control through a bound lambda to an action of
 * the controller; nothing here writes a setting. The device and channel pop-ups and the DAW delay
 * are left unfilled for the controller.
 */
#include "PreferencesInterface.h"

#include "MyPrefsWindowController.h"
#include "library/Prefs.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <QGridLayout>
#include <QLabel>

// The index in this array is the stored value, so moving or inserting an entry changes what saved
// settings mean.
const char* const PreferencesInterface::workstations[] = {"Logic Pro X", "Logic Pro", "None"};

namespace {

// The field is read-only for the user, but its text can still be replaced with setStringValue, as
// showSettings does for the backup delay.
TextField* label(const QString& text, QWidget* parent)
{
    auto* field = new TextField(parent);
    field->setEditable(false);
    field->setStringValue(text);
    field->setStyleSheet(QStringLiteral("background: transparent"));
    return field;
}

CheckBox* checkBox(const QString& title, QWidget* parent)
{
    return new CheckBox(title, parent);
}

// Puts the steps 0.01 apart: the range 0 to 10 gives 1000 steps, 0 to 5 gives 500. The reference
// to an array of two makes the compiler reject a range of another length.
Slider* slider(const double (&range)[2], QWidget* parent)
{
    auto* control = new Slider(parent);
    control->setNumberOfSteps(static_cast<int>((range[1] - range[0]) * 100));
    control->setRange(range[0], range[1]);
    control->setMinimumWidth(200);
    return control;
}

// Rounds to two significant digits, not two decimals: 0.25 gives "0.25", but 3.14159 gives "3.1".
QString delayText(float seconds)
{
    return QString::asprintf("%.2g", static_cast<double>(seconds));
}

// Binds an action of the controller to a control; the control is passed on as the sender.
template <typename ControlType>
void sendTo(ControlType* control, MyPrefsWindowController& controller, void (MyPrefsWindowController::*action)(QObject*))
{
    // The lambda holds the controller by reference, so the controller must outlive the control's
    // last action.
    control->setAction([&controller, action](QObject* sender) { (controller.*action)(sender); });
}

} // namespace

// Each call makes new panes and overwrites the outlets. With null settings the controls keep the
// state they were built with.
void PreferencesInterface::load(MyPrefsWindowController& controller, const Prefs* settings)
{
    buildMidiPane(controller);
    buildDawPane(controller);
    connectActions(controller);
    if (settings)
        showSettings(controller, *settings);
}

void PreferencesInterface::buildMidiPane(MyPrefsWindowController& c)
{
    // The pane has no parent yet, while the controls below are its children and are deleted with
    // it.
    auto* pane = new View;
    auto* grid = new QGridLayout(pane);
    c.logicPrefsView_ = pane;

    c.midiReceivePortLabel_ = label(QStringLiteral("MIDI input device:"), pane);
    c.prefsMidiPortPopUp_ = new PopUpButton(pane);
    c.prefsCreateVirtualPortCheckbox_ = checkBox(QStringLiteral("Listen on the virtual port only"), pane);
    c.prefsMidiChannelPopUp_ = new PopUpButton(pane);
    c.prefsMidiOutPortPopUp_ = new PopUpButton(pane);
    c.prefsSpacebarMidiTriggerCheckBox_ = checkBox(QStringLiteral("Space-bar trigger"), pane);
    c.prefsSpacebarMidiTriggerPortPopup_ = new PopUpButton(pane);
    c.prefsSpacebarMidiTriggerChannelPopup_ = new PopUpButton(pane);
    c.prefsSpacebarMidiTriggerNote_ = label(QStringLiteral("72"), pane);

    int row = 0;
    grid->addWidget(c.midiReceivePortLabel_, row, 0);
    grid->addWidget(c.prefsMidiPortPopUp_, row++, 1);
    grid->addWidget(c.prefsCreateVirtualPortCheckbox_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Command channel:"), pane), row, 0);
    grid->addWidget(c.prefsMidiChannelPopUp_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("MIDI output device:"), pane), row, 0);
    grid->addWidget(c.prefsMidiOutPortPopUp_, row++, 1);
    grid->addWidget(c.prefsSpacebarMidiTriggerCheckBox_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Space-bar device:"), pane), row, 0);
    grid->addWidget(c.prefsSpacebarMidiTriggerPortPopup_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Space-bar channel:"), pane), row, 0);
    grid->addWidget(c.prefsSpacebarMidiTriggerChannelPopup_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Space-bar note:"), pane), row, 0);
    grid->addWidget(c.prefsSpacebarMidiTriggerNote_, row++, 1);
    grid->setRowStretch(row, 1);
}

void PreferencesInterface::buildDawPane(MyPrefsWindowController& c)
{
    auto* pane = new View;
    auto* grid = new QGridLayout(pane);
    c.generalPrefsView_ = pane;

    c.prefsDAWPopUp_ = new PopUpButton(pane);
    for (const char* workstation : workstations)
        c.prefsDAWPopUp_->addItemWithTitle(QString::fromUtf8(workstation));
    c.prefsDawDelaySlider_ = slider(dawDelayRange, pane);
    c.dawDelay_ = label(QString(), pane);
    c.prefsBackupDelaySlider_ = slider(backupDelayRange, pane);
    c.backupSyncDelay_ = label(QString(), pane);

    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Workstation:"), pane), row, 0);
    // Spans columns 1 and 2, since the delay lines below use column 2 for their value text.
    grid->addWidget(c.prefsDAWPopUp_, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Open the project after (s):"), pane), row, 0);
    grid->addWidget(c.prefsDawDelaySlider_, row, 1);
    grid->addWidget(c.dawDelay_, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Backup-sync delay (s):"), pane), row, 0);
    grid->addWidget(c.prefsBackupDelaySlider_, row, 1);
    grid->addWidget(c.backupSyncDelay_, row++, 2);
    grid->setRowStretch(row, 1);
}

void PreferencesInterface::connectActions(MyPrefsWindowController& c)
{
    using W = MyPrefsWindowController;
    sendTo(c.prefsMidiPortPopUp_, c, &W::PrefsMidiDevicePopUpAction);
    sendTo(c.prefsMidiOutPortPopUp_, c, &W::PrefsMidiDeviceForDestinationPopUpAction);
    sendTo(c.prefsMidiChannelPopUp_, c, &W::PrefsMidiChannelPopUpAction);
    sendTo(c.prefsDAWPopUp_, c, &W::PrefsDAWPopUpAction);
    sendTo(c.prefsDawDelaySlider_, c, &W::PrefsDAWOpenDelay);
    sendTo(c.prefsBackupDelaySlider_, c, &W::PrefsBackupSyncDelay);
    sendTo(c.prefsCreateVirtualPortCheckbox_, c, &W::PrefsCreateVirtualPortAction);
    sendTo(c.prefsSpacebarMidiTriggerCheckBox_, c, &W::PrefsSpacebarMidiTriggerCheckboxAction);
    sendTo(c.prefsSpacebarMidiTriggerPortPopup_, c, &W::PrefsSpacebarMidiTriggerDevicePopUpAction);
    sendTo(c.prefsSpacebarMidiTriggerChannelPopup_, c, &W::PrefsSpacebarMidiTriggerChannelPopUpAction);
}

void PreferencesInterface::showSettings(MyPrefsWindowController& c, const Prefs& settings)
{
    c.prefsCreateVirtualPortCheckbox_->setState(settings.prefsCreateVirtualPort() ? ControlState::On : ControlState::Off);
    c.prefsSpacebarMidiTriggerCheckBox_->setState(settings.spacebarMidiTrigger() ? ControlState::On : ControlState::Off);
    // Set from the same flag as the check box, so that the two agree from the start.
    c.setSpacebarControlsEnabled(settings.spacebarMidiTrigger());
    // A position that was never stored selects the first workstation.
    c.prefsDAWPopUp_->selectItemAtIndex(static_cast<int>(settings.prefsSelectedDAW().value_or(0)));
    c.prefsBackupDelaySlider_->setDoubleValue(settings.prefsBackupDelay());
    c.backupSyncDelay_->setStringValue(delayText(settings.prefsBackupDelay()));
}

/*
 * Keeps a mixed mark beside the checked flag of QPushButton, which knows only two states.
 */
#include "Button.h"

Button::Button(const QString& title, QWidget* parent)
    : QPushButton(title, parent)
{
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QPushButton::clicked, this, [this] {
        mixed_ = false;
        if (action_)
            action_(this);
    });
}

ControlState Button::state() const
{
    if (mixed_)
        return ControlState::Mixed;
    return isChecked() ? ControlState::On : ControlState::Off;
}

void Button::setState(ControlState state)
{
    // Mixed also checks the button, so the next click turns it off.
    mixed_ = state == ControlState::Mixed;
    if (state != ControlState::Off)
        setCheckable(true);
    setChecked(state != ControlState::Off);
}

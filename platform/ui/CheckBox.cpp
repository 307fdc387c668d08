#include "CheckBox.h"

CheckBox::CheckBox(const QString& title, QWidget* parent)
    : QCheckBox(title, parent)
{
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QCheckBox::clicked, this, [this] {
        if (action_)
            action_(this);
    });
}

ControlState CheckBox::state() const
{
    switch (checkState()) {
    case Qt::PartiallyChecked:
        return ControlState::Mixed;
    case Qt::Checked:
        return ControlState::On;
    case Qt::Unchecked:
        break;
    }
    return ControlState::Off;
}

// A click turns a mixed box on, an on box off and an off box on: mixed comes only from code.
void CheckBox::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void CheckBox::setState(ControlState state)
{
    setCheckState(state == ControlState::Mixed ? Qt::PartiallyChecked
                      : state == ControlState::On ? Qt::Checked
                                                  : Qt::Unchecked);
}

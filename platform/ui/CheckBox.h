#pragma once
// A check box with the states off, on and mixed that sends its action when clicked, after its state has
// changed. A click does not give it the keyboard focus (it can still be reached with Tab).
#include "Control.h"

#include <QCheckBox>

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(const QString& title = {}, QWidget* parent = nullptr);

    ControlState state() const;
    void setState(ControlState state);

    void setAction(ControlAction action) { action_ = std::move(action); }

protected:
    void nextCheckState() override;

private:
    ControlAction action_;
};

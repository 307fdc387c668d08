#pragma once
// A push button, optionally a toggle with the states off, on and mixed, that sends its action when
// clicked (after a toggle has changed its state). A click does not give it the keyboard focus: a space
// bar pressed later must not press it again (it can still be reached with Tab).
#include "Control.h"

#include <QPushButton>

class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(const QString& title = {}, QWidget* parent = nullptr);

    // A toggle button switches between off and on at each click; mixed is only ever set by code.
    void setToggles(bool toggles) { setCheckable(toggles); }
    ControlState state() const;
    void setState(ControlState state);

    void setAction(ControlAction action) { action_ = std::move(action); }

private:
    ControlAction action_;
    bool mixed_ = false;
};

#pragma once
// The action of a control: called with the control as sender when the user operates it.
#include <QObject>

#include <functional>

using ControlAction = std::function<void(QObject* sender)>;

// The state of a button that toggles or of a check box; mixed is only ever set by code.
enum class ControlState { Mixed = -1, Off = 0, On = 1 };

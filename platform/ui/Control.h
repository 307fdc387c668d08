#pragma once
// The action of a control: called with the control as sender when the user operates it.
#include <QObject>

#include <functional>

using ControlAction = std::function<void(QObject* sender)>;

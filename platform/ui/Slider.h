#pragma once
// A horizontal slider over a range of real numbers that sends its action while the user moves it.
// The value set from code is kept exactly (clamped to the range); the knob shows it at the nearest step.
// Setting the value from code sends nothing.
#include "Control.h"

#include <QSlider>
#include <QString>

class Slider : public QSlider {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);

    double minValue() const { return minValue_; }
    double maxValue() const { return maxValue_; }
    // Also clamps the current value into the new range.
    void setRange(double minValue, double maxValue);
    // How many steps the knob moves through from one end of the range to the other.
    void setNumberOfSteps(int steps);

    double doubleValue() const { return value_; }
    float floatValue() const { return static_cast<float>(value_); }
    void setDoubleValue(double value);
    // The value as text, with as many digits as it needs to be read back exactly.
    QString stringValue() const;

    void setAction(ControlAction action) { action_ = std::move(action); }

private:
    void showValue();
    void takeValueFromKnob(int position);

    double minValue_ = 0.0;
    double maxValue_ = 1.0;
    double value_ = 0.0;
    bool showing_ = false;
    ControlAction action_;
};

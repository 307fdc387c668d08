/*
 * Keeps the real value in value_ and uses the integer position of the QSlider only to show it.
 * Values flow from code to the knob through showValue() and from the knob back through
 * takeValueFromKnob(); showing_ separates the two directions.
 */
#include "Slider.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

Slider::Slider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setNumberOfSteps(100);
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        if (showing_)
            return;
        takeValueFromKnob(position);
        if (action_)
            action_(this);
    });
}

void Slider::setRange(double minValue, double maxValue)
{
    minValue_ = minValue;
    maxValue_ = std::max(minValue, maxValue);
    setDoubleValue(value_);
}

void Slider::setNumberOfSteps(int steps)
{
    // Changing the range can move the knob; unguarded, that would replace value_ with a rounded
    // one and send the action.
    showing_ = true;
    QSlider::setRange(0, std::max(1, steps));
    setSingleStep(1);
    setPageStep(std::max(1, steps / 10));
    showing_ = false;
    showValue();
}

void Slider::setDoubleValue(double value)
{
    value_ = std::clamp(value, minValue_, maxValue_);
    showValue();
}

QString Slider::stringValue() const
{
    return QString::number(value_, 'g', QLocale::FloatingPointShortest);
}

void Slider::showValue()
{
    const double span = maxValue_ - minValue_;
    const double fraction = span > 0.0 ? (value_ - minValue_) / span : 0.0;
    showing_ = true;
    // With a range of 0 to 1 and 100 steps, 0.256 puts the knob at 26 while value_ stays 0.256.
    setValue(static_cast<int>(std::lround(fraction * maximum())));
    showing_ = false;
}

void Slider::takeValueFromKnob(int position)
{
    value_ = minValue_ + (maxValue_ - minValue_) * position / maximum();
}

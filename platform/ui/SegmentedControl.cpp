/*
 * Lays out checkable tool buttons side by side and lets an exclusive button group keep at most one
 * of them checked. A segment's index is its position in both segments_ and tags_ and also its id
 * in the group, so the three must change together. Labels and checked states live in the buttons
 * themselves, tags in the parallel list. Out-of-range indexes are ignored by setters and give an
 * empty or zero result from getters.
 */
#include "SegmentedControl.h"

#include <QHBoxLayout>

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_.setExclusive(true);
    // idClicked comes from a click and not from setChecked(), so setSelectedSegment() sends no
    // action.
    connect(&group_, &QButtonGroup::idClicked, this, [this] {
        if (action_)
            action_(this);
    });
}

void SegmentedControl::setSegmentCount(int count)
{
    // Segments come and go at the end, so those that remain keep their index, label, tag and group
    // id.
    while (segmentCount() > count) {
        QToolButton* button = segments_.takeLast();
        tags_.removeLast();
        group_.removeButton(button);
        delete button;
    }
    while (segmentCount() < count) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        // A click leaves the focus where it was, so a space bar pressed later does not choose the pane again.
        button->setFocusPolicy(Qt::TabFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        group_.addButton(button, segmentCount());
        layout()->addWidget(button);
        segments_.append(button);
        tags_.append(0);
    }
}

QString SegmentedControl::labelForSegment(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? segments_.at(segment)->text() : QString();
}

void SegmentedControl::setLabel(const QString& label, int segment)
{
    if (segment >= 0 && segment < segmentCount())
        segments_.at(segment)->setText(label);
}

int SegmentedControl::tagForSegment(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? tags_.at(segment) : 0;
}

void SegmentedControl::setTag(int tag, int segment)
{
    if (segment >= 0 && segment < segmentCount())
        tags_[segment] = tag;
}

int SegmentedControl::selectedSegment() const
{
    return group_.checkedId();
}

void SegmentedControl::setSelectedSegment(int segment)
{
    if (segment >= 0 && segment < segmentCount())
        segments_.at(segment)->setChecked(true);
}

QToolButton* SegmentedControl::buttonForSegment(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? segments_.at(segment) : nullptr;
}

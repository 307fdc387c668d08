#pragma once
// A row of exclusive segments, each with a label and a tag; choosing a segment selects it and sends
// the action (also when it was already selected).
#include "Control.h"

#include <QButtonGroup>
#include <QList>
#include <QToolButton>
#include <QWidget>

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    int segmentCount() const { return int(segments_.size()); }
    void setSegmentCount(int count);

    QString labelForSegment(int segment) const;
    void setLabel(const QString& label, int segment);
    int tagForSegment(int segment) const;
    void setTag(int tag, int segment);

    // -1 when no segment is selected.
    int selectedSegment() const;
    void setSelectedSegment(int segment);

    void setAction(ControlAction action) { action_ = std::move(action); }

    // The button of a segment, for tests and styling.
    QToolButton* buttonForSegment(int segment) const;

private:
    QButtonGroup group_;
    QList<QToolButton*> segments_;
    QList<int> tags_;
    ControlAction action_;
};

#pragma once
// The view that draws the background of one table row. The table asks its delegate for one per row it
// paints (TableViewDelegate::rowViewForRow), places it on the row, tells it whether the row is selected
// and emphasized (the table has keyboard focus in the active window) and lets it draw before the row's
// cells. The table owns the row views it has been given and hands them back for reuse through
// TableView::makeViewWithIdentifier.
#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

#include <optional>

class TableRowView {
public:
    virtual ~TableRowView() = default;

    QString identifier() const { return identifier_; }
    void setIdentifier(const QString& identifier) { identifier_ = identifier; }

    // The row in the table's content coordinates.
    QRect frame() const { return frame_; }
    void setFrame(const QRect& frame) { frame_ = frame; }
    // The row view's own coordinates: origin at its top left corner.
    QRect bounds() const { return QRect(QPoint(0, 0), frame_.size()); }
    // The part of the bounds that the table's scroll area shows; the bounds until the table places it.
    QRect visibleRect() const { return visibleRect_.value_or(bounds()); }
    void setVisibleRect(const QRect& visible) { visibleRect_ = visible; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    bool isEmphasized() const { return emphasized_; }
    void setEmphasized(bool emphasized) { emphasized_ = emphasized; }

    // Draws the dirty rectangle, in the row view's own coordinates: the selection highlight on the
    // visible part of a selected row.
    virtual void drawRect(QPainter& painter, const QRect& dirtyRect)
    {
        if (selected_)
            painter.fillRect(dirtyRect & visibleRect(), highlight_);
    }
    void setHighlightColor(const QColor& color) { highlight_ = color; }

private:
    QString identifier_;
    QRect frame_;
    std::optional<QRect> visibleRect_;
    bool selected_ = false;
    bool emphasized_ = false;
    QColor highlight_ = QColor(0, 99, 225);
};

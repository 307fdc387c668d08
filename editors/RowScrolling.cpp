/*
 * Brings a table row into view, either through the table's own plain scroll or by an animation
 * over both scroll bars. The animated path works out its end position once, at the start, and then
 * steps the bars there from their current values.
 */
#include "RowScrolling.h"

#include "platform/ui/TableView.h"

#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

// A 100-pixel row in a 40-pixel view is scrolled 30 pixels past its top edge; a 20-pixel row gives
// -10, which the maximum lifts to 0.
QPoint RowScrolling::targetOrigin(const QRect& rowRect, int visibleHeight)
{
    // std::round takes halves away from zero.
    const int centring = std::max(0, int(std::round((rowRect.height() - visibleHeight) * 0.5)));
    return rowRect.topLeft() + QPoint(0, centring);
}

void RowScrolling::scrollRowToVisible(TableView& table, long row, bool animate)
{
    if (!animate) {
        table.scrollRowToVisible(row);
        return;
    }
    const QPoint target = targetOrigin(table.rectOfRow(row), table.viewport()->height());
    const QPoint start(table.horizontalScrollBar()->value(), table.verticalScrollBar()->value());
    // The table is both parent and connection context, so the animation and its callback go with
    // it.
    auto* animation = new QVariantAnimation(&table);
    animation->setDuration(animationDuration);
    animation->setStartValue(start);
    animation->setEndValue(target);
    QObject::connect(animation, &QVariantAnimation::valueChanged, &table, [&table](const QVariant& value) {
        const QPoint origin = value.toPoint();
        table.horizontalScrollBar()->setValue(origin.x());
        table.verticalScrollBar()->setValue(origin.y());
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

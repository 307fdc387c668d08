/*
 * Paints one row's band and pill after the base class has drawn, so they lie over whatever the
 * base class paints.
 */
#include "SetlistTableRowView.h"

#include "RowDrawing.h"

void SetlistTableRowView::drawRect(QPainter& painter, const QRect& dirtyRect)
{
    TableRowView::drawRect(painter, dirtyRect);
    const QColor selectedPill = RowDrawing::rgb(46 / 256.0, 104 / 256.0, 60 / 256.0, isEmphasized() ? 1.0 : 0.8);
    RowDrawing::drawBandAndPill(painter, visibleRect(), dirtyRect, RowDrawing::grey(46 / 256.0),
        isSelected() ? selectedPill : RowDrawing::grey(61 / 256.0));
}

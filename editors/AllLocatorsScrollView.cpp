/*
 * Overrides size and painting of a Qt scroll bar. Both size hints go through
 * scrollerWidthForControlSize(), so the bar claims no thickness, while its length stays the one Qt
 * suggests. Painting sets the control size and tint again each time.
 */
#include "AllLocatorsScrollView.h"

#include "RowDrawing.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionSlider>

AllLocatorsScrollView::AllLocatorsScrollView(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
}

double AllLocatorsScrollView::scrollerWidthForControlSize(int, int)
{
    return 0.0;
}

QSize AllLocatorsScrollView::sizeHint() const
{
    const int width = int(scrollerWidthForControlSize(controlSize_, OverlayScrollerStyle));
    const QSize base = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(width, base.height()) : QSize(base.width(), width);
}

void AllLocatorsScrollView::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    controlSize_ = MiniControlSize;
    controlTint_ = ClearControlTint;
    QPainter painter(this);
    // Covers what the base class has just painted, so the knob has to be drawn after it.
    painter.fillRect(event->rect(), RowDrawing::rgb(118 / 256.0, 127 / 256.0, 136 / 256.0));
    drawKnob(painter);
}

void AllLocatorsScrollView::drawKnob(QPainter& painter)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Limits the style to the slider; groove and arrows would otherwise be drawn over the slate.
    option.subControls = QStyle::SC_ScrollBarSlider;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

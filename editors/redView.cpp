/*
 * Lets the base class paint, then covers the whole view with one grey.
 */
#include "redView.h"

#include "RowDrawing.h"

#include <QPainter>

redView::redView(QWidget* parent)
    : View(parent)
{
}

void redView::paintEvent(QPaintEvent* event)
{
    View::paintEvent(event);
    // Created after the base call because a widget can have only one active painter.
    QPainter painter(this);
    painter.fillRect(rect(), RowDrawing::grey(36 / 256.0));
}

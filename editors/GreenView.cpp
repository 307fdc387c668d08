/*
 * Lets the base view paint first, then covers its whole area with opaque green.
 */
#include "GreenView.h"

#include <QPainter>

GreenView::GreenView(QWidget* parent)
    : View(parent)
{
}

void GreenView::paintEvent(QPaintEvent* event)
{
    View::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 1, 0, 1));
}

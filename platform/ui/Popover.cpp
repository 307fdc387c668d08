/*
 * Places a frameless tool window against one edge of a rectangle and keeps it there. The
 * rectangle, its view and the edge are stored on showing, and each resize computes the position
 * from them again. While a transient popover is visible, an application-wide event filter watches
 * for presses outside it.
 */
#include "Popover.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

Popover::Popover(QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // The window follows the size hint of its content, which brings on the resize events that
    // reposition it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void Popover::setContentView(QWidget* view)
{
    if (content_ == view)
        return;
    delete content_;
    content_ = view;
    if (view)
        layout()->addWidget(view);
}

void Popover::showRelativeToRect(const QRect& rect, QWidget* view, RectEdge edge)
{
    positioningRect_ = rect;
    positioningView_ = view;
    edge_ = edge;
    adjustSize();
    show();
    raise();
    // Showing it again at an unchanged size brings no resize event, so the move is asked for here;
    // null skips the base handler.
    resizeEvent(nullptr);
}

void Popover::resizeEvent(QResizeEvent* event)
{
    if (event)
        QFrame::resizeEvent(event);
    if (!positioningView_)
        return;
    // Keeps the popover against its rectangle when its content (and so its size) changes.
    const QRect r(positioningView_->mapToGlobal(positioningRect_.topLeft()), positioningRect_.size());
    QPoint origin;
    switch (edge_) {
    case RectEdge::MaxY:
        // QRect::bottom() is the last row inside: top 10 and height 20 give 29, so the popover
        // starts at 30.
        origin = QPoint(r.center().x() - width() / 2, r.bottom() + 1);
        break;
    case RectEdge::MinY:
        origin = QPoint(r.center().x() - width() / 2, r.top() - height());
        break;
    case RectEdge::MaxX:
        origin = QPoint(r.right() + 1, r.center().y() - height() / 2);
        break;
    case RectEdge::MinX:
        origin = QPoint(r.left() - width(), r.center().y() - height() / 2);
        break;
    }
    move(origin);
}

void Popover::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (transient_)
        qApp->installEventFilter(this);
}

void Popover::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
}

bool Popover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        const QPoint where = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (!frameGeometry().contains(where))
            close();
    }
    return QFrame::eventFilter(watched, event);
}

#include "Window.h"

#include <QEvent>

Window::Window(QWidget* parent)
    : QMainWindow(parent)
{
}

void Window::setFrame(const QRect& target)
{
    // Qt positions a window by its frame but sizes it by its client area.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const int extraWidth = outer.width() - inner.width();
    const int extraHeight = outer.height() - inner.height();
    resize(target.width() - extraWidth, target.height() - extraHeight);
    move(target.topLeft());
    if (isFramed())
        frameBeforeFraming_.reset();
    else
        frameBeforeFraming_ = target;
}

bool Window::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // The window manager frames a shown window a moment later, which moves or resizes the client area.
    const QEvent::Type type = event->type();
    if (frameBeforeFraming_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) && isFramed()) {
        const QRect frame = *frameBeforeFraming_;
        frameBeforeFraming_.reset();
        setFrame(frame);
    }
    return handled;
}

bool Window::makeFirstResponder(QWidget* responder)
{
    if (!responder)
        return false;
    if (responder->focusPolicy() == Qt::NoFocus)
        return false;
    responder->setFocus(Qt::OtherFocusReason);
    return true;
}

QWidget* Window::firstResponder() const
{
    return focusWidget();
}

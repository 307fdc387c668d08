#include "Window.h"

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

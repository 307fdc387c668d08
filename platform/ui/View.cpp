/*
 * Stores each tag as a dynamic property on the widget itself, so plain Qt widgets can be tagged
 * and searched, and takes subview order from Qt's child list.
 */
#include "View.h"

#include <QVariant>

namespace {
constexpr char TagProperty[] = "velmaraViewTag";

QWidget* findTagged(QWidget* view, int tag)
{
    // Searching for NoViewTag finds the first untagged widget, since viewTag gives -1 for it.
    if (viewTag(view) == tag)
        return view;
    for (QWidget* subview : View::subviewsOf(view))
        if (QWidget* found = findTagged(subview, tag))
            return found;
    return nullptr;
}
} // namespace

int viewTag(const QWidget* view)
{
    const QVariant tag = view->property(TagProperty);
    // An unset property would convert to 0, which is a usable tag.
    return tag.isValid() ? tag.toInt() : NoViewTag;
}

void setViewTag(QWidget* view, int tag)
{
    view->setProperty(TagProperty, tag);
}

View::View(QWidget* parent)
    : QWidget(parent)
{
}

QList<QWidget*> View::subviewsOf(const QWidget* view)
{
    // Qt keeps children in stacking order: raise() moves a child to the end of the list.
    QList<QWidget*> subviews;
    for (QObject* child : view->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // A dialog can be a child too, but is a window of its own.
        if (widget && !widget->isWindow())
            subviews.append(widget);
    }
    return subviews;
}

void View::addSubview(QWidget* subview)
{
    if (subview->parentWidget() != this)
        subview->setParent(this);
    // Needed even for an existing child, which otherwise keeps its old place; setParent also hides
    // the widget, hence show().
    subview->raise();
    subview->show();
}

void View::removeFromSuperview(QWidget* view)
{
    if (view && view->parentWidget())
        view->setParent(nullptr);
}

QWidget* View::viewWithTag(int tag)
{
    return findTagged(this, tag);
}

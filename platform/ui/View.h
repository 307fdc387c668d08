#pragma once
// Views with tags and an ordered list of subviews. Any widget can stand in a view and carry a tag;
// a widget's subviews are its child widgets in stacking order, back to front (the last is in front).
#include <QList>
#include <QPoint>
#include <QWidget>

inline constexpr int NoViewTag = -1;

// The tag of any widget (NoViewTag when none was set).
int viewTag(const QWidget* view);
void setViewTag(QWidget* view, int tag);

class View : public QWidget {
    Q_OBJECT
public:
    explicit View(QWidget* parent = nullptr);

    int tag() const { return viewTag(this); }
    void setTag(int tag) { setViewTag(this, tag); }

    // Child widgets in order, back to front.
    static QList<QWidget*> subviewsOf(const QWidget* view);
    QList<QWidget*> subviews() const { return subviewsOf(this); }

    // Adds (or moves) `subview` into this view, in front of all other subviews, and shows it.
    void addSubview(QWidget* subview);
    // Takes the view out of its superview; it is hidden and kept alive by whoever owns it.
    // A view without a superview is left as it is.
    static void removeFromSuperview(QWidget* view);

    // This view when it carries the tag, else the first descendant that does (depth first, in order).
    QWidget* viewWithTag(int tag);

    void setFrameOrigin(const QPoint& origin) { move(origin); }
    void setNeedsDisplay(bool needed)
    {
        if (needed)
            update();
    }
};

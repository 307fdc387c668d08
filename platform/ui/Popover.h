#pragma once
// A small floating panel shown beside a rectangle of a view, holding a content view. It stays open
// until close() (or until its owner shows it elsewhere); a transient popover also closes when the user
// clicks anywhere outside it.
#include <QFrame>
#include <QPointer>
#include <QRect>

enum class RectEdge { MinX = 0, MinY = 1, MaxX = 2, MaxY = 3 };

class Popover : public QFrame {
    Q_OBJECT
public:
    explicit Popover(QWidget* parent = nullptr);

    QWidget* contentView() const { return content_; }
    // The popover takes ownership of the view.
    void setContentView(QWidget* view);

    // Shows the popover at the `edge` side of `rect` (in `view`'s coordinates; y grows downwards, so
    // MaxY is below the rectangle).
    void showRelativeToRect(const QRect& rect, QWidget* view, RectEdge edge);
    bool isShown() const { return isVisible(); }

    void setTransient(bool transient) { transient_ = transient; }
    bool isTransient() const { return transient_; }

    QRect positioningRect() const { return positioningRect_; }
    QWidget* positioningView() const { return positioningView_; }
    RectEdge preferredEdge() const { return edge_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* content_ = nullptr;
    QRect positioningRect_;
    QPointer<QWidget> positioningView_;
    RectEdge edge_ = RectEdge::MaxY;
    bool transient_ = false;
};

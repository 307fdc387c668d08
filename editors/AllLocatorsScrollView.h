#pragma once
// A scroller that takes no room beside the content: it reports width 0 whatever its size and style,
// and draws a slate track with the knob over it.
#include <QScrollBar>

class AllLocatorsScrollView : public QScrollBar {
    Q_OBJECT
public:
    explicit AllLocatorsScrollView(Qt::Orientation orientation, QWidget* parent = nullptr);

    enum ControlSize { RegularControlSize = 0, SmallControlSize = 1, MiniControlSize = 2 };
    enum ScrollerStyle { LegacyScrollerStyle = 0, OverlayScrollerStyle = 1 };
    static constexpr int ClearControlTint = 7;

    static double scrollerWidthForControlSize(int controlSize, int scrollerStyle);
    static bool isCompatibleWithOverlayScrollers() { return true; }

    int controlSize() const { return controlSize_; }
    int controlTint() const { return controlTint_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawKnob(QPainter& painter);

    int controlSize_ = RegularControlSize;
    int controlTint_ = 0;
};

// A drag of project packages over the running order shows where the drop would land, and a place where
// it would be refused shows nothing and is refused.
#include "InProcessApp.h"

#include "editors/SetlistTableView.h"
#include "platform/ui/Pasteboard.h"
#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QImage>
#include <QMimeData>

namespace {

class RunningOrderDropIndicator : public InProcessApp {
protected:
    void SetUp() override
    {
        startWith(app.threeSongs());
        QDir().mkpath(app.songPath(QStringLiteral("New.logicx")));
        Pasteboard(&files).setFilenames({app.songPath(QStringLiteral("New.logicx"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(runningOrder()->viewport(), &enter);
    }

    SetlistTableView* runningOrder() const { return app.interface().setlistTableView(); }

    // Moves the drag to `point` of the viewport; whether the table would take the drop there.
    bool dragTo(const QPoint& point)
    {
        QDragMoveEvent move(point, Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(runningOrder()->viewport(), &move);
        return move.isAccepted();
    }

    // How many pixels of the row boundary at `y` have the table's text colour.
    int indicatorPixelsAt(int y)
    {
        const QImage image = runningOrder()->viewport()->grab().toImage();
        const QColor text = runningOrder()->palette().color(QPalette::Text);
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            for (int dy = -1; dy <= 1; ++dy)
                if (image.pixelColor(x, std::clamp(y + dy, 0, image.height() - 1)) == text)
                    ++count;
        return count;
    }

    QMimeData files;
};

TEST_F(RunningOrderDropIndicator, aLineBetweenRowsShowsWhereTheDropLandsAndTheMiddleOfARowIsRefused)
{
    const QRect second = runningOrder()->visualRect(runningOrder()->model()->index(1, 0));
    ASSERT_TRUE(dragTo(QPoint(40, second.top() + 1)));
    const std::optional<QRect> line = runningOrder()->dropIndicatorRect();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->top(), second.top());
    EXPECT_EQ(line->height(), 0) << "a line, not a row";
    EXPECT_GT(indicatorPixelsAt(second.top()), runningOrder()->viewport()->width() / 2) << "drawn across the row";

    EXPECT_FALSE(dragTo(second.center())) << "a package dropped onto a song is refused";
    EXPECT_FALSE(runningOrder()->dropIndicatorRect().has_value());
    EXPECT_LT(indicatorPixelsAt(second.top()), 10) << "no line left behind";

    ASSERT_TRUE(dragTo(QPoint(40, second.top() + 1)));
    QDragLeaveEvent leave;
    QApplication::sendEvent(runningOrder()->viewport(), &leave);
    EXPECT_FALSE(runningOrder()->dropIndicatorRect().has_value()) << "the drag went elsewhere";
}

} // namespace

// Project packages dragged with the mouse over the running order, on the test X display: between two
// songs the table draws where they would land and takes them; over the middle of a song it refuses them.
#include "app/MainInterface.h"
#include "app/e2e-drag/RealDragTest.h"
#include "app/testsupport/AppHarness.h"
#include "editors/SetlistTableView.h"
#include "platform/midisystem/InProcessBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"

#include <QDir>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class FileDragIndicator : public RealDragTest {
protected:
    struct Seen {
        Qt::DropAction action = Qt::IgnoreAction;
        std::optional<QRect> indicator;
    };

    // Drags a new package from a widget of the test over `points` of the running order, noting at each
    // point what the drag shows, and lets go outside the window so that nothing is dropped.
    QList<Seen> dragPackageOver(const QList<QPoint>& points)
    {
        SetlistTableView* runningOrder = app.interface().setlistTableView();
        QDir().mkpath(app.songPath(QStringLiteral("New.logicx")));
        auto* data = new QMimeData;
        Pasteboard(data).setFilenames({app.songPath(QStringLiteral("New.logicx"))});
        QWidget source;
        source.resize(40, 40);
        source.show();
        auto* drag = new QDrag(&source);
        drag->setMimeData(data);
        QList<Seen> seen;
        Qt::DropAction current = Qt::IgnoreAction;
        QObject::connect(drag, &QDrag::actionChanged, &source, [&](Qt::DropAction action) { current = action; });
        int step = 0;
        for (const QPoint& point : points) {
            QTimer::singleShot(100 + 250 * step, &source, [=] { QTest::mouseMove(runningOrder->viewport(), point - QPoint(0, 2)); });
            QTimer::singleShot(180 + 250 * step, &source, [=] { QTest::mouseMove(runningOrder->viewport(), point); });
            QTimer::singleShot(330 + 250 * step, &source, [&, runningOrder] {
                seen.append({current, runningOrder->dropIndicatorRect()});
            });
            ++step;
        }
        QTimer::singleShot(100 + 250 * step, &source, [&] { drag->cancel(); });
        drag->exec(Qt::CopyAction);
        return seen;
    }
};

TEST_F(FileDragIndicator, betweenSongsALineShowsWhereThePackageLandsAndOverASongTheDragIsRefused)
{
    SetlistTableView* runningOrder = app.interface().setlistTableView();
    const QRect second = runningOrder->visualRect(runningOrder->model()->index(1, 0));
    const QList<Seen> seen = dragPackageOver({QPoint(40, second.top() + 1), second.center(), QPoint(40, second.top() + 1)});
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.at(0).action, Qt::CopyAction);
    ASSERT_TRUE(seen.at(0).indicator.has_value());
    EXPECT_EQ(seen.at(0).indicator->top(), second.top());
    EXPECT_EQ(seen.at(1).action, Qt::IgnoreAction) << "the pointer shows the drop refused";
    EXPECT_FALSE(seen.at(1).indicator.has_value());
    EXPECT_EQ(seen.at(2).action, Qt::CopyAction);
    EXPECT_EQ(runningOrder->numberOfRows(), 3) << "the drag was cancelled: nothing dropped";
}

} // namespace

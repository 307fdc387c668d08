// A right click on the running order: over a song it shows the song's whole path in a popover that a
// click anywhere else closes; below the last song it changes nothing.
#include "InProcessApp.h"

#include "editors/AllSongsTableView.h"
#include "editors/SetlistTableView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popover.h"
#include "tests/support/EventLoop.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QImage>
#include <QTest>

namespace {

class RunningOrderContextClick : public InProcessApp {
protected:
    void SetUp() override
    {
        const QString folder = app.homePath()
            + QStringLiteral("/Music/Logic Projects/2024 Tour Rehearsals/Friday at the Roundhouse/");
        longPath = folder + QStringLiteral("Crossroads Blues in E Minor with Slide Guitar.logicx");
        startWith({{QStringLiteral("Intro"), folder + QStringLiteral("Intro.logicx"), 1},
            {QStringLiteral("Crossroads Blues in E Minor with Slide Guitar"), longPath, 2}});
        app.interface().mainWindow()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.interface().mainWindow()));
    }

    SetlistTableView* runningOrder() const { return app.interface().setlistTableView(); }
    // A right click as the window system delivers it: the press, then the context menu event, then the release.
    void contextClick(const QPoint& point) const
    {
        QWidget* viewport = runningOrder()->viewport();
        QTest::mousePress(viewport, Qt::RightButton, {}, point);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &event);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, point);
    }
    QPoint centreOfRow(long row) const { return runningOrder()->visualRect(runningOrder()->model()->index(int(row), 0)).center(); }

    QString longPath;
};

TEST_F(RunningOrderContextClick, thePopoverShowsTheWholePathAndAClickOutsideClosesIt)
{
    Popover* popover = app.interface().fileNamePopover();
    contextClick(centreOfRow(1));
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return popover->isShown(); }));
    auto* text = popover->contentView()->findChild<Label*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->stringValue(), longPath);
    // The whole path in the space it is given, once the popover has laid out its new text: no line cut
    // off at the side or the bottom.
    EXPECT_TRUE(testsupport::runEventLoopUntil([&] { return popover->width() >= text->width() + 16; }, 2000));
    EXPECT_GE(text->width(), text->sizeHint().width());
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_GT(text->height(), 2 * text->fontMetrics().height()) << "a long path wraps onto more lines";
    for (QWidget* menu : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(menu) && menu->isVisible())
            menu->close();

    AllSongsTableView* library = app.interface().librarySongsTable();
    QTest::mouseClick(library->viewport(), Qt::LeftButton, {}, library->visualRect(library->model()->index(0, 0)).center());
    EXPECT_TRUE(testsupport::runEventLoopUntil([&] { return !popover->isShown(); }, 2000));
}

TEST_F(RunningOrderContextClick, aRightClickBelowTheLastSongKeepsTheSelectionAndShowsNothing)
{
    runningOrder()->selectRowIndexes({1}, false);
    const QPoint below(20, runningOrder()->viewport()->height() - 4);
    ASSERT_LT(runningOrder()->rowAt(below.y()), 0);
    contextClick(below);
    testsupport::runEventLoopFor(20);
    EXPECT_EQ(runningOrder()->selectedRowIndexes(), IndexSet({1}));
    EXPECT_FALSE(app.interface().fileNamePopover()->isShown());
}

// A title longer than its cell stays on one line (shortened in the middle), rather than wrapping onto a
// second line that the row cuts off.
TEST_F(RunningOrderContextClick, aLongTitleStaysOnOneLine)
{
    SetlistTableView* table = runningOrder();
    const QRect cell = table->visualRect(table->model()->index(1, 0));
    ASSERT_GT(table->fontMetrics().horizontalAdvance(longPath), cell.width()) << "the title does not fit";
    const QImage image = table->viewport()->grab().toImage();
    const QColor text = table->palette().color(QPalette::Text);
    int top = cell.bottom(), bottom = cell.top();
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixelColor(x, y) == text) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_LE(top, bottom) << "the title is drawn";
    EXPECT_LE(bottom - top + 1, table->fontMetrics().height()) << "one line of text";
}

} // namespace

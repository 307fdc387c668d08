// Songs dragged with the mouse from the library onto the running order, on the test X display.
#include "app/AppDelegate.h"
#include "app/MainInterface.h"
#include "app/e2e-drag/RealDragTest.h"
#include "app/testsupport/AppHarness.h"
#include "editors/AllSongsTableView.h"
#include "editors/SetlistTableView.h"
#include "library/Song.h"
#include "platform/midisystem/InProcessBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QDrag>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class LibraryDrag : public RealDragTest {
protected:
    struct DragOutcome {
        bool ran = false;
        Qt::DropAction lastAction = Qt::IgnoreAction;
    };

    // Presses on a library row, moves the mouse onto the running order and lets go there, as the user
    // drags; the steps after the first move run inside the drag's own event loop, which ends with the
    // release, so the drop has been handled when this returns.
    DragOutcome dragLibraryRowOntoRunningOrder(long libraryRow)
    {
        AllSongsTableView* library = app.interface().librarySongsTable();
        SetlistTableView* runningOrder = app.interface().setlistTableView();
        const QPoint start = library->visualRect(library->model()->index(int(libraryRow), 0)).center();
        const QPoint target(40, 10);
        DragOutcome outcome;
        QTimer::singleShot(50, library, [&] {
            if (auto* drag = library->findChild<QDrag*>()) {
                outcome.ran = true;
                QObject::connect(drag, &QDrag::actionChanged, library, [&](Qt::DropAction action) { outcome.lastAction = action; });
            }
            QTest::mouseMove(runningOrder->viewport(), target - QPoint(0, 3));
        });
        QTimer::singleShot(150, library, [=] { QTest::mouseMove(runningOrder->viewport(), target); });
        QTimer::singleShot(300, library, [=] { QTest::mouseRelease(runningOrder->viewport(), Qt::LeftButton, {}, target); });
        QTest::mousePress(library->viewport(), Qt::LeftButton, {}, start);
        // The first move makes the press a drag, the second starts it.
        QTest::mouseMove(library->viewport(), start + QPoint(30, 20));
        QTest::mouseMove(library->viewport(), start + QPoint(60, 40));
        return outcome;
    }

    void clickButton(const QString& title)
    {
        for (auto* button : app.interface().mainWindow()->findChildren<QAbstractButton*>())
            if (button->text() == title && button->isVisible())
                return QTest::mouseClick(button, Qt::LeftButton);
        FAIL() << "no button " << title.toStdString();
    }

    int songRecords() const { return int(app.interface().allSongsArrayController()->arrangedObjects().size()); }
};

TEST_F(LibraryDrag, aLibrarySongDroppedOnTheRunningOrderJoinsTheCurrentSetlist)
{
    const int before = songRecords();
    const DragOutcome outcome = dragLibraryRowOntoRunningOrder(0);
    ASSERT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.lastAction, Qt::CopyAction);
    EXPECT_EQ(songRecords(), before + 1);
    EXPECT_EQ(app.interface().setlistTableView()->numberOfRows(), 4);
}

TEST_F(LibraryDrag, withoutACurrentSetlistALibrarySongDroppedOnTheRunningOrderIsRefusedAndMakesNothing)
{
    clickButton(QStringLiteral("Remove Setlist"));
    ASSERT_TRUE(app.interface().allSetlistsArrayController()->arrangedObjects().isEmpty());
    const int before = songRecords();

    const DragOutcome outcome = dragLibraryRowOntoRunningOrder(0);
    ASSERT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.lastAction, Qt::IgnoreAction) << "the pointer shows the drop refused";
    EXPECT_EQ(songRecords(), before) << "no song record in no setlist";
    EXPECT_EQ(app.interface().setlistTableView()->numberOfRows(), 0);
}

} // namespace

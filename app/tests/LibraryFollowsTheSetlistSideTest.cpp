// The library tables show what the setlist side adds and deletes, and the song-details library table
// chooses the song whose messages are listed, as the user works the main window.
#include "InProcessApp.h"

#include "editors/AllSongsTableView.h"
#include "editors/MidiMessageTableVIew.h"
#include "editors/PasteboardTypes.h"
#include "editors/SetlistTableView.h"
#include "editors/midiMessageTableViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "platform/ui/SegmentedControl.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// The button with this title in the main window.
Button* buttonTitled(QWidget* window, const QString& title)
{
    for (Button* button : window->findChildren<Button*>())
        if (button->text() == title)
            return button;
    return nullptr;
}

class LibraryFollowsTheSetlistSide : public InProcessApp {
protected:
    void SetUp() override { startWith(app.threeSongs()); }

    // The titles of the table's rows, as its data source gives them now.
    static QStringList libraryTitles(TableView* table)
    {
        QStringList titles;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            titles.append(table->model()->index(row, 0).data().toString());
        return titles;
    }

    // Whether the table's view was told to take its rows again since the last call: a table that is not
    // told goes on showing the rows it had until something else makes it lay them out again.
    struct ToldOfNewRows {
        explicit ToldOfNewRows(TableView* table)
            : spy(table->model(), &QAbstractItemModel::modelReset)
        {
        }
        bool takeTold()
        {
            const bool told = !spy.isEmpty();
            spy.clear();
            return told;
        }
        QSignalSpy spy;
    };

    // Drops file names on the running order between rows, as a drop from the file manager arrives.
    void dropFiles(const QStringList& paths)
    {
        SetlistTableView* runningOrder = app.interface().setlistTableView();
        QMimeData data;
        Pasteboard(&data).setFilenames(paths);
        const QPoint between = runningOrder->visualRect(runningOrder->model()->index(0, 0)).topLeft() + QPoint(10, 1);
        QDragEnterEvent enter(between, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(runningOrder->viewport(), &enter);
        QDragMoveEvent move(between, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(runningOrder->viewport(), &move);
        QDropEvent drop(between, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(runningOrder->viewport(), &drop);
    }

    void showSongDetails()
    {
        SegmentedControl* control = app.interface().topButtons();
        QTest::mouseClick(control->buttonForSegment(2), Qt::LeftButton);
    }
};

TEST_F(LibraryFollowsTheSetlistSide, bothLibraryTablesShowSongsAddedOrDeletedThroughTheRunningOrder)
{
    const MainInterface& ui = app.interface();
    const QList<TableView*> libraries {ui.librarySongsTable(), ui.songDetailsTable()};
    ToldOfNewRows library(libraries.at(0)), details(libraries.at(1));
    const auto expectBothShow = [&](const QString& title, bool shown, const char* after) {
        EXPECT_TRUE(library.takeTold()) << "library table, after " << after;
        EXPECT_TRUE(details.takeTold()) << "song-details table, after " << after;
        for (TableView* table : libraries)
            EXPECT_EQ(libraryTitles(table).contains(title), shown) << after;
    };
    QDir().mkpath(app.songPath(QStringLiteral("Dropped.logicx")));
    dropFiles({app.songPath(QStringLiteral("Dropped.logicx"))});
    expectBothShow(QStringLiteral("Dropped"), true, "the file drop");

    ScriptedModalResponder responder;
    QDir().mkpath(app.songPath(QStringLiteral("Chosen.logicx")));
    responder.queueOpenPanelPaths({app.songPath(QStringLiteral("Chosen.logicx"))});
    QTest::mouseClick(buttonTitled(ui.mainWindow(), QStringLiteral("Add Song...")), Qt::LeftButton);
    expectBothShow(QStringLiteral("Chosen"), true, "Add Song...");

    SetlistTableView* runningOrder = ui.setlistTableView();
    runningOrder->selectRowIndexes({0}, false);
    const QString doomed = runningOrder->objectValue(0, 0).toString();
    library.takeTold();
    details.takeTold();
    QMenu* menu = runningOrder->contextMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Delete from Library and All Setlists"))
            action->trigger();
    expectBothShow(doomed, false, "Delete from Library and All Setlists");
}

TEST_F(LibraryFollowsTheSetlistSide, aClickOrAnArrowKeyInTheSongDetailsTableChoosesTheSongWhoseMessagesAreListed)
{
    const MainInterface& ui = app.interface();
    showSongDetails();
    AllSongsTableView* songs = ui.songDetailsTable();
    MidiMessageTableVIew* messages = ui.midiMessageTable();
    QTest::mouseClick(songs->viewport(), Qt::LeftButton, {}, songs->visualRect(songs->model()->index(1, 0)).center());
    ASSERT_EQ(songs->selectedRowIndexes(), IndexSet({1}));
    QTest::mouseClick(buttonTitled(ui.mainWindow(), QStringLiteral("Add Message")), Qt::LeftButton);
    QTest::mouseClick(buttonTitled(ui.mainWindow(), QStringLiteral("Add Message")), Qt::LeftButton);
    EXPECT_EQ(messages->model()->rowCount(), 2) << "B's two messages";

    QTest::mouseClick(songs->viewport(), Qt::LeftButton, {}, songs->visualRect(songs->model()->index(0, 0)).center());
    EXPECT_EQ(songs->selectedRowIndexes(), IndexSet({0}));
    EXPECT_EQ(messages->model()->rowCount(), 0) << "A has none";

    songs->setFocus();
    QTest::keyClick(songs, Qt::Key_Down);
    EXPECT_EQ(songs->selectedRowIndexes(), IndexSet({1}));
    EXPECT_EQ(messages->model()->rowCount(), 2);
}

} // namespace

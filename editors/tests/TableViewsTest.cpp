// The table classes: drop types, context click of the running order, end-of-editing notifications,
// the cell font of the list of setlists and the scroll to a row.
#include "TableViewsFixture.h"

#include "editors/AllSongsTableView.h"
#include "editors/CurrentSetlistTableView.h"
#include "editors/MidiMessageTableVIew.h"
#include "editors/PasteboardTypes.h"
#include "editors/RowScrolling.h"
#include "editors/SetlistTableView.h"
#include "editors/TopListOfSetlistsTableView.h"
#include "platform/ui/Pasteboard.h"
#include "tests/support/EventLoop.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QAbstractItemDelegate>

#include <gtest/gtest.h>

#include <functional>

using namespace tableviews;

namespace {

// What a table class registers for dragging and which of two sample drags it then accepts. The
// list is compared with its order.
struct DropTypesCase {
    const char* name;
    std::function<std::unique_ptr<TableView>()> make;
    QStringList registered;
    bool takesLibrarySongs;
    bool takesFiles;
};

template <typename Table>
std::function<std::unique_ptr<TableView>()> awoken()
{
    return [] {
        auto table = std::make_unique<Table>();
        // The message table is used as constructed. With if constexpr the call isn't even compiled
        // for that class.
        if constexpr (!std::is_same_v<Table, MidiMessageTableVIew>)
            table->awakeFromNib();
        return table;
    };
}

// Sends the event straight to the viewport, where an item view receives its drags, and reads the
// answer from the accepted flag. No real drag is started, so no drop follows.
bool offersDrag(TableView& table, QMimeData& data)
{
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table.viewport(), &enter);
    return enter.isAccepted();
}

class DropTypes : public testing::TestWithParam<DropTypesCase> { };

TEST_P(DropTypes, RegistersItsTypesInOrderAndIsOfferedOnlyThose)
{
    const DropTypesCase& c = GetParam();
    std::unique_ptr<TableView> table = c.make();
    EmptyRows rows(3);
    fillTable(*table, rows);
    EXPECT_EQ(table->registeredDraggedTypes(), c.registered);

    QMimeData librarySongs;
    // This drag carries SetlistTableViewPboardType alone, so a table that registers
    // AllSongTableViewPboardType but not this type must refuse it.
    Pasteboard(&librarySongs).setData(QByteArray("uris"), SetlistTableViewPboardType);
    EXPECT_EQ(offersDrag(*table, librarySongs), c.takesLibrarySongs);

    QMimeData files;
    Pasteboard(&files).setFilenames({ QStringLiteral("/tmp/Song.logicx") });
    EXPECT_EQ(offersDrag(*table, files), c.takesFiles);
}

// The two flags follow from the lists: the first is true where SetlistTableViewPboardType is
// registered, the second where NSFilenamesPboardType is. The message table registers nothing and
// refuses both drags.
INSTANTIATE_TEST_SUITE_P(EveryTableClass, DropTypes,
    testing::Values(
        DropTypesCase { "AllSongs", awoken<AllSongsTableView>(),
            { AllSongTableViewPboardType, NSFilenamesPboardType }, false, true },
        DropTypesCase { "Setlist", awoken<SetlistTableView>(),
            { AllSongTableViewPboardType, SetlistTableViewPboardType, NSFilenamesPboardType }, true, true },
        DropTypesCase { "TopList", awoken<TopListOfSetlistsTableView>(),
            { AllSongTableViewPboardType, SetlistTableViewPboardType }, true, false },
        DropTypesCase { "CurrentSetlist", awoken<CurrentSetlistTableView>(),
            { AllSongTableViewPboardType, NSFilenamesPboardType }, false, true },
        DropTypesCase { "MidiMessages", awoken<MidiMessageTableVIew>(), {}, false, false }),
    [](const testing::TestParamInfo<DropTypesCase>& info) { return std::string(info.param.name); });

TEST(TableViews, RunningOrderTakesTheRegularHighlightAndTheLibraryTableReloadsOnWaking)
{
    SetlistTableView running;
    // Set to another value first, so that the 0 read below must come from waking.
    running.setSelectionHighlightStyle(1);
    running.awakeFromNib();
    EXPECT_EQ(running.selectionHighlightStyle(), 0);

    AllSongsTableView library;
    EmptyRows none(0);
    fillTable(library, none);
    EmptyRows four(4);
    library.setDataSource(&four);
    EmptyRows two(2);
    library.setDataSource(&two);
    // Selected before waking, so that the checks below show the reload keeping the selection as
    // well as the two rows of the latest data source.
    library.selectRowIndexes({ 1 }, false);
    library.awakeFromNib();
    EXPECT_EQ(library.model()->rowCount(), 2);
    EXPECT_EQ(library.selectedRowIndexes(), IndexSet({ 1 }));
}

// Context click of the running order, rows of kRowHeight points from y = 0.
struct ContextClickCase {
    // clickedRow may lie past the last row: row 8 of six is clicked at y = 8 * 20 + 10 = 170,
    // below the rows, which end at 120, but still inside the table's height of 200.
    const char* name;
    IndexSet selectedBefore;
    long clickedRow;
    IndexSet selectedAfter;
    bool menuAndNotification;
};

class RunningOrderContextClick : public testing::TestWithParam<ContextClickCase> { };

TEST_P(RunningOrderContextClick, SelectsTheRowPostsAndReturnsTheMenu)
{
    const ContextClickCase& c = GetParam();
    SetlistTableView table;
    EmptyRows rows(6);
    fillTable(table, rows);
    QMenu menu;
    table.setContextMenu(&menu);
    table.selectRowIndexes(c.selectedBefore, false);

    // Created after the selection is set up, so it holds only what the click posts. It listens for
    // three notifications, and comparing the whole list also shows that the other two stayed out.
    NotificationRecorder recorder;
    QMenu* shown = table.menuForEvent(QPoint(10, int(c.clickedRow) * kRowHeight + kRowHeight / 2));

    EXPECT_EQ(shown, c.menuAndNotification ? &menu : nullptr);
    EXPECT_EQ(recorder.posted, c.menuAndNotification ? QStringList { RightClickNotification } : QStringList {});
    EXPECT_EQ(table.selectedRowIndexes(), c.selectedAfter);
}

// A click on the row the table reports as selected leaves the selection alone; a click on another
// row makes that row the only selected one, even if it was part of the selection. With rows 2 and
// 5 selected, 5 is the reported one: clicking it keeps both, clicking 2 leaves just 2. Below the
// last row nothing changes, and neither menu nor notification comes.
INSTANTIATE_TEST_SUITE_P(Rows, RunningOrderContextClick,
    testing::Values(
        ContextClickCase { "BelowTheLastRow", { 3 }, 8, { 3 }, false },
        ContextClickCase { "UnselectedRow", { 1 }, 4, { 4 }, true },
        ContextClickCase { "TheOneSelectedRow", { 2 }, 2, { 2 }, true },
        ContextClickCase { "ReportedRowOfTwo", { 2, 5 }, 5, { 2, 5 }, true },
        ContextClickCase { "OtherRowOfTwo", { 2, 5 }, 2, { 2 }, true },
        ContextClickCase { "NothingSelected", {}, 0, { 0 }, true }),
    [](const testing::TestParamInfo<ContextClickCase>& info) { return std::string(info.param.name); });

TEST(TableViews, RunningOrderWithoutMenuStillSelectsAndPosts)
{
    SetlistTableView table;
    EmptyRows rows(3);
    fillTable(table, rows);
    NotificationRecorder recorder;
    // The point at y = 23 lies in row 1. The missing menu changes the return value alone;
    // selection and notification happen as usual.
    EXPECT_EQ(table.menuForEvent(QPoint(10, kRowHeight + 3)), nullptr);
    EXPECT_EQ(recorder.posted, QStringList { RightClickNotification });
    EXPECT_EQ(table.selectedRowIndexes(), IndexSet({ 1 }));
}

TEST(TableViews, ContextMenuEventOverARowPostsBeforeTheMenuShows)
{
    SetlistTableView table;
    EmptyRows rows(3);
    fillTable(table, rows);
    QMenu menu;
    menu.addAction(QStringLiteral("Show Path"));
    table.setContextMenu(&menu);
    table.show();
    // Starts as true, so a notification that never arrives fails the check below just as one
    // posted too late does.
    bool menuShownWhenPosted = true;
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(RightClickNotification,
        [&](const Notification&) { menuShownWhenPosted = menu.isVisible(); });

    const QPoint point(10, 2 * kRowHeight + 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, table.viewport()->mapToGlobal(point));
    // Delivered synchronously: when the call returns, the notification has been posted and the
    // menu is open. The observer captures local variables and is removed right after.
    QCoreApplication::sendEvent(table.viewport(), &event);
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_FALSE(menuShownWhenPosted);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(table.selectedRowIndexes(), IndexSet({ 2 }));
    menu.hide();
}

struct EndOfEditingCase {
    const char* name;
    std::function<std::unique_ptr<TableView>()> make;
    QString text;
    QStringList posted;
};

class EndOfEditing : public testing::TestWithParam<EndOfEditingCase> { };

TEST_P(EndOfEditing, PostsInOrder)
{
    const EndOfEditingCase& c = GetParam();
    std::unique_ptr<TableView> table = c.make();
    NotificationRecorder recorder;
    // Called directly with the final text, so no editor is opened; the in-place edit has a test of
    // its own below.
    table->textDidEndEditing(c.text);
    EXPECT_EQ(recorder.posted, c.posted);
}

// Only the list of setlists reports a blank name, and it does so before the general change. Blank
// means an empty string: two spaces count as a name. The message table posts nothing.
INSTANTIATE_TEST_SUITE_P(Tables, EndOfEditing,
    testing::Values(
        EndOfEditingCase { "SetlistNameEmptied", awoken<TopListOfSetlistsTableView>(), QString(),
            { BlankSetlistNotification, SongsChangedNotification } },
        EndOfEditingCase { "SetlistNameOfSpaces", awoken<TopListOfSetlistsTableView>(), QStringLiteral("  "),
            { SongsChangedNotification } },
        EndOfEditingCase { "SetlistNamed", awoken<TopListOfSetlistsTableView>(), QStringLiteral("Tour"),
            { SongsChangedNotification } },
        EndOfEditingCase { "LibraryEmptied", awoken<AllSongsTableView>(), QString(), { SongsChangedNotification } },
        EndOfEditingCase { "RunningOrderEmptied", awoken<SetlistTableView>(), QString(), { SongsChangedNotification } },
        EndOfEditingCase { "MidiMessages", awoken<MidiMessageTableVIew>(), QString(), {} }),
    [](const testing::TestParamInfo<EndOfEditingCase>& info) { return std::string(info.param.name); });

TEST(TableViews, InPlaceEditOfASetlistNamePostsAfterTheValueIsStored)
{
    class Names : public EmptyRows {
    public:
        Names()
            : EmptyRows(1)
        {
        }
        // Keeps the edited value, so the test can compare the moment of storing with the moment of
        // posting.
        void setObjectValue(TableView*, const QVariant& value, const TableColumn&, long) override { stored = value.toString(); }
        QString stored = QStringLiteral("Tour");
    };
    TopListOfSetlistsTableView table;
    Names names;
    fillTable(table, names);
    table.show();
    // A text that isn't empty, so the isEmpty() check below also fails when the notification is
    // never posted.
    QString storedWhenBlankPosted = QStringLiteral("not posted");
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(BlankSetlistNotification,
        [&](const Notification&) { storedWhenBlankPosted = names.stored; });
    NotificationRecorder recorder;

    // Opens the cell's editor, a QLineEdit created as a child of the viewport; fillTable() makes
    // the column editable.
    table.edit(table.model()->index(0, 0));
    auto* field = table.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->clear();
    table.setFocus();
    // Emits the delegate's signal by hand, as the delegate does when an edit is finished, so the
    // commit doesn't depend on the window system delivering a focus change.
    emit table.itemDelegate()->commitData(field);
    // With the editor still open the value reaches the data source once control is back in the event loop.
    testsupport::runEventLoopUntil([&] { return recorder.posted.size() >= 2; }, 2000);
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(recorder.posted, QStringList({ BlankSetlistNotification, SongsChangedNotification }));
    EXPECT_TRUE(storedWhenBlankPosted.isEmpty()) << "the observer sees the emptied name";
    EXPECT_EQ(names.stored, QString());
}

TEST(TableViews, SetlistCellsUseDosisMediumAtTenPoints)
{
    TopListOfSetlistsTableView table;
    EmptyRows rows(3);
    fillTable(table, rows);
    const TableColumn& column = table.tableColumns().first();
    // Row 40 is past the three rows of the table: the font depends on the column being given, not
    // on the row.
    for (long row : { 0L, 2L, 40L }) {
        const std::optional<QFont> font = table.dataCellForTableColumn(&table, &column, row);
        ASSERT_TRUE(font.has_value());
        // QFontInfo describes the font that was really matched, so a missing Dosis shows up here
        // instead of being hidden by a substitute.
        EXPECT_EQ(QFontInfo(*font).family(), QStringLiteral("Dosis"));
        EXPECT_EQ(QFontInfo(*font).styleName(), QStringLiteral("Medium"));
        EXPECT_DOUBLE_EQ(font->pointSizeF(), 10.0);
    }
    // The same font must also come out of the model under FontRole, which is where Qt's item
    // delegates get it from.
    const QFont shown = table.model()->data(table.model()->index(1, 0), Qt::FontRole).value<QFont>();
    EXPECT_EQ(QFontInfo(shown).styleName(), QStringLiteral("Medium"));
    EXPECT_DOUBLE_EQ(shown.pointSizeF(), 10.0);
}

TEST(TableViews, SetlistsAnswerNoDataCellWithoutAColumn)
{
    TopListOfSetlistsTableView table;
    EXPECT_FALSE(table.dataCellForTableColumn(&table, nullptr, 0).has_value());
}

// added is the distance from the row's top edge at y = 100 to the expected scroll origin.
struct ScrollTargetCase {
    int rowHeight;
    int visibleHeight;
    int added;
};

class ScrollTarget : public testing::TestWithParam<ScrollTargetCase> { };

TEST_P(ScrollTarget, TopEdgeOrCentred)
{
    const ScrollTargetCase& c = GetParam();
    const QRect row(0, 100, 300, c.rowHeight);
    EXPECT_EQ(RowScrolling::targetOrigin(row, c.visibleHeight), QPoint(0, 100 + c.added));
}

// A row that fits, including one exactly as high as the view, goes to the top edge. A taller one
// is centred by half of its excess, rounded up: 40 in 30 gives 5, 41 gives 11 / 2 = 5.5 and so 6,
// and 31 gives 1.
INSTANTIATE_TEST_SUITE_P(Heights, ScrollTarget,
    testing::Values(ScrollTargetCase { 17, 300, 0 }, ScrollTargetCase { 40, 30, 5 }, ScrollTargetCase { 41, 30, 6 },
        ScrollTargetCase { 31, 30, 1 }, ScrollTargetCase { 30, 30, 0 }));

// Each of the three tables with the animated scroll, as a TableView with the scroll call.
struct ScrollingTable {
    const char* name;
    std::function<std::unique_ptr<TableView>()> make;
    std::function<void(TableView&, long, bool)> scroll;
};

template <typename Table>
ScrollingTable scrolling(const char* name)
{
    // The call with the animate argument belongs to the three table classes, so the table is cast
    // back. The cast holds because make and scroll in one entry come from the same Table.
    return { name, [] { return std::make_unique<Table>(); },
        [](TableView& table, long row, bool animate) { static_cast<Table&>(table).scrollRowToVisible(row, animate); } };
}

class AnimatedScroll : public testing::TestWithParam<ScrollingTable> { };

TEST_P(AnimatedScroll, BringsTheRowToTheTopEdge)
{
    std::unique_ptr<TableView> table = GetParam().make();
    EmptyRows rows(50);
    fillTable(*table, rows, 300, 200);
    table->show();
    GetParam().scroll(*table, 20, true);
    // Row 20 starts at 20 * 20 = 400, well within the scroll range of 50 * 20 - 200 = 800, so it
    // can reach the top edge. The position is waited for because the animation runs in the event
    // loop.
    EXPECT_TRUE(testsupport::runEventLoopUntil([&] { return table->verticalScrollBar()->value() == 20 * kRowHeight; }))
        << table->verticalScrollBar()->value();
}

TEST_P(AnimatedScroll, WithoutAnimationIsThePlainScroll)
{
    std::unique_ptr<TableView> table = GetParam().make();
    EmptyRows rows(50);
    fillTable(*table, rows, 300, 200);
    table->show();
    // An ordinary TableView of the same size and rows serves as the reference, so no pixel
    // position has to be written down here.
    TableView plain;
    EmptyRows same(50);
    fillTable(plain, same, 300, 200);
    plain.show();

    GetParam().scroll(*table, 20, false);
    plain.scrollRowToVisible(20);
    // Makes sure that the reference really moved; otherwise two tables that both stayed at 0 would
    // pass as equal. Both values are read without running the event loop, so the scroll must be
    // complete when the call returns.
    EXPECT_GT(plain.verticalScrollBar()->value(), 0);
    EXPECT_EQ(table->verticalScrollBar()->value(), plain.verticalScrollBar()->value());
}

INSTANTIATE_TEST_SUITE_P(Tables, AnimatedScroll,
    testing::Values(scrolling<AllSongsTableView>("AllSongs"), scrolling<SetlistTableView>("Setlist"),
        scrolling<TopListOfSetlistsTableView>("TopList")),
    [](const testing::TestParamInfo<ScrollingTable>& info) { return std::string(info.param.name); });

} // namespace

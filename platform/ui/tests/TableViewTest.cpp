/*
 * Checks TableView in two settings: fed by a data source, and bound to array controllers over a
 * real store. In the first, RowsSource serves numbered rows and is the delegate too, and tests
 * read back its log to see which callbacks ran and in what order. Mouse and drag events go to the
 * viewport and use its coordinates, while rectOfRow and rowAtPoint speak in content coordinates.
 * In the second, a selection in the group table passes through the groups controller to the
 * members controller and on to the member table.
 */
#include "StoreFixture.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/TableView.h"

#include "tests/support/EventLoop.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

namespace {

// A data source of `rows` numbered rows that records what it is asked.
struct RowsSource : TableViewDataSource, TableViewDelegate {
    // Tests that change this call reloadData() before they look at the table again.
    long rows = 50;
    // What the values begin with instead of the column's identifier.
    QString prefix;
    // One entry for each stored value, drop check and accepted drop, in call order. "validate 3 0
    // org.example.rows" gives the row, the operation as a number and the types on the pasteboard.
    QStringList calls;
    // -1 matches no row, so by default every row may be selected.
    long refusedRow = -1;
    DragOperation answer = DragOperationCopy;
    // When set, validateDrop moves the drop to this row and operation before it answers.
    std::optional<std::pair<long, DropOperation>> retarget;

    long numberOfRowsInTableView(TableView*) override { return rows; }
    QVariant objectValueForTableColumn(TableView*, const TableColumn& column, long row) override
    {
        return QString("%1 %2").arg(prefix.isEmpty() ? column.identifier : prefix).arg(row);
    }
    void setObjectValue(TableView*, const QVariant& value, const TableColumn&, long row) override
    {
        calls.append(QString("set %1 %2").arg(row).arg(value.toString()));
    }
    DragOperation validateDrop(TableView* table, DraggingInfo& info, long row, DropOperation operation) override
    {
        // Logged before the retarget, so the entry holds the row and operation that the table
        // proposed, not those the drop is moved to.
        calls.append(QString("validate %1 %2 %3").arg(row).arg(int(operation)).arg(info.pasteboard.types().join(",")));
        if (retarget)
            table->setDropRow(retarget->first, retarget->second);
        return answer;
    }
    bool acceptDrop(TableView*, DraggingInfo& info, long row, DropOperation operation) override
    {
        // The entry includes the payload, which shows that the data reached the data source and
        // not just its type.
        calls.append(QString("accept %1 %2 %3").arg(row).arg(int(operation)).arg(
            QString::fromUtf8(info.pasteboard.dataForType("org.example.rows"))));
        return true;
    }
    bool shouldSelectRow(TableView*, long row) override { return row != refusedRow; }
};

// Writes the end of an edit into a list that the test supplies, so log must be set before an edit
// ends.
class EditedTable : public TableView {
public:
    QStringList* log = nullptr;
    void textDidEndEditing(const QString& text) override { log->append("end " + text); }
};

// Shows one column of 50 rows in a table of 300 by 200 pixels, too low for all of them, so there
// is something to scroll. source is declared before table and therefore outlives it, as it must,
// because the table is given its address twice.
class TableViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The third field stays empty here because the values come from the data source; the bound
        // tables further down put a record key there.
        table.addTableColumn({ "title", "Title", {}, true });
        table.setDataSource(&source);
        table.setTableDelegate(&source);
        table.resize(300, 200);
        table.show();
    }

    // Takes the scroll value off the content position to get a point for an event. With rows 30
    // pixels high and the scroll at 60, the centre of row 3 is at 104 in the content and at 44 in
    // the viewport.
    QPoint viewportCentreOfRow(long row)
    {
        return QPoint(20, table.rectOfRow(row).center().y() - table.verticalScrollBar()->value());
    }

    RowsSource source;
    EditedTable table;
};

} // namespace

TEST_F(TableViewTest, SelectReplacingOrExtendingAndTheSelectedRow)
{
    table.selectRowIndexes({ 2, 5 }, false);
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet { 2, 5 }));
    // selectedRow() follows the latest call rather than the order of the rows: it is 5 after { 2,
    // 5 } and becomes 1 once the selection is extended by { 1 }.
    EXPECT_EQ(table.selectedRow(), 5);
    EXPECT_EQ(table.numberOfSelectedRows(), 2);

    table.selectRowIndexes({ 1 }, true);
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet { 1, 2, 5 }));
    EXPECT_EQ(table.selectedRow(), 1);

    table.selectRowIndexes({ 7, 99 }, false); // rows that do not exist are left out
    EXPECT_EQ(table.selectedRowIndexes(), IndexSet { 7 });

    // Replacing with an empty set clears the selection, and -1 then stands for no selected row.
    table.selectRowIndexes({}, false);
    EXPECT_EQ(table.selectedRow(), -1);
    EXPECT_EQ(table.numberOfSelectedRows(), 0);
}

TEST_F(TableViewTest, ReloadKeepsTheRowsThatRemain)
{
    // One row on each side of the new end: with 10 rows left, row 3 stays selected and row 40
    // drops out. The last valid index is then 9, so asking for row 10 gives an invalid QVariant.
    table.selectRowIndexes({ 3, 40 }, false);
    source.rows = 10;
    table.reloadData();
    EXPECT_EQ(table.numberOfRows(), 10);
    EXPECT_EQ(table.selectedRowIndexes(), IndexSet { 3 });
    EXPECT_EQ(table.objectValue(9, 0).toString(), "title 9");
    EXPECT_FALSE(table.objectValue(10, 0).isValid());
}

TEST_F(TableViewTest, AReloadOfAsManyRowsKeepsAClickUnderWayAndShowsTheNewValues)
{
    // A stretched last section would fill the viewport whatever it holds. With stretching off, the
    // width of the only column depends on its contents.
    table.horizontalHeader()->setStretchLastSection(false);
    table.horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Row 4 is selected first so that the click on row 2 has something to change. Finding { 2 }
    // after the reload shows that the click's result was kept.
    table.selectRowIndexes({ 4 }, false);
    const QPoint cell = viewportCentreOfRow(2);
    QTest::mousePress(table.viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, cell);
    // Measured before the longer values come in, as the base for the check that the column grew.
    const int narrow = table.columnWidth(0);
    source.prefix = "a much longer title than before";
    table.reloadData();
    EXPECT_EQ(table.objectValue(2, 0).toString(), "a much longer title than before 2");
    EXPECT_EQ(table.selectedRowIndexes(), IndexSet { 2 });
    // The header may put off resizing until the event loop runs, so the new width is waited for
    // instead of read at once.
    EXPECT_TRUE(testsupport::runEventLoopUntil([&] { return table.columnWidth(0) > narrow; }))
        << "the column fits its new contents";

    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, cell);
    EXPECT_TRUE(table.isEditing()) << "the double click that the reload came in the middle of";
}

TEST_F(TableViewTest, RectOfRowAndRowAtPointAgreeWhateverTheScroll)
{
    const QRect first = table.rectOfRow(0);
    const QRect fifth = table.rectOfRow(4);
    EXPECT_EQ(first.top(), 0);
    EXPECT_EQ(fifth.top(), 4 * first.height());
    // Rows run from 0 to 49, so 50 and -1 lie just outside on either side.
    EXPECT_TRUE(table.rectOfRow(50).isEmpty());
    EXPECT_TRUE(table.rectOfRow(-1).isEmpty());

    table.scrollRowToVisible(45);
    EXPECT_GT(table.verticalScrollBar()->value(), 0);
    const QRect row45 = table.rectOfRow(45);
    EXPECT_EQ(row45.top(), 45 * first.height()); // content coordinates do not move with the scroll
    EXPECT_EQ(table.rowAtPoint(row45.center()), 45);
    EXPECT_EQ(table.rowAtPoint(fifth.center()), 4);
    // Row 49 ends right above 50 times the row height, so a point 2 pixels past that is on no row.
    EXPECT_EQ(table.rowAtPoint(QPoint(5, 50 * first.height() + 2)), -1); // below the last row
    EXPECT_EQ(table.rowAtPoint(QPoint(-1, 2)), -1);
    // The row is within the visible area.
    const int top = row45.top() - table.verticalScrollBar()->value();
    EXPECT_GE(top, 0);
    EXPECT_LE(top + row45.height(), table.viewport()->height());
}

TEST_F(TableViewTest, ClicksSelectUnlessTheDelegateRefuses)
{
    source.refusedRow = 2;
    int changes = 0;
    QObject::connect(&table, &TableView::selectionDidChange, [&] { ++changes; });
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, viewportCentreOfRow(1));
    EXPECT_EQ(table.selectedRow(), 1);
    // The refused click leaves row 1 selected and sends no selectionDidChange, so the count stays
    // at the one change from the first click.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, viewportCentreOfRow(2));
    EXPECT_EQ(table.selectedRow(), 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(TableViewTest, ContextClickAsksForTheMenuAtTheContentPoint)
{
    // Notes each point it is asked about and passes the call on, so the menu still comes from the
    // base class.
    struct MenuTable : TableView {
        QList<QPoint> asked;
        QMenu* menuForEvent(const QPoint& point) override
        {
            asked.append(point);
            return TableView::menuForEvent(point);
        }
    } menuTable;
    menuTable.addTableColumn({ "title", "Title", {}, true });
    menuTable.setDataSource(&source);
    menuTable.resize(300, 200);
    menuTable.show();
    QMenu menu;
    menu.addAction("Show");
    menuTable.setContextMenu(&menu);
    menuTable.scrollRowToVisible(30);

    // The event is at y 5 in the viewport. If the table is scrolled by 300, the menu must be asked
    // for at y 305 of the content.
    const int scrolled = menuTable.verticalScrollBar()->value();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 5), menuTable.viewport()->mapToGlobal(QPoint(10, 5)));
    QCoreApplication::sendEvent(menuTable.viewport(), &event);
    ASSERT_EQ(menuTable.asked.size(), 1);
    EXPECT_EQ(menuTable.asked.first(), QPoint(10, 5 + scrolled));
    EXPECT_TRUE(menu.isVisible()); // popped up without blocking
    menu.close();
}

TEST_F(TableViewTest, DropsOfRegisteredTypesGoToTheDataSource)
{
    table.registerForDraggedTypes({ "org.example.rows", NSFilenamesPboardType });
    // Registering a type again must neither list it twice nor drop the types registered before.
    table.registerForDraggedTypes({ "org.example.rows" });
    EXPECT_EQ(table.registeredDraggedTypes(), (QStringList { "org.example.rows", NSFilenamesPboardType }));

    QMimeData data;
    // Pasteboard writes into the QMimeData it is given, so the temporary can go while data keeps
    // the value for the events below.
    Pasteboard(&data).setData("uris", "org.example.rows");
    const QPoint onRow3 = viewportCentreOfRow(3);
    // The events follow the order of a real drag: enter, move, drop.
    QDragEnterEvent enter(onRow3, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(table.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(onRow3, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(table.viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    // The drag offers both copy and move; the data source's answer decides which one the event
    // ends up with.
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(onRow3), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(table.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());

    // The enter event asks the data source nothing, while the move and the drop each run one
    // check, hence two validate entries before the accept. In the entries, 0 is a drop on the row
    // and 1 a drop above it.
    EXPECT_EQ(source.calls, (QStringList { "validate 3 0 org.example.rows",
                                "validate 3 0 org.example.rows", "accept 3 0 uris" }));

    // Below the last row: above the row after it.
    source.calls.clear();
    source.rows = 2;
    table.reloadData();
    const QPoint belowLastRow(20, table.rectOfRow(1).bottom() + 20);
    QDragEnterEvent enterBelow(belowLastRow, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(table.viewport(), &enterBelow);
    QDragMoveEvent below(belowLastRow, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(table.viewport(), &below);
    // With rows 0 and 1 left, the proposed row 2 equals the row count. A data source has to take
    // that as the place after its last row, not as an existing row.
    EXPECT_EQ(source.calls, QStringList { "validate 2 1 org.example.rows" });

    // Ends the synthetic drag: Qt keeps the widget of an unfinished drag as the target of the next drop.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(table.viewport(), &leave);
}

// Covers two grounds for refusal: a drag whose type the table did not register, and a registered
// type for which the data source answers DragOperationNone.
TEST_F(TableViewTest, UnregisteredOrRefusedDropsAreNotTaken)
{
    table.registerForDraggedTypes({ "org.example.songs" });
    QMimeData data;
    Pasteboard(&data).setData("uris", "org.example.rows");
    QDragEnterEvent enter(viewportCentreOfRow(0), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(table.viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());

    // The data now carries the registered type, so it is the data source's answer that refuses the
    // drop.
    Pasteboard(&data).setData("x", "org.example.songs");
    source.answer = DragOperationNone;
    QDropEvent drop(QPointF(viewportCentreOfRow(0)), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(table.viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    // Only acceptDrop must stay uncalled; a validate entry in the log is fine.
    EXPECT_FALSE(source.calls.join(";").contains("accept"));
}

TEST_F(TableViewTest, EndOfEditingIsAnnouncedAfterTheValueIsStored)
{
    // One log for both: the data source's store and the table's end of editing.
    table.log = &source.calls;
    table.edit(table.model()->index(2, 0));
    auto* editor = table.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Renamed");
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegates queue the commit when Return is pressed, so both entries are waited for
    // instead of read straight after the key.
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return source.calls.size() >= 2; }));
    EXPECT_EQ(source.calls, (QStringList { "set 2 Renamed", "end Renamed" }));
}

// ---- bound to array controllers ----

namespace {

// Sets up a master and detail pair: groups holds the Group records, members the items of the group
// selected there, and each controller feeds one table. Declaration order matters: the tables are
// destroyed before the controllers, and these before the context in the base class.
class BoundTableTest : public StoreFixture {
protected:
    void SetUp() override
    {
        // The base has to run first, since item() and group() insert through its context.
        StoreFixture::SetUp();
        x = item("x", 1);
        y = item("y", 2);
        first = group("First", { x, y });
        second = group("Second", {});
        groups.setEntityName("Group");
        groups.setManagedObjectContext(context.get());
        // Sorting by name fixes the rows that the tests refer to: First is row 0 and Second is row
        // 1.
        groups.setSortDescriptors({ { "name", true } });
        groups.fetch();
        members.setEntityName("Item");
        members.setManagedObjectContext(context.get());
        // Ties the content to the items of whatever is selected in groups, so members needs no
        // fetch of its own.
        members.bindContentArray(&groups, "items");

        groupTable.addTableColumn({ "name", "Name", "name", true });
        groupTable.bindContent(&groups);
        memberTable.addTableColumn({ "name", "Name", "name", true });
        memberTable.addTableColumn({ "rank", "Rank", "rank", true });
        memberTable.bindContent(&members);
        groupTable.show();
        memberTable.show();
    }

    ManagedObject *x = nullptr, *y = nullptr, *first = nullptr, *second = nullptr;
    ArrayController groups;
    ArrayController members;
    TableView groupTable;
    TableView memberTable;
};

} // namespace

TEST_F(BoundTableTest, TheContentBindingNamesItsController)
{
    const std::optional<BindingInfo> info = memberTable.infoForBinding(ContentBinding);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->observedObject, &members);
    EXPECT_EQ(qobject_cast<ArrayController*>(info->observedObject), memberTable.contentController());
    // Another binding name, or a table that was never bound, gives no value at all instead of an
    // info with a null controller.
    EXPECT_FALSE(memberTable.infoForBinding("value").has_value());
    TableView unbound;
    EXPECT_FALSE(unbound.infoForBinding(ContentBinding).has_value());
}

TEST_F(BoundTableTest, RowsShowTheArrangedObjectsAndFollowTheMasterSelection)
{
    EXPECT_EQ(groupTable.numberOfRows(), 2);
    // No test code has selected anything yet: the first group is selected from the start, which is
    // why the member table already shows x and y.
    EXPECT_EQ(groupTable.selectedRow(), 0);
    ASSERT_EQ(memberTable.numberOfRows(), 2);
    EXPECT_EQ(memberTable.objectValue(1, 0).toString(), "y");
    EXPECT_EQ(memberTable.objectValue(1, 1).toLongLong(), 2);

    groupTable.selectRowIndexes({ 1 }, false); // the table's selection reaches the controllers
    EXPECT_EQ(groups.selectedObjects(), QList<ManagedObject*> { second });
    // Second was created without items, so the member table empties as soon as the selection moves
    // there.
    EXPECT_EQ(memberTable.numberOfRows(), 0);

    second->addObjectForKey(item("z", 9), "items"); // a record change reloads the bound tables
    ASSERT_EQ(memberTable.numberOfRows(), 1);
    EXPECT_EQ(memberTable.objectValue(0, 0).toString(), "z");
}

// Changes the selection on the table first and on the controller second, reading the other side
// each time, so a link that works in one direction only fails here.
TEST_F(BoundTableTest, SelectionAgreesBothWays)
{
    memberTable.selectRowIndexes({ 1 }, false);
    EXPECT_EQ(members.selectionIndexes(), IndexSet { 1 });
    members.setSelectionIndex(0);
    EXPECT_EQ(memberTable.selectedRowIndexes(), IndexSet { 0 });
    EXPECT_EQ(memberTable.selectedRow(), 0);
}

TEST_F(BoundTableTest, EditingACellWritesTheKeyOfTheRecord)
{
    // Writing through the model with the edit role is how a cell editor stores its text, so no
    // editor has to be opened. Row 0 is x, the first item of the first group, and column 0 has the
    // key "name".
    ASSERT_TRUE(memberTable.model()->setData(memberTable.model()->index(0, 0), "renamed", Qt::EditRole));
    EXPECT_EQ(x->valueForKey("name").toString(), "renamed");
    EXPECT_EQ(memberTable.objectValue(0, 0).toString(), "renamed");
}

TEST_F(TableViewTest, ADropLandsWhereTheDropCheckRetargetedIt)
{
    table.registerForDraggedTypes({ "org.example.rows" });
    // The pointer stays at the centre of row 3, which by itself means a drop on that row. Only the
    // retarget turns it into a drop above it.
    source.retarget = std::pair { 3L, DropOperation::Above };
    QMimeData data;
    Pasteboard(&data).setData("uris", "org.example.rows");
    const QPoint onRow3 = viewportCentreOfRow(3);
    QDragEnterEvent enter(onRow3, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(table.viewport(), &enter);
    QDropEvent drop(QPointF(onRow3), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(table.viewport(), &drop);

    EXPECT_TRUE(drop.isAccepted());
    // The check still logs the proposed operation 0, while acceptDrop receives 1: what setDropRow
    // sets during the check holds for the same drop.
    EXPECT_EQ(source.calls, (QStringList { "validate 3 0 org.example.rows", "accept 3 1 uris" }));
}

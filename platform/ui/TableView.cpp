/*
 * Shows rows from a bound controller or a data source and keeps selection, editing and drag and
 * drop in step with them. Content changes arrive in reloadData(), which waits while a cell is
 * being edited. Selection runs both ways between view and controller, with syncingSelection_
 * stopping the echo. Edited values for the data source wait in editsOnTheirWay_ until the editor
 * closes. Row numbers are used under holdContentChanges(), and painting goes from row backgrounds
 * to cells to the drop indicator.
 */
#include "TableView.h"

#include "ArrayController.h"
#include "TableCellDelegate.h"
#include "TableModel.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Turns the result of a finished drag into the operation reported to the data source; a cancelled
// drag gives none.
DragOperation dragOperationFor(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return DragOperationCopy;
    case Qt::MoveAction:
        return DragOperationMove;
    case Qt::LinkAction:
        return DragOperationLink;
    default:
        return DragOperationNone;
    }
}

// Picks one action the drag's source offers, trying move, then copy, then link. A generic
// operation counts as a copy.
Qt::DropAction dropActionFor(DragOperation operation, Qt::DropActions possible)
{
    if ((operation & DragOperationMove) && (possible & Qt::MoveAction))
        return Qt::MoveAction;
    if ((operation & DragOperationCopy) && (possible & Qt::CopyAction))
        return Qt::CopyAction;
    if ((operation & DragOperationLink) && (possible & Qt::LinkAction))
        return Qt::LinkAction;
    if ((operation & DragOperationGeneric) && (possible & Qt::CopyAction))
        return Qt::CopyAction;
    // Reached by a private operation, or by a move the source does not offer. If the source offers
    // only a copy, an accepted move is carried out under the copy action.
    if (operation & (DragOperationMove | DragOperationPrivate))
        return (possible & Qt::MoveAction) ? Qt::MoveAction : Qt::CopyAction;
    return Qt::IgnoreAction;
}

} // namespace

TableView::TableView(QWidget* parent)
    : QTableView(parent)
    , model_(new TableModel(this))
{
    setModel(model_);
    setItemDelegate(new TableCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Tab goes on to the next control, as from any other control, and never moves the selection.
    setTabKeyNavigation(false);
    // A text too long for its cell stays on one line, shortened in the middle: its beginning and its end show.
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Dragging stays off until there is a data source, and drops until a type is registered.
    setDragEnabled(false);
    setAcceptDrops(false);
    // setModel() creates the selection model, so this has to come after it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TableView::selectionChangedByModel);
}

TableView::~TableView()
{
    unbindContent();
}

void TableView::registerForDraggedTypes(const QStringList& types)
{
    for (const QString& type : types)
        if (!registeredTypes_.contains(type))
            registeredTypes_.append(type);
    // Both are set because drag events arrive at the viewport, the widget under the pointer.
    setAcceptDrops(!registeredTypes_.isEmpty());
    viewport()->setAcceptDrops(!registeredTypes_.isEmpty());
}

void TableView::addTableColumn(const TableColumn& column)
{
    // The reset drops the selection, so the rows are remembered and selected again, now across the
    // new column too.
    const IndexSet selected = selectedRowIndexes();
    columns_.append(column);
    model_->reset();
    selectRowIndexes(selected, false);
}

int TableView::columnWithIdentifier(const QString& identifier) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_.at(i).identifier == identifier)
            return i;
    return -1;
}

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    dataSource_ = dataSource;
    setDragEnabled(dataSource != nullptr);
    reloadData();
}

void TableView::bindContent(ArrayController* controller)
{
    // Ends the old connections first; otherwise the previous controller would go on reloading this
    // table, and binding the same one twice would reload it twice.
    unbindContent();
    content_ = controller;
    if (controller) {
        contentConnections_ = {
            connect(controller, &ArrayController::arrangedObjectsChanged, this, &TableView::reloadData),
            connect(controller, &ArrayController::selectionChanged, this, &TableView::controllerSelectionChanged),
        };
    }
    reloadData();
}

void TableView::unbindContent()
{
    for (const QMetaObject::Connection& connection : contentConnections_)
        disconnect(connection);
    contentConnections_.clear();
    content_ = nullptr;
}

ArrayController* TableView::contentController() const
{
    return content_;
}

std::optional<BindingInfo> TableView::infoForBinding(const QString& binding) const
{
    if (binding != ContentBinding || !content_)
        return std::nullopt;
    return BindingInfo { content_.data(), QStringLiteral("arrangedObjects") };
}

long TableView::numberOfRows() const
{
    // A bound controller decides the number of rows even when there is a data source as well. A
    // negative count from the data source is taken as 0.
    if (content_)
        return long(content_->arrangedObjects().size());
    return dataSource_ ? std::max(0L, dataSource_->numberOfRowsInTableView(const_cast<TableView*>(this))) : 0;
}

QVariant TableView::objectValue(long row, int column) const
{
    if (row < 0 || row >= numberOfRows() || column < 0 || column >= columns_.size())
        return {};
    const TableColumn& tableColumn = columns_.at(column);
    // With a controller bound, a column without a value key still gets its values from the data
    // source.
    if (content_ && !tableColumn.valueKey.isEmpty())
        return content_->arrangedObjects().at(row)->valueForKey(tableColumn.valueKey);
    if (dataSource_)
        return dataSource_->objectValueForTableColumn(const_cast<TableView*>(this), tableColumn, row);
    return {};
}

long TableView::selectedRow() const
{
    const IndexSet rows = selectedRowIndexes();
    if (rows.empty())
        return -1;
    // The most recently selected row while it is still selected, otherwise the last of the set.
    // With 2, 5 and 7 selected and 5 the latest, this gives 5; once 5 is deselected it gives 7.
    return rows.count(lastSelectedRow_) ? lastSelectedRow_ : *rows.rbegin();
}

IndexSet TableView::selectedRowIndexes() const
{
    IndexSet rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.insert(index.row());
    return rows;
}

long TableView::numberOfSelectedRows() const
{
    return long(selectedRowIndexes().size());
}

void TableView::selectRowIndexes(const IndexSet& rows, bool byExtendingSelection)
{
    const long count = numberOfRows();
    QItemSelection selection;
    long last = -1;
    for (long row : rows) {
        // Rows outside the table are skipped, so a set from before a change of content can be
        // passed in.
        if (row < 0 || row >= count)
            continue;
        selection.select(model_->index(int(row), 0), model_->index(int(row), std::max(0, int(columns_.size()) - 1)));
        last = row;
    }
    // An empty set has nothing to add when extending, but when replacing it must go on and clear
    // the selection.
    if (selection.isEmpty() && byExtendingSelection)
        return;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (!byExtendingSelection)
        flags |= QItemSelectionModel::Clear;
    // The last given row becomes the current one first, so it counts as the most recently selected.
    if (last >= 0) {
        // NoUpdate moves the current cell without touching the selection, which then changes in a
        // single step below.
        lastSelectedRow_ = last;
        selectionModel()->setCurrentIndex(model_->index(int(last), 0), QItemSelectionModel::NoUpdate);
    }
    selectionModel()->select(selection, flags);
}

void TableView::deselectAll()
{
    selectionModel()->clearSelection();
}

void TableView::reloadData()
{
    // Reloading now could take the open editor away, so the request is noted and closeEditor()
    // carries it out. Several requests during one edit lead to one reload.
    if (isEditing()) {
        reloadAfterEditing_ = true;
        return;
    }
    const IndexSet before = selectedRowIndexes();
    // A bound controller's selection wins over the view's; with a data source the same row numbers
    // stay selected.
    const IndexSet selected = content_ ? content_->selectionIndexes() : before;
    const long last = lastSelectedRow_;
    // While both flags are set, the changes made below are neither written back to the controller
    // nor announced one by one.
    syncingSelection_ = true;
    reloading_ = true;
    if (model_->rowCount() == model_->rowsAtLastReset()) {
        // The same rows, maybe with other values: the view keeps its selection, its current cell and a
        // click under way (the press of a double click that is still to come).
        model_->rowsChanged();
        // Left alone when equal, because selecting again would also move the current cell.
        if (selected != before)
            selectRowIndexes(selected, false);
    } else {
        model_->reset();
        selectRowIndexes(selected, false);
    }
    // selectRowIndexes() made the last row of the set the latest one; this restores the user's own
    // latest row if it is still selected.
    if (selected.count(last))
        lastSelectedRow_ = last;
    reloading_ = false;
    syncingSelection_ = false;
    // A single announcement for the whole reload, and only if the selected rows differ from those
    // at the start.
    if (selectedRowIndexes() != before)
        announceSelectionChange();
}

void TableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Must run first: it ends the editing state that isEditing() is asked about below. A hint to
    // edit the next cell can open another editor, and then both steps wait.
    QTableView::closeEditor(editor, hint);
    // The editor is gone: its value reaches the data source now, before a click that ended the edit selects
    // anything.
    if (!isEditing())
        storeEditsOnTheirWay();
    if (reloadAfterEditing_ && !isEditing()) {
        reloadAfterEditing_ = false;
        // After the delegate has finished with the editor.
        QMetaObject::invokeMethod(this, &TableView::reloadData, Qt::QueuedConnection);
    }
}

// Hands an edited value to the data source, at once if no editor is open (a check box being
// clicked) and otherwise when the editor has closed. The model calls this from setData(), in the
// middle of the delegate's commit.
void TableView::storeEditedValue(const QVariant& value, int column, long row)
{
    const auto store = [this, value, column, row] {
        // Checked when the step runs and not when it is queued, since rows, columns or the data
        // source may have changed in between.
        if (dataSource_ && column >= 0 && column < columns_.size() && row >= 0 && row < numberOfRows())
            dataSource_->setObjectValue(this, value, columns_.at(column), row);
    };
    if (!isEditing()) {
        store();
        return;
    }
    editsOnTheirWay_.push_back(store);
    // For a value handed over while its editor stays open.
    QMetaObject::invokeMethod(this, &TableView::storeEditsOnTheirWay, Qt::QueuedConnection);
}

// Keeps the order of the list: with edits waiting, the step runs after them, so the end of editing
// is reported once the value is in place.
void TableView::afterEditedValuesStored(std::function<void()> step)
{
    if (editsOnTheirWay_.empty())
        step();
    else
        editsOnTheirWay_.push_back(std::move(step));
}

// Runs the waiting steps in the order they came. It can be called with nothing waiting, as when
// closeEditor() has emptied the list before the queued call arrives.
void TableView::storeEditsOnTheirWay()
{
    // Each step leaves the list before it runs: one that asks the user may let a queued call in meanwhile.
    while (!editsOnTheirWay_.empty()) {
        const std::function<void()> step = std::move(editsOnTheirWay_.front());
        editsOnTheirWay_.pop_front();
        step();
    }
}

void TableView::scrollRowToVisible(long row)
{
    if (row >= 0 && row < numberOfRows())
        scrollTo(model_->index(int(row), 0), QAbstractItemView::EnsureVisible);
}

// The row's rectangle in content coordinates, which do not change when the table scrolls. Scrolled
// down by 100, a row at viewport position -40 has its top at 60.
QRect TableView::rectOfRow(long row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    // At least as wide as the viewport, so the background also fills the space beside narrow
    // columns.
    const int width = std::max(horizontalHeader()->length(), viewport()->width());
    return QRect(0, rowViewportPosition(int(row)) + verticalOffset(), width, rowHeight(int(row)));
}

// Takes content coordinates, so the scroll offset comes off again before Qt is asked; -1 means no
// row there.
long TableView::rowAtPoint(const QPoint& point) const
{
    if (point.x() < 0 || point.x() >= std::max(horizontalHeader()->length(), viewport()->width()))
        return -1;
    return rowAt(point.y() - verticalOffset());
}

QPoint TableView::contentPointFromViewport(const QPoint& viewportPoint) const
{
    return viewportPoint + QPoint(horizontalOffset(), verticalOffset());
}

QMenu* TableView::menuForEvent(const QPoint&)
{
    return contextMenu_;
}

// Does nothing here. The cell delegate has it called with the final text after the edited value
// was stored.
void TableView::textDidEndEditing(const QString&)
{
}

void TableView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu pops up without a nested event loop, so callers go on at once.
    if (QMenu* menu = menuForEvent(contentPointFromViewport(event->pos())))
        menu->popup(event->globalPos());
    // Accepted even without a menu, so the event does not pass on to the parent widget.
    event->accept();
}

void TableView::mousePressEvent(QMouseEvent* event)
{
    // Kept from the base class, so a right click opens the menu without changing the selection.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

QItemSelectionModel::SelectionFlags TableView::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // A row the delegate refuses leaves the selection as it was. This covers the user's clicks and
    // keys; selectRowIndexes() goes straight to the selection model and does not ask.
    if (delegate_ && index.isValid() && !delegate_->shouldSelectRow(const_cast<TableView*>(this), index.row()))
        return QItemSelectionModel::NoUpdate;
    return QTableView::selectionCommand(index, event);
}

// The hold lasts as long as the returned object, so keep it in a local variable while row numbers
// are in use. Without a controller it is made with a null context.
ManagedObjectContext::PendingChangesHold TableView::holdContentChanges() const
{
    return ManagedObjectContext::PendingChangesHold(content_ ? content_->managedObjectContext() : nullptr);
}

// Every selection change passes through here, whether from the user or from code. It updates the
// latest row, then the controller, then the listeners.
void TableView::selectionChangedByModel()
{
    const auto hold = holdContentChanges();
    const QModelIndex current = selectionModel()->currentIndex();
    // After a deselecting click the current row is not selected, and the previous latest row is
    // kept.
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), {}))
        lastSelectedRow_ = current.row();
    // reloadData() makes its own announcement at the end.
    if (reloading_)
        return;
    if (content_ && !syncingSelection_) {
        // The controller signals its change while this call runs; the flag makes
        // controllerSelectionChanged() ignore that echo.
        syncingSelection_ = true;
        content_->setSelectionIndexes(selectedRowIndexes());
        syncingSelection_ = false;
    }
    announceSelectionChange();
}

void TableView::announceSelectionChange()
{
    if (delegate_)
        delegate_->selectionDidChange(this);
    emit selectionDidChange();
}

void TableView::controllerSelectionChanged()
{
    if (syncingSelection_ || !content_)
        return;
    const IndexSet selection = content_->selectionIndexes();
    if (selection == selectedRowIndexes())
        return;
    // Keeps selectionChangedByModel() from writing the selection back to the controller; it still
    // announces the change.
    syncingSelection_ = true;
    selectRowIndexes(selection, false);
    syncingSelection_ = false;
}

void TableView::startDrag(Qt::DropActions supportedActions)
{
    if (!dataSource_)
        return;
    auto* data = new QMimeData;
    Pasteboard pasteboard(data);
    IndexSet rows;
    {
        // The rows as the user sees them.
        const auto hold = holdContentChanges();
        rows = selectedRowIndexes();
        // Nothing to drag, or the data source refuses. The data belongs to no drag yet, so it is
        // deleted here; after setMimeData() the drag owns it.
        if (rows.empty() || !dataSource_->writeRowsWithIndexes(this, rows, pasteboard)) {
            delete data;
            return;
        }
    }
    dataSource_->draggingSessionWillBegin(this, rows);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The data source moves rows itself on a drop; the view never removes the dragged rows.
    Qt::DropActions offered = supportedActions | Qt::CopyAction | Qt::MoveAction;
    // Copy and move were both added above and are taken out again where the local mask forbids
    // them. A private operation travels as a move.
    if (!(localDragOperationMask_ & DragOperationCopy))
        offered &= ~Qt::CopyAction;
    if (!(localDragOperationMask_ & (DragOperationMove | DragOperationPrivate)))
        offered &= ~Qt::MoveAction;
    // Returns when the drag is over, dropped or cancelled, so the data source hears the end of
    // each session it was told had begun.
    const Qt::DropAction result = drag->exec(offered, Qt::MoveAction);
    dataSource_->draggingSessionEnded(this, dragOperationFor(result));
}

bool TableView::offersRegisteredType(const QMimeData* data) const
{
    for (const QString& type : registeredTypes_)
        if (data->hasFormat(Pasteboard::mimeTypeForType(type)))
            return true;
    return false;
}

// Splits a row into an upper quarter (above it), a lower quarter (above the next) and the middle
// (on it). In row 3 with a height of 20, offsets 0 to 4 give above 3, 5 to 14 give on 3, and 15 to
// 19 give above 4.
std::pair<long, DropOperation> TableView::dropTarget(const QPoint& viewportPoint) const
{
    const int row = rowAt(viewportPoint.y());
    // Below the last row, or in an empty table, the drop goes to the end.
    if (row < 0)
        return { numberOfRows(), DropOperation::Above };
    const int top = rowViewportPosition(row);
    const int height = rowHeight(row);
    const int offset = viewportPoint.y() - top;
    if (offset < height / 4)
        return { row, DropOperation::Above };
    if (offset >= height - height / 4)
        return { row + 1, DropOperation::Above };
    return { row, DropOperation::On };
}

DragOperation TableView::validate(QDropEvent* event, long row, DropOperation operation)
{
    if (!dataSource_ || !offersRegisteredType(event->mimeData()))
        return DragOperationNone;
    DraggingInfo info { Pasteboard(const_cast<QMimeData*>(event->mimeData())), event->source(),
        event->position().toPoint() };
    // Stored before the data source is asked, because validateDrop() may call setDropRow() to move
    // the drop elsewhere. Callers must then use dropRow_ and dropOperation_, not the row they
    // passed in.
    dropRow_ = row;
    dropOperation_ = operation;
    return dataSource_->validateDrop(this, info, row, operation);
}

void TableView::setDropRow(long row, DropOperation operation)
{
    dropRow_ = row;
    dropOperation_ = operation;
}

void TableView::dragEnterEvent(QDragEnterEvent* event)
{
    // Checks the types only; the place is checked on each move that follows.
    if (dataSource_ && offersRegisteredType(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TableView::dragMoveEvent(QDragMoveEvent* event)
{
    const auto hold = holdContentChanges();
    const auto [row, operation] = dropTarget(event->position().toPoint());
    const Qt::DropAction action = dropActionFor(validate(event, row, operation), event->possibleActions());
    // A refused place shows no indicator and the drag's refusing cursor.
    showDropIndicator(action != Qt::IgnoreAction);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void TableView::dragLeaveEvent(QDragLeaveEvent* event)
{
    showDropIndicator(false);
    QTableView::dragLeaveEvent(event);
}

void TableView::showDropIndicator(bool shown)
{
    // Hiding twice needs no repaint. Showing again does, because the target may have moved since.
    if (!shown && !dropIndicatorShown_)
        return;
    dropIndicatorShown_ = shown;
    viewport()->update();
}

// Where the indicator goes, in viewport coordinates: a row's rectangle for a drop on it, or a
// rectangle of height 0 for a line between rows.
std::optional<QRect> TableView::dropIndicatorRect() const
{
    if (!dropIndicatorShown_)
        return std::nullopt;
    const int width = viewport()->width();
    const long count = numberOfRows();
    if (dropOperation_ == DropOperation::On && dropRow_ >= 0 && dropRow_ < count)
        return QRect(0, rowViewportPosition(int(dropRow_)), width, rowHeight(int(dropRow_)));
    // The line lies on the top edge of its row or, for the end of the table, on the bottom edge of
    // the last one. With 3 rows, drop row 3 gives the bottom of row 2; an empty table gives 0.
    const long row = std::clamp(dropRow_, 0L, count);
    const int y = row < count ? rowViewportPosition(int(row))
        : count > 0           ? rowViewportPosition(int(count - 1)) + rowHeight(int(count - 1))
                              : 0;
    return QRect(0, y, width, 0);
}

void TableView::paintDropIndicator()
{
    const std::optional<QRect> rect = dropIndicatorRect();
    if (!rect)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // In the colour of the table's text, which stands out from its rows.
    painter.setPen(QPen(palette().color(QPalette::Text), 2));
    if (rect->height() == 0)
        painter.drawLine(QPoint(rect->left() + 2, rect->top()), QPoint(rect->right() - 2, rect->top()));
    else
        painter.drawRoundedRect(rect->adjusted(1, 1, -2, -2), 4, 4);
}

void TableView::dropEvent(QDropEvent* event)
{
    showDropIndicator(false);
    // The drop lands where the data source's drop check last put it, among the rows the user sees.
    Qt::DropAction action = Qt::IgnoreAction;
    {
        const auto hold = holdContentChanges();
        // Checked afresh at the release point, which also sets dropRow_ and dropOperation_ for
        // acceptDrop(). The hold ends with this block, before the data source starts to change its
        // rows.
        const auto [row, operation] = dropTarget(event->position().toPoint());
        action = dropActionFor(validate(event, row, operation), event->possibleActions());
    }
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    DraggingInfo info { Pasteboard(const_cast<QMimeData*>(event->mimeData())), event->source(),
        event->position().toPoint() };
    // An accepted action implies a data source, since validate() returns none without one.
    if (!dataSource_->acceptDrop(this, info, dropRow_, dropOperation_)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

// Hands out a drawn row view with this identifier and takes it off the free list, so two rows
// cannot get the same one at once. The table still owns it; null tells the caller to create a new
// one.
TableRowView* TableView::makeViewWithIdentifier(const QString& identifier)
{
    const auto free = std::find_if(reusableRowViews_.begin(), reusableRowViews_.end(),
        [&](TableRowView* view) { return view->identifier() == identifier; });
    if (free == reusableRowViews_.end())
        return nullptr;
    TableRowView* view = *free;
    reusableRowViews_.erase(free);
    return view;
}

bool TableView::hasKeyboardFocusInActiveWindow() const
{
    return hasFocus() && window()->isActiveWindow();
}

void TableView::drawRow(QPainter&, long, const QRect&)
{
}

void TableView::paintEvent(QPaintEvent* event)
{
    // One hold for the whole painting, so backgrounds, cells and indicator agree on the rows.
    const auto hold = holdContentChanges();
    drawRowBackgrounds(event->rect());
    QTableView::paintEvent(event);
    paintDropIndicator();
}

void TableView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // Row views draw according to the keyboard focus, so the whole viewport is repainted, not just
    // the current cell.
    viewport()->update();
}

void TableView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void TableView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // The window becoming active or inactive changes the emphasis in the same way as the focus
    // does.
    if (event->type() == QEvent::ActivationChange)
        viewport()->update();
}

// Draws the background of the rows that touch the dirty rectangle, each by its row view or,
// without one, by drawRow(). The painter works in content coordinates, as rectOfRow() does.
void TableView::drawRowBackgrounds(const QRect& viewportRect)
{
    const long count = numberOfRows();
    if (count == 0)
        return;
    const QPoint offset(horizontalOffset(), verticalOffset());
    const QRect clip = viewportRect.translated(offset);
    // No row at the top edge means the dirty area lies wholly below the last row.
    const int first = rowAt(viewportRect.top());
    if (first < 0)
        return;
    const int bottom = rowAt(viewportRect.bottom());
    // A dirty area reaching below the last row ends with that row.
    const long last = bottom < 0 ? count - 1 : bottom;
    QPainter painter(viewport());
    painter.translate(-offset);
    for (long row = first; row <= last; ++row) {
        TableRowView* rowView = delegate_ ? delegate_->rowViewForRow(this, row) : nullptr;
        // Each row may shift and clip the painter, which must not carry over to the next.
        painter.save();
        if (rowView)
            drawRowWithRowView(painter, rowView, row, clip);
        else
            drawRow(painter, row, clip);
        painter.restore();
    }
}

void TableView::drawRowWithRowView(QPainter& painter, TableRowView* rowView, long row, const QRect& clipRect)
{
    // Before drawing, so the view is owned and off the free list while it is in use.
    adopt(rowView);
    const QRect frame = rectOfRow(row);
    const QRect shown = viewport()->rect().translated(horizontalOffset(), verticalOffset());
    rowView->setFrame(frame);
    // Moved into the row's own coordinates. A row 1000 wide, scrolled 300 to the right in a
    // viewport 400 wide, is visible from x 300 over a width of 400.
    rowView->setVisibleRect((frame & shown).translated(-frame.topLeft()));
    rowView->setSelected(selectedRowIndexes().count(row) > 0);
    rowView->setEmphasized(hasKeyboardFocusInActiveWindow());
    // The active colour is given whatever the window's state; the row view can tell the states
    // apart by isEmphasized().
    rowView->setHighlightColor(palette().color(QPalette::Active, QPalette::Highlight));
    const QRect dirty = (clipRect & frame).translated(-frame.topLeft());
    // The origin moves before the clip is set, because the dirty rectangle is already in the row's
    // coordinates.
    painter.translate(frame.topLeft());
    painter.setClipRect(dirty);
    rowView->drawRect(painter, dirty);
    // Drawn: free for reuse, or gone when it has no identifier to be asked for by.
    if (rowView->identifier().isEmpty())
        std::erase_if(rowViews_, [&](const std::unique_ptr<TableRowView>& owned) { return owned.get() == rowView; });
    else
        reusableRowViews_.push_back(rowView);
}

// Takes ownership of a row view the first time it is seen. One already owned must not be added
// again, since two owners would delete it twice.
TableRowView* TableView::adopt(TableRowView* rowView)
{
    // The delegate may return a view it kept itself, which can still be on the free list.
    std::erase(reusableRowViews_, rowView);
    const bool owned = std::any_of(rowViews_.begin(), rowViews_.end(),
        [&](const std::unique_ptr<TableRowView>& view) { return view.get() == rowView; });
    if (!owned)
        rowViews_.emplace_back(rowView);
    return rowView;
}

#pragma once
// A table over Qt's QTableView with the table API the application uses: rows come either from an
// ArrayController the table's content is bound to (each column showing one key of the arranged
// objects) or from a data source; a delegate is asked about selection and cell fonts. Points and
// rectangles of rows are in the table's content coordinates: y grows downwards from the top of the
// first row, whatever the scroll position.
#include "DraggingInfo.h"
#include "IndexSet.h"
#include "TableRowView.h"

#include "platform/objectstore/ManagedObjectContext.h"

#include <QFont>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ArrayController;
class TableView;
class TableModel;

struct TableColumn {
    QString identifier;
    QString title {};
    // With the content bound: the key of the arranged objects this column shows and edits.
    // Empty: the data source gives the values.
    QString valueKey {};
    bool editable = true;
    // Shows its value as a check box, which a click switches when the column is editable.
    bool checkBox = false;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfRowsInTableView(TableView*) { return 0; }
    virtual QVariant objectValueForTableColumn(TableView*, const TableColumn&, long /*row*/) { return {}; }
    virtual void setObjectValue(TableView*, const QVariant& /*value*/, const TableColumn&, long /*row*/) { }
    // Dragging rows out: fill the pasteboard and answer true to start the drag.
    virtual bool writeRowsWithIndexes(TableView*, const IndexSet& /*rows*/, Pasteboard&) { return false; }
    virtual void draggingSessionWillBegin(TableView*, const IndexSet& /*rows*/) { }
    virtual void draggingSessionEnded(TableView*, DragOperation) { }
    // Drops onto the table: which operation the drop would be (None refuses it), and taking it.
    virtual DragOperation validateDrop(TableView*, DraggingInfo&, long /*row*/, DropOperation) { return DragOperationNone; }
    virtual bool acceptDrop(TableView*, DraggingInfo&, long /*row*/, DropOperation) { return false; }
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual bool shouldSelectRow(TableView*, long /*row*/) { return true; }
    virtual void selectionDidChange(TableView*) { }
    // The font of a column's cells (the data cell's font); none keeps the table's font.
    virtual std::optional<QFont> fontForTableColumn(TableView*, const TableColumn&, long /*row*/) { return std::nullopt; }
    // The view that draws a row's background; none draws the row with the table's own drawRow. The
    // table takes ownership of a view it has not seen before (reuse one through makeViewWithIdentifier).
    virtual TableRowView* rowViewForRow(TableView*, long /*row*/) { return nullptr; }
};

// What a binding of the table is bound to.
struct BindingInfo {
    QObject* observedObject = nullptr;
    QString observedKeyPath;
};

inline const QString ContentBinding = QStringLiteral("content");

class TableView : public QTableView {
    Q_OBJECT
public:
    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    QString autosaveName() const { return autosaveName_; }
    void setAutosaveName(const QString& name) { autosaveName_ = name; }

    // Drop types, in registration order; a drag offering none of them is not offered to the table.
    void registerForDraggedTypes(const QStringList& types);
    QStringList registeredDraggedTypes() const { return registeredTypes_; }

    // The operations a drag of this table's rows offers to destinations in this application (every
    // destination is one here: drags between applications carry no rows); all of them by default.
    void setDraggingSourceOperationMask(unsigned mask, bool forLocal)
    {
        if (forLocal)
            localDragOperationMask_ = mask;
    }
    unsigned localDragOperationMask() const { return localDragOperationMask_; }

    // Called by the data source's drop check: the drop lands at this row and position instead of the
    // proposed ones.
    void setDropRow(long row, DropOperation operation);
    // Where the drop being checked lands: the proposed place, or where the data source retargeted it.
    long dropRow() const { return dropRow_; }
    DropOperation dropOperation() const { return dropOperation_; }
    // Where the table shows that the drag over it would land, in viewport coordinates: a line between
    // rows for a drop above a row, the row's rectangle for a drop on it; none while no drag would be taken.
    std::optional<QRect> dropIndicatorRect() const;

    int selectionHighlightStyle() const { return highlightStyle_; }
    void setSelectionHighlightStyle(int style) { highlightStyle_ = style; }

    void addTableColumn(const TableColumn& column);
    const QList<TableColumn>& tableColumns() const { return columns_; }
    // -1 when there is no such column.
    int columnWithIdentifier(const QString& identifier) const;

    void setDataSource(TableViewDataSource* dataSource);
    TableViewDataSource* dataSource() const { return dataSource_; }
    void setTableDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
    TableViewDelegate* tableDelegate() const { return delegate_; }

    // Binds the rows to the controller's arranged objects and the selection to its selection indexes,
    // both ways; the table reloads whenever the arranged objects change.
    void bindContent(ArrayController* controller);
    void unbindContent();
    ArrayController* contentController() const;
    // The binding named `binding` ("content"), or none when unbound.
    std::optional<BindingInfo> infoForBinding(const QString& binding) const;

    long numberOfRows() const;
    // The most recently selected row that is still selected, or -1.
    long selectedRow() const;
    IndexSet selectedRowIndexes() const;
    long numberOfSelectedRows() const;
    // Selects these rows (those that exist), replacing the selection or adding to it.
    void selectRowIndexes(const IndexSet& rows, bool byExtendingSelection);
    void deselectAll();

    // Reloads every row from the controller or data source, keeping the selected rows that remain. While a
    // cell is edited in place the reload waits until the editor has closed, so that the edit is not lost.
    void reloadData();
    // A cell's in-place editor is open.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    // Hands an edited value to the data source; when an editor is open, as soon as it has closed, so that the
    // data source may reload the table or ask the user first. The value arrives before the event that closed
    // the editor goes on: a click that ended the edit and changes what a row stands for (another song in a
    // table the data source follows) comes after it.
    void storeEditedValue(const QVariant& value, int column, long row);
    // Runs `step` once the edited values handed over so far have reached the data source.
    void afterEditedValuesStored(std::function<void()> step);
    void scrollRowToVisible(long row);
    // The rectangle of a row in content coordinates; an empty rectangle for a row that does not exist.
    QRect rectOfRow(long row) const;
    // The row at a point in content coordinates, -1 over no row.
    long rowAtPoint(const QPoint& point) const;
    QPoint contentPointFromViewport(const QPoint& viewportPoint) const;

    // The table's context menu (not owned).
    void setContextMenu(QMenu* menu) { contextMenu_ = menu; }
    QMenu* contextMenu() const { return contextMenu_; }
    // The menu for a context click at a point in content coordinates; none shows no menu.
    virtual QMenu* menuForEvent(const QPoint& contentPoint);

    // Called with the edited text when in-place editing ends, after the value is stored.
    virtual void textDidEndEditing(const QString& text);

    // A row view given earlier under this identifier that is free for reuse, or none.
    TableRowView* makeViewWithIdentifier(const QString& identifier);

    // The table has the keyboard focus and its window is the active one.
    bool hasKeyboardFocusInActiveWindow() const;

    // Draws the background of a row before its cells; `clipRect` and the row's rectangle (rectOfRow)
    // are in content coordinates, as is the painter. The base draws nothing: the cells are drawn after.
    virtual void drawRow(QPainter& painter, long row, const QRect& clipRect);

    // The value shown in a cell (what the controller or the data source gives).
    QVariant objectValue(long row, int column) const;

signals:
    void selectionDidChange();

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void paintEvent(QPaintEvent* event) override;
    // Rows may look different with and without the focus: they are drawn again when it changes.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A right click leaves the selection to the context click (menuForEvent).
    void mousePressEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;

private:
    friend class TableModel;
    // While Qt asks the view and its model about what they show, the bound controller's context keeps its
    // changes: the rows stay those of the last reload, which comes when the changes are announced.
    ManagedObjectContext::PendingChangesHold holdContentChanges() const;
    void selectionChangedByModel();
    void controllerSelectionChanged();
    void announceSelectionChange();
    // Does the stores of edited values on their way, and what waits for them, in order.
    void storeEditsOnTheirWay();
    bool offersRegisteredType(const QMimeData* data) const;
    // The drop row and position for a viewport point.
    std::pair<long, DropOperation> dropTarget(const QPoint& viewportPoint) const;
    DragOperation validate(QDropEvent* event, long row, DropOperation operation);
    void drawRowBackgrounds(const QRect& viewportRect);
    void drawRowWithRowView(QPainter& painter, TableRowView* rowView, long row, const QRect& clipRect);
    TableRowView* adopt(TableRowView* rowView);

    TableModel* model_;
    QString autosaveName_;
    QStringList registeredTypes_;
    int highlightStyle_ = 0;
    unsigned localDragOperationMask_ = DragOperationEvery;
    void showDropIndicator(bool shown);
    void paintDropIndicator();

    bool dropIndicatorShown_ = false;
    long dropRow_ = -1;
    DropOperation dropOperation_ = DropOperation::Above;
    QList<TableColumn> columns_;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    QPointer<ArrayController> content_;
    QList<QMetaObject::Connection> contentConnections_;
    QPointer<QMenu> contextMenu_;
    long lastSelectedRow_ = -1;
    bool syncingSelection_ = false;
    bool reloading_ = false;
    bool reloadAfterEditing_ = false;
    // Stores of edited values (and what waits for them) not yet done, in the order they came.
    std::deque<std::function<void()>> editsOnTheirWay_;
    std::vector<std::unique_ptr<TableRowView>> rowViews_;
    std::vector<TableRowView*> reusableRowViews_;
};

#pragma once
// The setlist editor: data source and delegate of the setlist table (the songs of the current setlist,
// in their order) and the drop handler of the list of setlists. It moves songs within the setlist,
// copies library songs into it, adds project packages dropped from the file manager, runs the
// setlist commands of the main window and shows a song's project path in a popover after a context
// click on the setlist table.
//
// The main interface fills the outlets, then calls awakeFromNib() once.
#include "editors/EditorsApplicationDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Label.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class ArrayController;
class ManagedObjectContext;
class Setlist;
class Song;

class DragableOrderedSetTableViewDelegate : public QObject, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    // Identifier under which the setlist table keeps the editor's row views for reuse.
    static inline const QString RowViewIdentifier = QStringLiteral("RowView");

    explicit DragableOrderedSetTableViewDelegate(EditorsApplicationDelegate& application, QObject* parent = nullptr);
    ~DragableOrderedSetTableViewDelegate() override;

    // ---- outlets
    TableView* setlistTableView() const { return setlistTableView_; }
    void setSetlistTableView(TableView* table) { setlistTableView_ = table; }
    ArrayController* arrayController() const { return arrayController_; }
    void setArrayController(ArrayController* controller) { arrayController_ = controller; }
    ArrayController* allSetlistsArrayController() const { return allSetlistsArrayController_; }
    void setAllSetlistsArrayController(ArrayController* controller) { allSetlistsArrayController_ = controller; }
    ArrayController* allSongsArrayController() const { return allSongsArrayController_; }
    void setAllSongsArrayController(ArrayController* controller) { allSongsArrayController_ = controller; }
    TableView* songDetailsTableView() const { return songDetailsTableView_; }
    void setSongDetailsTableView(TableView* table) { songDetailsTableView_ = table; }
    TableView* midiMessageTableView() const { return midiMessageTableView_; }
    void setMidiMessageTableView(TableView* table) { midiMessageTableView_ = table; }
    Popover* fileNamePopover() const { return fileNamePopover_; }
    void setFileNamePopover(Popover* popover) { fileNamePopover_ = popover; }
    Label* songFileInfo() const { return songFileInfo_; }
    void setSongFileInfo(Label* field) { songFileInfo_ = field; }
    // Outlets without accessors of their own in the editor's interface.
    QPointer<TableView> aSongsTableView;
    QPointer<TableView> myTopListOfSetlistsTableView;

    ManagedObjectContext* dragableObjectContext() const { return dragableObjectContext_; }
    const QList<Song*>& currentSetlistArrayToCheck() const { return currentSetlistArrayToCheck_; }
    QUrl fileNameAsNSURL() const { return fileNameAsNSURL_; }

    // The songs being dragged out of the setlist table; empty when no such drag runs.
    static const QList<Song*>& draggedObjects();

    // ---- set-up, identity, current setlist (DragableOrderedSetTableViewDelegate.cpp)
    void awakeFromNib();
    bool isSetlistTableView(const TableView* table) const;
    bool isAllSongsTableView(const TableView* table) const;
    bool isTopListOfSetlistsTableView(const TableView* table) const;
    Setlist* getCurrentSetlist() const;

    // ---- dragging out of the setlist table
    bool writeRowsWithIndexes(TableView* table, const IndexSet& rows, Pasteboard& pasteboard) override;
    void draggingSessionWillBegin(TableView* table, const IndexSet& rows) override;
    void draggingSessionEnded(TableView* table, DragOperation operation) override;

    // ---- drops (DragableOrderedSetTableViewDelegateDrops.cpp)
    DragOperation validateDrop(TableView* table, DraggingInfo& info, long row, DropOperation operation) override;
    bool acceptDrop(TableView* table, DraggingInfo& info, long row, DropOperation operation) override;

    // ---- row views
    TableRowView* rowViewForRow(TableView* table, long row) override;

    // ---- commands of the main window (DragableOrderedSetTableViewDelegateActions.cpp)
    void addingSongViaMenu(QObject* sender);
    void addNewSetlist(QObject* sender);
    void removeSelectedSetlist(QObject* sender);
    void removeFromCurrentSetlist(QObject* sender);
    void deleteFromAllSongsListAndCurrentSetlist(QObject* sender);

    // ---- the path popover
    void fileInfoPopoverMethod(const Notification& notification);
    void closePopover(QObject* sender);

private:
    // The pasteboard type of the dragged row indexes: the entity name of the current setlist's controller.
    QString rowIndexPboardType() const;
    QList<Song*> arrangedSongs() const;
    Song* songWithPath(const QString& path) const;
    // Every Song with this path (at most fetchLimit of them, 0: no limit); none without a path.
    QList<Song*> songsWithPath(const std::optional<QString>& path, int fetchLimit = 0) const;
    Song* insertSongForLocation(const QString& path);
    void saveIgnoringFailure();
    // The library tables show every song, also those added or deleted from the setlist side.
    void reloadLibraryTables();

    bool moveRows(TableView* table, DraggingInfo& info, long row);
    // Refused (false) without a current setlist to copy into.
    bool copyLibrarySongs(DraggingInfo& info, long row);
    Song* copyOfLibrarySong(const Song& librarySong);
    bool addDroppedFiles(TableView* table, DraggingInfo& info, long row);
    void keepSongsOnlyThisSetlistHolds(Setlist& setlist);

    EditorsApplicationDelegate& application_;
    QPointer<TableView> setlistTableView_;
    QPointer<ArrayController> arrayController_;
    QPointer<ArrayController> allSetlistsArrayController_;
    QPointer<ArrayController> allSongsArrayController_;
    QPointer<TableView> songDetailsTableView_;
    QPointer<TableView> midiMessageTableView_;
    QPointer<ManagedObjectContext> dragableObjectContext_;
    QList<Song*> currentSetlistArrayToCheck_;
    QUrl fileNameAsNSURL_;
    QPointer<Popover> fileNamePopover_;
    QPointer<Label> songFileInfo_;
    ObserverToken rightClickObserver_;
    bool observingRightClicks_ = false;
};

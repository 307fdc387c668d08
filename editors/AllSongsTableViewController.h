#pragma once
// The data source of the library tables: one row per project path (the library list), in-place edits of
// a song's program number and MIDI-output switch applied to every record with its path, program-number
// conflicts resolved after the user's confirmation, the library side of drag and drop, and adding and
// deleting songs.
//
// The library list comes from the application's one library-list cache, which builds it again only when
// the songs controller's arrangement has changed, so drawing a large library does not rebuild it for
// every row count or cell.
#include "editors/EditorsApplicationDelegate.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ManagedObjectContext;
class Song;

class AllSongsTableViewController : public QObject, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit AllSongsTableViewController(EditorsApplicationDelegate& application, QObject* parent = nullptr);
    ~AllSongsTableViewController() override;

    // ---- outlets
    TableView* allSongsTableView() const { return allSongsTableView_; }
    void setAllSongsTableView(TableView* table) { allSongsTableView_ = table; }
    TableView* songDetailsTableView() const { return songDetailsTableView_; }
    void setSongDetailsTableView(TableView* table) { songDetailsTableView_ = table; }
    ArrayController* allSongsArrayController() const { return allSongsArrayController_; }
    void setAllSongsArrayController(ArrayController* controller) { allSongsArrayController_ = controller; }
    TextField* progCcNumberTextField() const { return progCcNumberTextField_; }
    void setProgCcNumberTextField(TextField* field) { progCcNumberTextField_ = field; }
    TextField* ccValueTextField() const { return ccValueTextField_; }
    void setCcValueTextField(TextField* field) { ccValueTextField_ = field; }
    Button* midiEnableCheckBox() const { return midiEnableCheckBox_; }
    void setMidiEnableCheckBox(Button* button) { midiEnableCheckBox_ = button; }
    PopUpButton* midiMessageType() const { return midiMessageType_; }
    void setMidiMessageType(PopUpButton* popUp) { midiMessageType_ = popUp; }
    PopUpButton* midiChannel() const { return midiChannel_; }
    void setMidiChannel(PopUpButton* popUp) { midiChannel_ = popUp; }

    // ---- the table side (AllSongsTableViewController.cpp)
    long numberOfRowsInTableView(TableView* table) override;
    QVariant objectValueForTableColumn(TableView* table, const TableColumn& column, long row) override;
    bool shouldSelectRow(TableView* table, long row) override;
    void setObjectValue(TableView* table, const QVariant& value, const TableColumn& column, long row) override;

    // ---- drag and drop (AllSongsTableViewControllerDragAndDrop.cpp)
    bool writeRowsWithIndexes(TableView* table, const IndexSet& rows, Pasteboard& pasteboard) override;
    DragOperation validateDrop(TableView* table, DraggingInfo& info, long row, DropOperation operation) override;
    bool acceptDrop(TableView* table, DraggingInfo& info, long row, DropOperation operation) override;

    // ---- the song's single outgoing message (AllSongsTableViewControllerOutgoingMessage.cpp)
    // Shows the outgoing message of the song selected in the song-details table in the four message
    // controls, enabled while the song's MIDI output is on; empty and disabled without a selected song.
    void showOutgoingMessageOfSelectedSong();
    // The controls' actions: each edit goes to every record with the selected song's path; a number
    // or value outside 0 to 127 is refused with a message and the old one is shown again.
    void midiMessageTypeAction(QObject* sender);
    void midiChannelAction(QObject* sender);
    void progCcNumberAction(QObject* sender);
    void ccValueAction(QObject* sender);

    // ---- adding and deleting (AllSongsTableViewControllerActions.cpp)
    void addNewSessionViaMenu(QObject* sender);
    void deleteFromAllSongsList(QObject* sender);
    void deleteAllSongs(QObject* sender);

    // ---- working fields
    // The songs controller's arranged objects as last taken, and their library list.
    const QList<Song*>& songsToCheck() const { return songsToCheck_; }
    const QList<Song*>& filteredArray() const { return filteredArray_; }
    // The library song of the last in-place edit.
    Song* selectedSong() const { return selectedSong_; }

    // The texts of the program-number confirmation and of the delete-all alert.
    static QString programChangeInUseMessage(const QString& typedNumber);
    static inline const QString programChangeInUseInformativeText =
        QStringLiteral("Older Songs with this number will be reassigned");
    static inline const QString deleteAllMessage = QStringLiteral("Delete All Projects");
    static inline const QString deleteAllInformativeText = QStringLiteral("Are you sure?");
    static inline const QString openPanelPrompt = QStringLiteral("Select");
    static inline const QString noRowSelectedLine = QStringLiteral("-1 no row selected");
    // The progress windows of a long deletion and of a drop of many packages.
    static inline const QString deletingSongsLabel = QStringLiteral("Deleting all songs…");
    static inline const QString addingSongsLabel = QStringLiteral("Adding songs…");

private:
    // The library list of the songs controller's current arrangement, into the working fields.
    const QList<Song*>& libraryList();

    void editProgramNumber(TableView* table, const QVariant& value);
    void editMidiOutput(TableView* table, const QVariant& value);
    bool confirmProgramNumberInUse(const QString& typedNumber) const;
    void selectEditedSong(TableView* table);
    void enableMessageControls(bool enabled);
    // The library song at the selected row of the song-details table, or none.
    Song* songSelectedInDetails();
    // Stores the pop-up's chosen entry, or the field's typed data byte, on every record of the song.
    void editOutgoingEntry(PopUpButton* popUp, const std::function<void(Song&, int entry)>& store);
    void editOutgoingDataByte(TextField* field, void (Song::*setter)(std::optional<long long>));

    void takeDroppedPackage(TableView* table, const QString& path, long row);
    void addLibrarySongUnlessKnown(const QString& path);
    void reloadLibraryTables();
    void deleteSongs(ManagedObjectContext& context, const QList<Song*>& songs);

    // Record queries through the application's context; a failed fetch is an empty result.
    QList<Song*> allSongs() const;
    QList<Song*> songsWithPath(const std::optional<QString>& path) const;
    QList<Song*> songsWithProgramNumber(long long number) const;
    // One more than the highest program number of every song, or 1 when none has one.
    long long nextProgramNumber() const;

    EditorsApplicationDelegate& application_;
    QPointer<TableView> allSongsTableView_;
    QPointer<TableView> songDetailsTableView_;
    QPointer<ArrayController> allSongsArrayController_;
    QPointer<TextField> progCcNumberTextField_;
    QPointer<TextField> ccValueTextField_;
    QPointer<Button> midiEnableCheckBox_;
    QPointer<PopUpButton> midiMessageType_;
    QPointer<PopUpButton> midiChannel_;

    QList<Song*> songsToCheck_;
    QList<Song*> filteredArray_;
    Song* selectedSong_ = nullptr;
};

#pragma once
// The data source of the song-details pane's MIDI-message table: the messages of the song selected in
// that pane's library table, one row per message, in five columns ("messagetype", "interface",
// "channel", "progorccnumber", "ccvalue"). Adding, removing and editing a message is done on every
// Song record with the selected song's path, so the song's setlist copies carry the same messages.
// Nothing is cached: every call looks the song up again and refreshes the library from the store.
#include "editors/AllSongsTableView.h"
#include "editors/EditorsApplicationDelegate.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/TableView.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class MainMidi;
class ManagedObjectContext;
class MidiMessage;
class Song;
class View;

// The pop-up cell of the destination column: its entries and the selected one, refilled for every row
// whose value is produced.
class PopUpButtonCell {
public:
    void removeAllItems()
    {
        titles_.clear();
        selected_ = -1;
    }
    void addItemWithTitle(const QString& title) { titles_.append(title); }
    void addItemsWithTitles(const QStringList& titles) { titles_.append(titles); }
    QStringList itemTitles() const { return titles_; }
    int numberOfItems() const { return int(titles_.size()); }
    // An index outside the entries leaves nothing selected.
    void selectItemAtIndex(int index) { selected_ = (index >= 0 && index < titles_.size()) ? index : -1; }
    int indexOfSelectedItem() const { return selected_; }
    QString titleOfSelectedItem() const { return selected_ < 0 ? QString() : titles_.at(selected_); }

private:
    QStringList titles_;
    int selected_ = -1;
};

class midiMessageTableViewController : public TableViewDataSource {
public:
    static inline const QString deviceRemovedTitle = QStringLiteral("device removed");

    explicit midiMessageTableViewController(EditorsApplicationDelegate& applicationDelegate);

    // Once the outlets are connected: takes the application's object-store context.
    void awakeFromNib();

    long numberOfRowsInTableView(TableView* table) override;
    QVariant objectValueForTableColumn(TableView* table, const TableColumn& column, long row) override;
    void setObjectValue(TableView* table, const QVariant& value, const TableColumn& column, long row) override;

    void addMidiMessage(QObject* sender);
    void removeMidiMessage(QObject* sender);

    // Outlets.
    ArrayController* allSongsArrayController() const { return allSongsArrayController_; }
    void setAllSongsArrayController(ArrayController* controller) { allSongsArrayController_ = controller; }
    AllSongsTableView* allSongsDetailView() const { return allSongsDetailView_; }
    void setAllSongsDetailView(AllSongsTableView* table) { allSongsDetailView_ = table; }
    TableView* midiMessageTableView() const { return midiMessageTableView_; }
    void setMidiMessageTableView(TableView* table) { midiMessageTableView_ = table; }
    PopUpButtonCell* midiMessageInterface() { return &midiMessageInterface_; }
    QWidget* editView() const { return editView_; }
    void setEditView(QWidget* view) { editView_ = view; }
    QWidget* performanceView() const { return performanceView_; }
    void setPerformanceView(QWidget* view) { performanceView_ = view; }
    QWidget* songDetailsView() const { return songDetailsView_; }
    void setSongDetailsView(QWidget* view) { songDetailsView_ = view; }

    ManagedObjectContext* midiMessageObjectContext() const { return midiMessageObjectContext_; }
    QWidget* masterSubview() const { return masterSubview_; }

private:
    void findCurrentPane();
    void refreshLibrary();
    // The library song at the selected row of the song-details library table, or none.
    Song* selectedSong();
    // Every Song record with the song's path (every record without a path when it has none).
    QList<Song*> pathFamily(Song* song);
    QVariant interfaceValue(const MidiMessage* message);
    static bool acceptsValue(const QString& columnIdentifier, const QVariant& value);
    static void storeValue(MidiMessage* message, const QString& columnIdentifier, const QVariant& value, MainMidi* midi);
    void saveAndReload();
    void reloadMessageTable();

    EditorsApplicationDelegate& applicationDelegate_;
    QPointer<ArrayController> allSongsArrayController_;
    QPointer<AllSongsTableView> allSongsDetailView_;
    QPointer<TableView> midiMessageTableView_;
    PopUpButtonCell midiMessageInterface_;
    QPointer<QWidget> editView_;
    QPointer<QWidget> performanceView_;
    QPointer<QWidget> songDetailsView_;

    ManagedObjectContext* midiMessageObjectContext_ = nullptr;
    QPointer<QWidget> masterSubview_;
    // The message whose cell value is being produced; valid during one call only.
    MidiMessage* midiMessageToReturn_ = nullptr;
};

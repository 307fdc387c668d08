/*
 * Feeds the library table and carries out edits made in its cells. Reading goes through
 * libraryList(), which brings the shared cache up to date and keeps a copy of its result here. An
 * edit first stores the row's song in selectedSong_, then changes each record with the same path,
 * because one project can have several records while the table shows one. Changing a number can
 * also move other songs to a new number and the edited row to a new place, so the list is fetched
 * again and the song selected anew.
 */
#include "AllSongsTableViewController.h"

#include "MidiDataByte.h"

#include "library/LibraryList.h"
#include "library/LibraryListCache.h"
#include "library/Song.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/Alert.h"

#include <algorithm>

namespace {

const QString TitleColumn = QStringLiteral("title");
const QString MidiInColumn = QStringLiteral("midiIn");
const QString MidiOutColumn = QStringLiteral("midiOut");

// The text attributes shared by every title cell: a long title is shortened in the middle.
struct TitleAttributes {
    Qt::TextElideMode lineBreakMode = Qt::ElideMiddle;
};

const TitleAttributes& titleAttributes()
{
    static const TitleAttributes attributes;
    return attributes;
}

void applyTitleAttributes(TableView* table)
{
    if (table && table->textElideMode() != titleAttributes().lineBreakMode)
        table->setTextElideMode(titleAttributes().lineBreakMode);
}

} // namespace

AllSongsTableViewController::AllSongsTableViewController(EditorsApplicationDelegate& application, QObject* parent)
    : QObject(parent)
    , application_(application)
{
}

AllSongsTableViewController::~AllSongsTableViewController() = default;

QString AllSongsTableViewController::programChangeInUseMessage(const QString& typedNumber)
{
    return QStringLiteral("Sure?\nProgram Change ") + typedNumber + QStringLiteral(" is already in use..");
}

// ---- the library list

const QList<Song*>& AllSongsTableViewController::libraryList()
{
    // Updates on each call and returns a reference to a member that the next call overwrites; copy
    // the list to keep it across another call.
    LibraryListCache& lists = application_.libraryListCache();
    lists.update(application_.allSongsArrayController());
    songsToCheck_ = lists.songsArrayToCheck();
    filteredArray_ = lists.filteredArray();
    return filteredArray_;
}

// ---- data source and delegate

long AllSongsTableViewController::numberOfRowsInTableView(TableView*)
{
    return long(libraryList().size());
}

QVariant AllSongsTableViewController::objectValueForTableColumn(TableView* table, const TableColumn& column, long row)
{
    const QList<Song*>& list = libraryList();
    if (TableView* messages = application_.midiMessageTableView())
        messages->reloadData();
    // A table that has not reloaded since the list shrank may still ask for rows beyond it.
    if (row < 0 || row >= list.size())
        return {};
    Song* song = list.at(row);
    if (column.identifier == TitleColumn) {
        applyTitleAttributes(table);
        // An unset value becomes an invalid QVariant, which keeps a missing number distinct from
        // 0.
        return song->title() ? QVariant(*song->title()) : QVariant();
    }
    if (column.identifier == MidiInColumn)
        return song->midiIn() ? QVariant(*song->midiIn()) : QVariant();
    if (column.identifier == MidiOutColumn)
        return song->midiOutEnabled() ? QVariant(*song->midiOutEnabled() != 0) : QVariant();
    return {};
}

bool AllSongsTableViewController::shouldSelectRow(TableView*, long)
{
    // Refuses the rows it is asked about; the selection made in this class comes from
    // selectEditedSong().
    return false;
}

void AllSongsTableViewController::setObjectValue(TableView* table, const QVariant& value, const TableColumn& column,
    long row)
{
    // A copy, so the edit can refresh the lists without changing the one the row refers to.
    const QList<Song*> list = application_.returnFilteredArray();
    if (row < 0 || row >= list.size())
        return;
    // Must be set before either edit below, as both read its path without a null check.
    selectedSong_ = list.at(row);
    // This branch reloads the table itself where needed, hence the early return.
    if (column.identifier == MidiInColumn) {
        editProgramNumber(table, value);
        return;
    }
    if (column.identifier == MidiOutColumn)
        editMidiOutput(table, value);
    if (table)
        table->reloadData();
}

// ---- program numbers

bool AllSongsTableViewController::confirmProgramNumberInUse(const QString& typedNumber) const
{
    Alert alert;
    alert.addButtonWithTitle(QStringLiteral("OK"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));
    alert.setMessageText(programChangeInUseMessage(typedNumber));
    alert.setInformativeText(programChangeInUseInformativeText);
    alert.setAlertStyle(AlertStyle::Warning);
    // OK was added first, so the first button's return code means consent; swapping the two
    // buttons would reverse the answer.
    return alert.runModal() == AlertFirstButtonReturn;
}

// Gives the typed number to the edited song and moves its present holders out of the way. With A
// at 5, B at 9 and 9 the highest, typing 9 for A asks first, then B gets 10 and A gets 9. Typing 5
// for A again asks too, since A is then its own holder: it goes to 10 and back to 5. Cancel leaves
// all records as they were.
void AllSongsTableViewController::editProgramNumber(TableView* table, const QVariant& value)
{
    const std::optional<int> typed = MidiDataByte::fromValue(value);
    if (!typed) {
        MidiDataByte::alertRefused(value.toString());
        if (table)
            table->reloadData();
        return;
    }
    const long long number = *typed;
    const QList<Song*> holders = songsWithProgramNumber(number);
    if (!holders.isEmpty()) {
        if (!confirmProgramNumberInUse(value.toString()))
            return;
        // The holders share one number above all others; the edited song's own records get theirs back below.
        const long long reassigned = nextProgramNumber();
        // The new number was read before this loop; read inside it, it would rise with each holder
        // and split records that belong together.
        for (Song* holder : holders)
            holder->setMidiIn(reassigned);
    }
    for (Song* record : songsWithPath(selectedSong_->path()))
        record->setMidiIn(number);
    if (table)
        table->reloadData();
    // Fetches again and may find the song in another row, so the table is reloaded once more
    // afterwards.
    selectEditedSong(table);
    if (table)
        table->reloadData();
}

// The edited song itself (the list shows one record per path), in the row its new number gives it:
// another song of the same title must not become the target of the next command.
void AllSongsTableViewController::selectEditedSong(TableView* table)
{
    // Without a new fetch the list could still have the order from before the edit, and the wrong
    // row would be selected.
    if (allSongsArrayController_)
        allSongsArrayController_->fetch();
    const QList<Song*>& list = libraryList();
    // The record shown may be another one with the same path, so identity alone is not enough. The
    // path has to be set: two empty optionals compare equal, and any song without a path would
    // match an edited song without one.
    const auto edited = std::find_if(list.begin(), list.end(),
        [this](const Song* song) { return song == selectedSong_ || (song->path() && song->path() == selectedSong_->path()); });
    if (table && edited != list.end())
        table->selectRowIndexes({long(edited - list.begin())}, false);
}

// ---- MIDI output

void AllSongsTableViewController::editMidiOutput(TableView*, const QVariant& value)
{
    const bool enabled = value.toBool();
    // Stored as 1 or 0; when read back for the cell, any value other than 0 counts as on.
    for (Song* record : songsWithPath(selectedSong_->path()))
        record->setMidiOutEnabled(enabled ? 1 : 0);
    enableMessageControls(enabled);
    if (songDetailsTableView_)
        songDetailsTableView_->reloadData();
    // The controls belong to the song that the details table shows, which need not be the edited one.
    if (songSelectedInDetails())
        showOutgoingMessageOfSelectedSong();
}

void AllSongsTableViewController::enableMessageControls(bool enabled)
{
    // Any of these may be null, so each is checked before use.
    const QList<QWidget*> controls {midiMessageType_, midiChannel_, progCcNumberTextField_, ccValueTextField_};
    for (QWidget* control : controls)
        if (control)
            control->setEnabled(enabled);
}

// ---- record queries

QList<Song*> AllSongsTableViewController::allSongs() const
{
    // Fetches each Song record without sorting or merging by path, so the edits reach the records
    // that the table hides. Without a context the result is empty and the edits change nothing.
    ManagedObjectContext* context = application_.managedObjectContext();
    if (!context)
        return {};
    FetchRequest request;
    request.entityName = QString::fromLatin1(Song::entityName());
    return LibraryList::songsOf(context->executeFetchRequest(request));
}

QList<Song*> AllSongsTableViewController::songsWithPath(const std::optional<QString>& path) const
{
    return LibraryList::songsWithPath(allSongs(), path);
}

QList<Song*> AllSongsTableViewController::songsWithProgramNumber(long long number) const
{
    QList<Song*> songs;
    // An unset number equals no typed number, not even 0.
    for (Song* song : allSongs())
        if (song->midiIn() == number)
            songs.append(song);
    return songs;
}

long long AllSongsTableViewController::nextProgramNumber() const
{
    ManagedObjectContext* context = application_.managedObjectContext();
    if (!context)
        return 1;
    FetchRequest request;
    request.entityName = QString::fromLatin1(Song::entityName());
    // Sorted downwards and limited to one, the fetch yields just the record with the highest
    // number: 41 gives 42. An empty store, or a first record without a number, gives 1.
    request.sortDescriptors = {{MidiInColumn, false}};
    request.fetchLimit = 1;
    const QList<Song*> highest = LibraryList::songsOf(context->executeFetchRequest(request));
    if (highest.isEmpty())
        return 1;
    // The whole stored number: cut to 32 bits, a typed number beyond that range would not count as the highest.
    return highest.first()->midiIn().value_or(0) + 1;
}

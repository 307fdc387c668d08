/*
 * Feeds a table with one song's MIDI messages and writes edits back to the object store. The table
 * callbacks and the add and remove actions find their song through selectedSong; reading uses that
 * record alone, while changes run over all the records pathFamily returns. Messages are matched
 * between those records by row number, so their lists must keep the same order. awakeFromNib has
 * to run before messages are added or saved, because both use the context it stores; fetching and
 * removing ask the delegate for its context on each call.
 */
#include "midiMessageTableViewController.h"

#include "MidiDataByte.h"

#include "library/MidiMessage.h"
#include "library/Song.h"
#include "midi/MainMidi.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/View.h"

#include <limits>

namespace {

// These must equal the column identifiers of the table exactly. An identifier that matches none of
// them reads as an empty value and stores nothing.
const QString messageTypeColumn = QStringLiteral("messagetype");
const QString interfaceColumn = QStringLiteral("interface");
const QString channelColumn = QStringLiteral("channel");
const QString progOrCcNumberColumn = QStringLiteral("progorccnumber");
const QString ccValueColumn = QStringLiteral("ccvalue");

// The message at `row` of the song's list, or none when the list is shorter.
MidiMessage* messageAt(const Song* song, long row)
{
    const QList<MidiMessage*> messages = song->midiMessage();
    return (row >= 0 && row < messages.size()) ? messages.at(row) : nullptr;
}

// Keeps an unset number apart from 0: unset gives an empty cell, 0 gives a cell with 0.
QVariant numberOrNothing(const std::optional<long long>& number)
{
    return number ? QVariant(*number) : QVariant();
}

// The destination position's unique ID; a number no position can be names no destination.
int32_t uniqueIDOfDestination(MainMidi* midi, long long position)
{
    // The check comes before the narrowing cast. 3000000000, for example, is above 2147483647 and
    // gives 0 instead of wrapping to some other position.
    if (!midi || position < std::numeric_limits<int32_t>::min() || position > std::numeric_limits<int32_t>::max())
        return 0;
    return midi->getUniqueIDOfMidiDestination(int32_t(position));
}

} // namespace

midiMessageTableViewController::midiMessageTableViewController(EditorsApplicationDelegate& applicationDelegate)
    : applicationDelegate_(applicationDelegate)
{
}

void midiMessageTableViewController::awakeFromNib()
{
    midiMessageObjectContext_ = applicationDelegate_.managedObjectContext();
}

long midiMessageTableViewController::numberOfRowsInTableView(TableView*)
{
    // The pane is looked up afresh for each count, so the table has no rows while a pane other
    // than the song details is showing.
    findCurrentPane();
    if (!masterSubview_ || masterSubview_ != songDetailsView_)
        return 0;
    refreshLibrary();
    Song* song = selectedSong();
    return song ? long(song->midiMessage().size()) : 0;
}

QVariant midiMessageTableViewController::objectValueForTableColumn(TableView*, const TableColumn& column, long row)
{
    refreshLibrary();
    Song* song = selectedSong();
    if (!song)
        return {};
    midiMessageToReturn_ = messageAt(song, row);
    if (!midiMessageToReturn_)
        return {};
    // Comes before the column is examined, since interfaceValue fills the pop-up from the name
    // list this call prepares.
    if (MainMidi* midi = applicationDelegate_.mainMidiObject())
        midi->populateNameCopyArrayForDestination();

    const MidiMessage* message = midiMessageToReturn_;
    // The member is cleared before the value is worked out, so no pointer to a message outlives
    // the call; the local copy serves the rest.
    midiMessageToReturn_ = nullptr;
    if (column.identifier == messageTypeColumn)
        return numberOrNothing(message->mMmessageType());
    if (column.identifier == interfaceColumn)
        return interfaceValue(message);
    if (column.identifier == channelColumn)
        return numberOrNothing(message->mMchannel());
    if (column.identifier == progOrCcNumberColumn)
        return numberOrNothing(message->mMprogOrCcNumber());
    if (column.identifier == ccValueColumn)
        return numberOrNothing(message->mMccValue());
    return {};
}

void midiMessageTableViewController::setObjectValue(TableView*, const QVariant& value, const TableColumn& column, long row)
{
    Song* song = selectedSong();
    if (!song)
        return;
    // The check stands ahead of the loop, so a refused value changes none of the records. The
    // reload puts the stored value back in the cell in place of the typed one.
    if (!acceptsValue(column.identifier, value)) {
        reloadMessageTable();
        return;
    }
    MainMidi* midi = applicationDelegate_.mainMidiObject();
    // A record whose list is too short for this row yields no message and is passed over.
    for (Song* record : pathFamily(song))
        if (MidiMessage* message = messageAt(record, row))
            storeValue(message, column.identifier, value, midi);
    saveAndReload();
}

// Numbers and values go out as MIDI data bytes; anything else is refused and the message keeps its value.
bool midiMessageTableViewController::acceptsValue(const QString& columnIdentifier, const QVariant& value)
{
    if (columnIdentifier != progOrCcNumberColumn && columnIdentifier != ccValueColumn)
        return true;
    if (MidiDataByte::fromValue(value))
        return true;
    MidiDataByte::alertRefused(value.toString());
    return false;
}

void midiMessageTableViewController::addMidiMessage(QObject*)
{
    refreshLibrary();
    Song* song = selectedSong();
    if (!song || !midiMessageObjectContext_)
        return;
    for (Song* record : pathFamily(song)) {
        // Each record gets a message object of its own, so later edits and removals have to visit
        // each record again.
        auto* message = dynamic_cast<MidiMessage*>(
            midiMessageObjectContext_->insertNewObject(QString::fromLatin1(MidiMessage::entityName())));
        if (!message)
            continue;
        // The unique ID stays unset: it reads as 0, which names no destination.
        message->setMMmessageType(0);
        message->setMMinterface(MainMidi::noDestinationPosition);
        message->setMMchannel(0);
        message->setMMprogOrCcNumber(0);
        message->setMMccValue(0);
        record->addMidiMessageObject(message);
    }
    saveAndReload();
}

void midiMessageTableViewController::removeMidiMessage(QObject*)
{
    refreshLibrary();
    Song* song = selectedSong();
    ManagedObjectContext* context = applicationDelegate_.managedObjectContext();
    if (!song || !context || !midiMessageTableView_)
        return;
    // The row is read once, before anything is deleted, and the same number is then used for each
    // record.
    const long row = midiMessageTableView_->selectedRow();
    if (row < 0)
        return;
    // Left for the next save of the store.
    for (Song* record : pathFamily(song))
        if (MidiMessage* message = messageAt(record, row))
            context->deleteObject(message);
    reloadMessageTable();
}

void midiMessageTableViewController::findCurrentPane()
{
    View* masterView = applicationDelegate_.masterView();
    if (!masterView)
        return;
    // If none of the three panes is among the subviews, the pane found earlier stays current; if
    // several are, the last one wins.
    for (QWidget* subview : masterView->subviews())
        if (subview == editView_ || subview == performanceView_ || subview == songDetailsView_)
            masterSubview_ = subview;
}

void midiMessageTableViewController::refreshLibrary()
{
    if (allSongsArrayController_)
        allSongsArrayController_->fetch();
}

Song* midiMessageTableViewController::selectedSong()
{
    if (!allSongsDetailView_)
        return nullptr;
    // The row number is used directly as an index into the filtered list, so that list has to be
    // in the order the table shows. A row past its end counts as no selection.
    const long row = allSongsDetailView_->selectedRow();
    if (row < 0)
        return nullptr;
    const QList<Song*> library = applicationDelegate_.returnFilteredArray();
    return row < library.size() ? library.at(row) : nullptr;
}

QList<Song*> midiMessageTableViewController::pathFamily(Song* song)
{
    ManagedObjectContext* context = applicationDelegate_.managedObjectContext();
    // With no context the family is empty, so the loops in the callers do nothing.
    if (!context)
        return {};
    FetchRequest request;
    request.entityName = QString::fromLatin1(Song::entityName());
    const std::optional<QString> path = song->path();
    request.predicate = Predicate::fromFormat(QStringLiteral("path == %@"), {path ? QVariant(*path) : QVariant()});
    QList<Song*> family;
    // The song passed in is not added separately; it is part of the result because its own record
    // matches the query.
    for (ManagedObject* object : context->executeFetchRequest(request))
        if (auto* record = dynamic_cast<Song*>(object))
            family.append(record);
    return family;
}

QVariant midiMessageTableViewController::interfaceValue(const MidiMessage* message)
{
    MainMidi* midi = applicationDelegate_.mainMidiObject();
    // The pop-up is shared by all rows, so it is emptied first; otherwise titles from the previous
    // row would pile up.
    midiMessageInterface_.removeAllItems();
    if (midi)
        midiMessageInterface_.addItemsWithTitles(midi->mNameCopyArrayForDest());
    // The lookup goes by unique ID and not by the stored position, so a message follows its
    // destination when the order of the destinations changes. An unset ID is looked up as 0.
    const long long uniqueID = message->mMinterfaceUniqueID().value_or(0);
    const int32_t position = midi ? midi->returnMidiDeviceForDestinationUsingUniqueID(int32_t(uniqueID))
                                  : MainMidi::noDestinationPosition;
    // Positions up to 99 are taken as pop-up indexes. With three destinations, position 2 selects
    // the third title and returns 2. Position 100 appends the "device removed" title as a fourth
    // entry, selects index 3 and returns an empty value.
    if (position <= 99) {
        midiMessageInterface_.selectItemAtIndex(position);
        return position;
    }
    midiMessageInterface_.addItemWithTitle(deviceRemovedTitle);
    midiMessageInterface_.selectItemAtIndex(midiMessageInterface_.numberOfItems() - 1);
    return {};
}

void midiMessageTableViewController::storeValue(
    MidiMessage* message, const QString& columnIdentifier, const QVariant& value, MainMidi* midi)
{
    // A value that does not convert to a number becomes 0. For the number and value columns
    // acceptsValue has already run by then.
    const long long number = value.toLongLong();
    if (columnIdentifier == messageTypeColumn) {
        message->setMMmessageType(number);
    } else if (columnIdentifier == interfaceColumn) {
        // The position and the unique ID are written together so that they name the same
        // destination; interfaceValue later reads only the ID.
        message->setMMinterface(number);
        message->setMMinterfaceUniqueID(uniqueIDOfDestination(midi, number));
    } else if (columnIdentifier == channelColumn) {
        message->setMMchannel(number);
    } else if (columnIdentifier == progOrCcNumberColumn) {
        message->setMMprogOrCcNumber(number);
    } else if (columnIdentifier == ccValueColumn) {
        message->setMMccValue(number);
    }
}

void midiMessageTableViewController::saveAndReload()
{
    if (midiMessageObjectContext_) {
        Error ignored;
        midiMessageObjectContext_->save(&ignored);
    }
    reloadMessageTable();
}

void midiMessageTableViewController::reloadMessageTable()
{
    if (midiMessageTableView_)
        midiMessageTableView_->reloadData();
}

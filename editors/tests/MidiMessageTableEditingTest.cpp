// Adding, editing and removing messages on every record with the selected song's path; rows and values
// follow the pane and the library selection.
#include "MidiMessageTableFixture.h"

#include "editors/MidiDataByte.h"
#include "platform/ui/ScriptedModalResponder.h"

namespace {

// Three Song records share the Alpha path, so one action in the message table has to reach three
// separate message lists. Beta has a path of its own and shows whether an action spreads too far.
class MidiMessageTableEditing : public MidiMessageTableFixture {
protected:
    // A library song standing in two setlists, and another song.
    void SetUp() override
    {
        MidiMessageTableFixture::SetUp();
        Setlist* friday = setlist(QStringLiteral("Friday"));
        Setlist* saturday = setlist(QStringLiteral("Saturday"));
        library = song(QStringLiteral("Alpha"), QStringLiteral("/songs/alpha.logicx"), 1);
        fridayCopy = song(QStringLiteral("Alpha"), QStringLiteral("/songs/alpha.logicx"), 1, friday);
        saturdayCopy = song(QStringLiteral("Alpha"), QStringLiteral("/songs/alpha.logicx"), 1, saturday);
        other = song(QStringLiteral("Beta"), QStringLiteral("/songs/beta.logicx"), 2);
        // Saving here leaves the context without changes, so later hasChanges() checks reflect
        // what the test itself did.
        ASSERT_TRUE(context->save());
    }

    // The records that must change together; `other` is left out and is checked on its own.
    QList<Song*> family() const { return {library, fridayCopy, saturdayCopy}; }

    // Needs a song selected in the library beforehand; without one, addMidiMessage() adds nothing.
    void addMessages(int count)
    {
        for (int i = 0; i < count; ++i)
            editor.addMidiMessage(nullptr);
    }

    Song* library = nullptr;
    Song* fridayCopy = nullptr;
    Song* saturdayCopy = nullptr;
    Song* other = nullptr;
};

TEST_F(MidiMessageTableEditing, NoRowsUnlessTheSongDetailsPaneIsCurrent)
{
    showSongDetailsAndSelect(0);
    addMessages(2);
    ASSERT_EQ(editor.numberOfRowsInTableView(&messageTable), 2);

    // Taking the pane away hides the rows but leaves the messages alone: the count is 2 again as
    // soon as the pane is back.
    View::removeFromSuperview(&songDetailsView);
    master.addSubview(&performanceView);
    EXPECT_EQ(editor.numberOfRowsInTableView(&messageTable), 0);
    EXPECT_EQ(editor.masterSubview(), &performanceView);

    // The last of the panes standing in the container counts.
    master.addSubview(&songDetailsView);
    EXPECT_EQ(editor.numberOfRowsInTableView(&messageTable), 2);
    // The container now holds the performance, song details and edit views in that order, and the
    // edit view, being last, decides.
    master.addSubview(&editView);
    EXPECT_EQ(editor.numberOfRowsInTableView(&messageTable), 0);
}

TEST_F(MidiMessageTableEditing, NoPaneShownSinceStartHasNoRows)
{
    // The selection is made by hand because showSongDetailsAndSelect() would also bring up the
    // pane. The song does get a message, so the 0 rows come from the absent pane and not from an
    // empty list.
    songs.fetch();
    libraryTable.reloadData();
    libraryTable.selectRowIndexes({0}, false);
    library->addMidiMessageObject(dynamic_cast<MidiMessage*>(context->insertNewObject(QStringLiteral("MidiMessage"))));
    EXPECT_EQ(editor.numberOfRowsInTableView(&messageTable), 0);
    EXPECT_EQ(editor.masterSubview(), nullptr);
}

TEST_F(MidiMessageTableEditing, AddingGivesEveryRecordWithThePathANewMessageOfItsOwnAtTheEnd)
{
    showSongDetailsAndSelect(0);
    addMessages(2);

    // Collects the last message of each record by pointer. Three distinct pointers prove that the
    // records do not share one message object, which a comparison of values could not show.
    QSet<MidiMessage*> distinct;
    for (Song* record : family()) {
        ASSERT_EQ(record->midiMessage().size(), 2) << record->setlist();
        const MidiMessage* added = record->midiMessage().last();
        distinct.insert(record->midiMessage().last());
        EXPECT_EQ(added->mMmessageType(), 0);
        EXPECT_EQ(added->mMinterface(), 100);
        EXPECT_EQ(added->mMchannel(), 0);
        EXPECT_EQ(added->mMprogOrCcNumber(), 0);
        EXPECT_EQ(added->mMccValue(), 0);
        EXPECT_FALSE(added->mMinterfaceUniqueID().has_value());
    }
    EXPECT_EQ(distinct.size(), 3);
    EXPECT_TRUE(other->midiMessage().isEmpty());
    EXPECT_FALSE(context->hasChanges()) << "adding saves at once";
    EXPECT_EQ(messageTable.numberOfRows(), 2);
}

TEST_F(MidiMessageTableEditing, EditingARowChangesThatMessageOfEveryRecordWithThePath)
{
    // Pairs a column with the getter of the field it edits, so one loop can check that each column
    // writes to its own field.
    struct Case {
        const char* column;
        QVariant value;
        std::optional<long long> (MidiMessage::*getter)() const;
        long long stored;
    };
    // The order matters for ccvalue: 0 is also the value of a new message, so it follows 127 to
    // show that a 0 is really written. The last case passes text, which has to be stored as the
    // number 42.
    const Case cases[] = {
        {"messagetype", 1, &MidiMessage::mMmessageType, 1},
        {"channel", 15, &MidiMessage::mMchannel, 15},
        {"progorccnumber", 64, &MidiMessage::mMprogOrCcNumber, 64},
        {"ccvalue", 127, &MidiMessage::mMccValue, 127},
        {"ccvalue", 0, &MidiMessage::mMccValue, 0},
        {"progorccnumber", QStringLiteral("42"), &MidiMessage::mMprogOrCcNumber, 42},
    };
    showSongDetailsAndSelect(0);
    // With three messages and the edit on the middle one, the expected list {0, stored, 0} also
    // shows that the neighbouring rows keep their values.
    addMessages(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        editor.setObjectValue(&messageTable, c.value, column(c.column), 1);
        for (Song* record : family())
            EXPECT_EQ(field(record, c.getter), (QList<long long> {0, c.stored, 0})) << record->setlist();
        EXPECT_EQ(editor.objectValueForTableColumn(&messageTable, column(c.column), 1).toLongLong(), c.stored);
        EXPECT_FALSE(context->hasChanges()) << "an edit saves at once";
    }
}

// Numbers and values go out as MIDI data bytes: what MIDI cannot carry is refused with a message, and
// every record keeps its value.
TEST_F(MidiMessageTableEditing, ANumberOrValueThatMidiCannotCarryIsRefusedAndTheOldOneKept)
{
    showSongDetailsAndSelect(0);
    addMessages(1);
    ScriptedModalResponder responder;
    for (const char* columnName : {"progorccnumber", "ccvalue"}) {
        // A valid 7 goes in first. A refused entry that was stored as 0, or clamped to 127, would
        // then show up as a change.
        editor.setObjectValue(&messageTable, 7, column(columnName), 0);
        // A MIDI data byte holds 0 to 127, so 128 is the first number too large. 300 and -5 lie
        // further outside, and "12abc" and the empty text are not numbers; a lenient parser might
        // read them as 12 and 0.
        for (const QVariant& typed : {QVariant(300), QVariant(-5), QVariant(128), QVariant(QStringLiteral("12abc")),
                 QVariant(QString())}) {
            SCOPED_TRACE(std::string(columnName) + " " + typed.toString().toStdString());
            const qsizetype shownBefore = responder.shown().size();
            editor.setObjectValue(&messageTable, typed, column(columnName), 0);
            // One message for the whole edit, although three records share the path.
            ASSERT_EQ(responder.shown().size(), shownBefore + 1);
            EXPECT_EQ(responder.shown().last().informativeText, MidiDataByte::refusedInformativeText);
            const auto getter = std::string(columnName) == "ccvalue" ? &MidiMessage::mMccValue : &MidiMessage::mMprogOrCcNumber;
            for (Song* record : family())
                EXPECT_EQ(field(record, getter), (QList<long long> {7}));
        }
    }
}

TEST_F(MidiMessageTableEditing, RemovingTheSelectedRowRemovesItFromEveryRecordAndSavesNothing)
{
    showSongDetailsAndSelect(0);
    addMessages(3);
    // Marks the outer rows, giving 7, 0, 9 in each record. After row 1 is removed, {7, 9} shows
    // that the right row went and that the order held.
    editor.setObjectValue(&messageTable, 7, column("progorccnumber"), 0);
    editor.setObjectValue(&messageTable, 9, column("progorccnumber"), 2);
    // Taken after the last saving edit, so any write caused by the removal would make the file
    // differ from this copy.
    const QByteArray savedStore = storeFileBytes();

    messageTable.selectRowIndexes({1}, false);
    editor.removeMidiMessage(nullptr);

    for (Song* record : family())
        EXPECT_EQ(field(record, &MidiMessage::mMprogOrCcNumber), (QList<long long> {7, 9})) << record->setlist();
    EXPECT_EQ(messageTable.numberOfRows(), 2);
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(storeFileBytes(), savedStore) << "a removal waits for the next save";

    // The next edit's save writes the removal too.
    editor.setObjectValue(&messageTable, 1, column("ccvalue"), 0);
    // A second stack reads what is in the store file, not what the first context holds in memory.
    // Three records with two messages each make 6; before this save the file held 9.
    StoreStack reopened;
    FetchRequest request {QStringLiteral("MidiMessage")};
    EXPECT_EQ(reopened.managedObjectContext()->executeFetchRequest(request).size(), 6);
}

TEST_F(MidiMessageTableEditing, WithoutASelectedMessageRemovingChangesNothing)
{
    showSongDetailsAndSelect(0);
    addMessages(2);
    messageTable.deselectAll();
    editor.removeMidiMessage(nullptr);
    for (Song* record : family())
        EXPECT_EQ(record->midiMessage().size(), 2);
}

TEST_F(MidiMessageTableEditing, ARecordWithoutTheRowIsSkipped)
{
    showSongDetailsAndSelect(0);
    addMessages(2);
    // Makes the lists differ in length: two messages in the library song and the Friday entry, one
    // in the Saturday entry. Row 1 then has no counterpart in the last of these.
    context->deleteObject(saturdayCopy->midiMessage().last());
    ASSERT_EQ(saturdayCopy->midiMessage().size(), 1);

    editor.setObjectValue(&messageTable, 5, column("ccvalue"), 1);
    EXPECT_EQ(field(library, &MidiMessage::mMccValue), (QList<long long> {0, 5}));
    EXPECT_EQ(field(saturdayCopy, &MidiMessage::mMccValue), (QList<long long> {0}));

    // The same row is removed where it exists, so the longer lists drop from two messages to one.
    // The Saturday entry keeps its single message instead of losing a different row.
    messageTable.selectRowIndexes({1}, false);
    editor.removeMidiMessage(nullptr);
    EXPECT_EQ(library->midiMessage().size(), 1);
    EXPECT_EQ(fridayCopy->midiMessage().size(), 1);
    EXPECT_EQ(saturdayCopy->midiMessage().size(), 1);
}

TEST_F(MidiMessageTableEditing, WithoutALibrarySelectionThereAreNoRowsAndNothingChanges)
{
    showSongDetailsAndSelect(0);
    addMessages(1);
    // The library selection supplies the path by which records are found. Without it the editor
    // has no target, so reading, adding, editing and removing each have to do nothing, and the
    // message added above stays at 0.
    libraryTable.deselectAll();

    EXPECT_EQ(editor.numberOfRowsInTableView(&messageTable), 0);
    EXPECT_FALSE(editor.objectValueForTableColumn(&messageTable, column("ccvalue"), 0).isValid());
    editor.addMidiMessage(nullptr);
    editor.setObjectValue(&messageTable, 3, column("ccvalue"), 0);
    messageTable.selectRowIndexes({0}, false);
    editor.removeMidiMessage(nullptr);
    for (Song* record : family())
        EXPECT_EQ(field(record, &MidiMessage::mMccValue), (QList<long long> {0}));
}

TEST_F(MidiMessageTableEditing, ASelectionChangeShowsTheOtherSongsMessages)
{
    // Row 1 of the library is Beta. It gets one message with number 33, while Alpha later gets two
    // with 0, so both the row count and the value tell whose messages are shown.
    showSongDetailsAndSelect(1);
    addMessages(1);
    editor.setObjectValue(&messageTable, 33, column("progorccnumber"), 0);
    showSongDetailsAndSelect(0);
    addMessages(2);

    EXPECT_EQ(messageTable.numberOfRows(), 2);
    EXPECT_EQ(editor.objectValueForTableColumn(&messageTable, column("progorccnumber"), 0).toLongLong(), 0);
    libraryTable.selectRowIndexes({1}, false);
    // The test reloads the message table itself after changing the selection, then reads through
    // the table as well as through the records.
    messageTable.reloadData();
    EXPECT_EQ(messageTable.numberOfRows(), 1);
    EXPECT_EQ(messageTable.objectValue(0, messageTable.columnWithIdentifier("progorccnumber")).toLongLong(), 33);
    EXPECT_EQ(field(other, &MidiMessage::mMprogOrCcNumber), (QList<long long> {33}));
    EXPECT_EQ(library->midiMessage().size(), 2);
}

TEST_F(MidiMessageTableEditing, ARowPastTheSongsMessagesHasNoValue)
{
    showSongDetailsAndSelect(0);
    addMessages(1);
    // Row 1 is one past the single message and -1 lies before the first; both must give an invalid
    // value rather than read outside the list.
    EXPECT_FALSE(editor.objectValueForTableColumn(&messageTable, column("ccvalue"), 1).isValid());
    EXPECT_FALSE(editor.objectValueForTableColumn(&messageTable, column("ccvalue"), -1).isValid());
}

TEST_F(MidiMessageTableEditing, SongsWithoutAPathShareTheirMessageList)
{
    // Two missing paths count as equal when records are matched, so a message added to one of
    // these songs is added to the other as well. Alpha's records have a path and stay empty.
    Song* first = song(QStringLiteral("Untitled"), std::nullopt, 3);
    Song* second = song(QStringLiteral("Untitled 2"), std::nullopt, 4);
    showSongDetailsAndSelect(2);
    // Guards the row number: the library list shows Alpha, Beta and then this song, because the
    // setlist entries of Alpha take no rows of their own.
    ASSERT_EQ(application.returnFilteredArray().value(2), first);
    addMessages(1);
    EXPECT_EQ(first->midiMessage().size(), 1);
    EXPECT_EQ(second->midiMessage().size(), 1);
    for (Song* record : family())
        EXPECT_TRUE(record->midiMessage().isEmpty());
}

TEST_F(MidiMessageTableEditing, TheChannelIsStoredFrom0To15AndShownFrom1To16)
{
    showSongDetailsAndSelect(0);
    addMessages(1);
    EXPECT_EQ(shownText(0, "channel"), QStringLiteral("1"));

    // Through the table's own editing, as the channel pop-up delivers it.
    const QModelIndex cell = messageTable.model()->index(0, messageTable.columnWithIdentifier("channel"));
    auto* cells = static_cast<MidiMessageTableCells*>(messageTable.itemDelegate());
    std::unique_ptr<QWidget> popUp(cells->createEditor(&messageTable, {}, cell));
    auto* box = qobject_cast<QComboBox*>(popUp.get());
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 16);
    // Index 15 is the last of the 16 entries. The index itself is stored, so the records hold 15
    // while the cell shows 16.
    box->setCurrentIndex(15);
    cells->setModelData(box, messageTable.model(), cell);

    for (Song* record : family())
        EXPECT_EQ(field(record, &MidiMessage::mMchannel), (QList<long long> {15}));
    EXPECT_EQ(shownText(0, "channel"), QStringLiteral("16"));
    // The type was not touched, so this is how the initial 0 is displayed.
    EXPECT_EQ(shownText(0, "messagetype"), QStringLiteral("Program Change"));
}

} // namespace

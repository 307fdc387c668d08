/*
 * Drives edits and cell reads through the library table's controller and checks the stored
 * records, the dialogs and the selection that follow. Records come from the fixture's song() and
 * entry(), and edits go straight to setObjectValue() with a column and a row of the filtered list,
 * which is ordered by program number. A library song and its setlist entries are separate records
 * tied together by their path, so an edit of one row has to reach them all. Where an edit raises a
 * question, the answer must be queued in responder_ beforehand.
 */
#include "AllSongsTableViewControllerFixture.h"

#include "editors/MidiDataByte.h"

#include "platform/foundation/Predicate.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace {

class AllSongsTableViewControllerEditing : public AllSongsTableViewControllerFixture { };

TEST_F(AllSongsTableViewControllerEditing, ShowsOneRowPerPathWithTitleNumberAndOutputSwitch)
{
    Song* a = song(QStringLiteral("/p/A.logicx"), 2, QStringLiteral("Alpha"));
    a->setMidiOutEnabled(1);
    song(QStringLiteral("/p/B.logicx"), 1, QStringLiteral("Beta"));
    // The entry is a third Song record with Alpha's path, yet only two rows are expected: entries
    // don't get rows of their own.
    entry(a);
    table_.reloadData();

    ASSERT_EQ(controller_.numberOfRowsInTableView(&table_), 2);
    // Beta holds number 1 and Alpha number 2, so Beta comes first although it was inserted later.
    EXPECT_EQ(table_.objectValue(0, 0).toString(), QStringLiteral("Beta"));
    EXPECT_EQ(table_.objectValue(1, 0).toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(table_.objectValue(1, 1).toLongLong(), 2);
    EXPECT_EQ(table_.objectValue(1, 2), QVariant(true));
    // Beta's switch was never set, so its cell holds an invalid value rather than false.
    EXPECT_FALSE(table_.objectValue(0, 2).isValid());
    EXPECT_EQ(table_.textElideMode(), Qt::ElideMiddle);
    EXPECT_FALSE(controller_.shouldSelectRow(&details_, 0));
}

TEST_F(AllSongsTableViewControllerEditing, EveryCellRequestReloadsTheMessageTable)
{
    song(QStringLiteral("/p/A.logicx"), 1);
    // "other" names no column of the table; the message table must reload even for it, while the
    // value returned is invalid.
    for (const char* identifier : {"title", "midiIn", "midiOut", "other"}) {
        const int before = messageRows_.questions;
        controller_.objectValueForTableColumn(&table_, {QString::fromLatin1(identifier)}, 0);
        // Only a rise is checked, because one reload may ask for the row count more than once.
        EXPECT_GT(messageRows_.questions, before) << identifier;
    }
    EXPECT_FALSE(controller_.objectValueForTableColumn(&table_, {QStringLiteral("other")}, 0).isValid());
}

TEST_F(AllSongsTableViewControllerEditing, RebuildsTheLibraryListOnlyWhenTheSongsChange)
{
    song(QStringLiteral("/p/A.logicx"), 1);
    // This first call lets the list be built, so that the count taken next is a settled baseline
    // for the 100 calls in the loop.
    controller_.numberOfRowsInTableView(&table_);
    const int builds = application_.listBuilds();
    for (int call = 0; call < 50; ++call) {
        controller_.numberOfRowsInTableView(&table_);
        controller_.objectValueForTableColumn(&table_, column(QStringLiteral("title")), 0);
    }
    EXPECT_EQ(application_.listBuilds(), builds);

    song(QStringLiteral("/p/B.logicx"), 2);
    EXPECT_EQ(controller_.numberOfRowsInTableView(&table_), 2);
    // song() inserts a record and then sets three attributes, but the list is rebuilt once, when
    // the next row count is asked for.
    EXPECT_EQ(application_.listBuilds(), builds + 1);
}

// One edit of A's number. The two flags replace the usual starting numbers with the typed one:
// otherSongsHoldIt for B and C (otherwise 9), ownRecordsHoldIt for A and its entry (otherwise 5).
struct ProgramEditCase {
    const char* name;
    QString typed;
    bool otherSongsHoldIt;
    bool ownRecordsHoldIt;
    int answer; // 0: no alert expected
    // Not used when the answer is Cancel; the test then compares with the number A had before the
    // edit.
    long long editedAfter;
    long long othersAfter;
};

class AllSongsTableViewControllerProgramNumber : public AllSongsTableViewControllerFixture, public ::testing::WithParamInterface<ProgramEditCase> { };

// Library: A 5 (with a setlist entry), B 9, C 9, D 20 (hidden by the search) and a setlist-only entry E 40.
TEST_P(AllSongsTableViewControllerProgramNumber, ReassignsHoldersOnlyAfterConfirmation)
{
    const ProgramEditCase& c = GetParam();
    Song* a = song(QStringLiteral("/p/A.logicx"), c.ownRecordsHoldIt ? c.typed.toLongLong() : 5, QStringLiteral("A"));
    // Copies A's number as it is now, so A has to be created with its final starting number first.
    Song* aEntry = entry(a);
    const long long othersBefore = c.otherSongsHoldIt ? c.typed.toLongLong() : 9;
    Song* b = song(QStringLiteral("/p/B.logicx"), othersBefore, QStringLiteral("B"));
    Song* cSong = song(QStringLiteral("/p/C.logicx"), othersBefore, QStringLiteral("C"));
    Song* hidden = song(QStringLiteral("/p/D.logicx"), 20, QStringLiteral("D"));
    Song* setlistOnly = song(QStringLiteral("/p/E.logicx"), 40, QStringLiteral("E"));
    // E has no library record, only this entry, and holds the highest number in the store.
    // Reassignment has to count it, or B and C would get 21 instead of 41.
    setlist(QStringLiteral("Show"))->addSongObject(setlistOnly);
    songs_.setFilterPredicate(Predicate::fromFormat(QStringLiteral("title != 'D'")));
    // A button is queued only where a question is expected; the other cases must finish without
    // showing a dialog.
    if (c.answer)
        responder_.queueButton(c.answer);
    const long long aBefore = *a->midiIn();

    // rowOf() is called after the filter is set, because rows count only the songs that pass it.
    controller_.setObjectValue(&table_, c.typed, column(QStringLiteral("midiIn")), rowOf(QStringLiteral("/p/A.logicx")));

    ASSERT_EQ(responder_.shown().size(), c.answer ? 1 : 0) << c.name;
    if (c.answer) {
        const ShownModal& alert = responder_.shown().first();
        EXPECT_EQ(alert.messageText, QStringLiteral("Sure?\nProgram Change ") + c.typed + QStringLiteral(" is already in use.."));
        EXPECT_EQ(alert.informativeText, QStringLiteral("Older Songs with this number will be reassigned"));
        EXPECT_EQ(alert.buttons, (QStringList {QStringLiteral("OK"), QStringLiteral("Cancel")}));
        EXPECT_EQ(alert.style, AlertStyle::Warning);
    }
    const bool cancelled = c.answer == AlertSecondButtonReturn;
    EXPECT_EQ(*a->midiIn(), cancelled ? aBefore : c.editedAfter) << c.name;
    // The entry must follow its library song in each outcome, Cancel included.
    EXPECT_EQ(*aEntry->midiIn(), *a->midiIn()) << c.name;
    EXPECT_EQ(*b->midiIn(), c.othersAfter) << c.name;
    EXPECT_EQ(*cSong->midiIn(), c.othersAfter) << c.name;
    EXPECT_EQ(*hidden->midiIn(), 20);
    EXPECT_EQ(*setlistOnly->midiIn(), 40);
}

// In the second case the highest number in the store is E's 40, so B and C both move to 40 + 1 =
// 41 and share it. In the fourth case no other song holds 5, but the question still comes, and B
// and C keep 9. The last two cases are the ends of the accepted range and raise no question.
INSTANTIATE_TEST_SUITE_P(Edits, AllSongsTableViewControllerProgramNumber,
    ::testing::Values(
        ProgramEditCase {"free number, no question", QStringLiteral("12"), false, false, 0, 12, 9},
        ProgramEditCase {"held by two others, OK: both above the highest, counting setlist and hidden songs",
            QStringLiteral("9"), true, false, AlertFirstButtonReturn, 9, 41},
        ProgramEditCase {"held by two others, Cancel", QStringLiteral("9"), true, false, AlertSecondButtonReturn, 9, 9},
        ProgramEditCase {"held only by the song itself, OK", QStringLiteral("5"), false, true, AlertFirstButtonReturn, 5, 9},
        ProgramEditCase {"the lowest data byte", QStringLiteral("0"), false, false, 0, 0, 9},
        ProgramEditCase {"the highest data byte", QStringLiteral("127"), false, false, 0, 127, 9}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(AllSongsTableViewControllerEditing, ReassignedNumberCanPass127)
{
    Song* a = song(QStringLiteral("/p/A.logicx"), 1);
    Song* b = song(QStringLiteral("/p/B.logicx"), 127);
    responder_.queueButton(AlertFirstButtonReturn);
    controller_.setObjectValue(&table_, QStringLiteral("127"), column(QStringLiteral("midiIn")), rowOf(QStringLiteral("/p/A.logicx")));
    EXPECT_EQ(*a->midiIn(), 127);
    // The highest number in the store is 127, so the displaced song gets 127 + 1 = 128. The 0 to
    // 127 limit applies to what is typed, not to reassignment.
    EXPECT_EQ(*b->midiIn(), 128);
}

// A program number goes out as a MIDI data byte: anything but a whole number from 0 to 127 is refused
// with a message, and every record keeps its number.
TEST_F(AllSongsTableViewControllerEditing, ANumberThatMidiCannotCarryIsRefusedAndTheOldOneKept)
{
    Song* a = song(QStringLiteral("/p/A.logicx"), 12, QStringLiteral("A"));
    Song* aEntry = entry(a);
    Song* b = song(QStringLiteral("/p/B.logicx"), 5, QStringLiteral("B"));
    // "12abc" and "5.5" begin with numbers that A and B hold, so a parser that stops at the first
    // bad character would accept them. The last value is an integer rather than text, so the range
    // check must cover both kinds.
    for (const QVariant& typed : {QVariant(QStringLiteral("-5")), QVariant(QStringLiteral("300")),
             QVariant(QStringLiteral("128")), QVariant(QStringLiteral("12abc")), QVariant(QString()),
             QVariant(QStringLiteral("5.5")), QVariant(200)}) {
        SCOPED_TRACE(typed.toString().toStdString());
        // The responder keeps the dialogs of earlier rounds, so each round checks for exactly one
        // more.
        const qsizetype shownBefore = responder_.shown().size();
        controller_.setObjectValue(&table_, typed, column(QStringLiteral("midiIn")), rowOf(QStringLiteral("/p/A.logicx")));
        ASSERT_EQ(responder_.shown().size(), shownBefore + 1);
        const ShownModal& refusal = responder_.shown().last();
        EXPECT_EQ(refusal.messageText, MidiDataByte::refusedMessage(typed.toString()));
        EXPECT_EQ(refusal.informativeText, MidiDataByte::refusedInformativeText);
        EXPECT_EQ(*a->midiIn(), 12);
        EXPECT_EQ(*aEntry->midiIn(), 12);
        EXPECT_EQ(*b->midiIn(), 5);
    }
}

struct EditSelectionCase {
    const char* name;
    long editedRow;
    const char* typed;
    long selectedAfter;
};

class AllSongsTableViewControllerEditSelection : public AllSongsTableViewControllerFixture,
                                                 public ::testing::WithParamInterface<EditSelectionCase> { };

// Library: "Same" (/p/one) 1, "Other" 2, "Same" (/p/two) 3, and a song without a path at 10.
TEST_P(AllSongsTableViewControllerEditSelection, TheEditedSongItselfIsSelectedInItsNewRow)
{
    const EditSelectionCase& c = GetParam();
    song(QStringLiteral("/p/one/Same.logicx"), 1, QStringLiteral("Same"));
    song(QStringLiteral("/p/Other.logicx"), 2, QStringLiteral("Other"));
    song(QStringLiteral("/p/two/Same.logicx"), 3, QStringLiteral("Same"));
    Song* pathless = song(QStringLiteral("unused"), 10, QStringLiteral("Loose"));
    // song() takes a plain string for the path, so the path is cleared afterwards.
    pathless->setPath(std::nullopt);
    table_.reloadData();
    // The record is remembered by pointer, and before the edit, because two songs share a title,
    // one has no path, and the edit may reorder the rows.
    Song* edited = application_.returnFilteredArray().at(c.editedRow);

    controller_.setObjectValue(&table_, QString::fromLatin1(c.typed), column(QStringLiteral("midiIn")), c.editedRow);

    ASSERT_EQ(table_.selectedRowIndexes(), (IndexSet {c.selectedAfter})) << c.name;
    EXPECT_EQ(application_.returnFilteredArray().at(c.selectedAfter), edited) << c.name;
}

// Rows start with the numbers 1, 2, 3, 10. Typing 9 in row 0 gives 2, 3, 9, 10, so the song lands
// in row 2; typing 7 in row 2 gives 1, 2, 7, 10 and it stays. No typed number is already held, so
// no question interrupts the edit.
INSTANTIATE_TEST_SUITE_P(Edits, AllSongsTableViewControllerEditSelection,
    ::testing::Values(EditSelectionCase {"second of two titles, staying in its row", 2, "7", 2},
        EditSelectionCase {"second of two titles, moving first", 2, "0", 0},
        EditSelectionCase {"first of two titles, moving behind the second", 0, "9", 2},
        EditSelectionCase {"a song without a path", 3, "0", 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(AllSongsTableViewControllerEditing, OutputSwitchReachesEverySetlistEntryAndTheMessageControls)
{
    Song* a = song(QStringLiteral("/p/A.logicx"), 1);
    Song* first = entry(a, QStringLiteral("One"));
    Song* second = entry(a, QStringLiteral("Two"));
    Song* other = song(QStringLiteral("/p/B.logicx"), 2);
    PopUpButton type;
    PopUpButton channel;
    TextField number;
    TextField value;
    controller_.setMidiMessageType(&type);
    controller_.setMidiChannel(&channel);
    controller_.setProgCcNumberTextField(&number);
    controller_.setCcValueTextField(&value);

    // Switching on and then off shows that records and controls follow in both directions.
    for (const bool enabled : {true, false}) {
        controller_.setObjectValue(&table_, enabled, column(QStringLiteral("midiOut")), 0);
        for (Song* record : {a, first, second})
            EXPECT_EQ(record->midiOutEnabled(), enabled ? 1 : 0);
        for (QWidget* control : QList<QWidget*> {&type, &channel, &number, &value})
            EXPECT_EQ(control->isEnabled(), enabled);
    }
    // An untouched song keeps no value at all, which differs from a stored 0.
    EXPECT_FALSE(other->midiOutEnabled().has_value());
}

} // namespace

// The four controls of the selected song's single outgoing message in the song-details pane: they show
// the song that the pane's library table selects, are enabled while its MIDI output is on, and their
// edits reach every record of the song.
#include "InProcessApp.h"

#include "editors/AllSongsTableView.h"
#include "editors/AllSongsTableViewController.h"
#include "editors/MidiDataByte.h"
#include "library/Song.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <QTest>

#include <algorithm>

namespace {

// Rows of the library table, used wherever a helper takes `libraryRow`.
enum { SongA = 0, SongB = 1 };

// Puts the song-details pane on show, selects a song with updateAllSongDetailView, then edits
// through the controls or the library's output column. Results are read twice: from the controls
// as text, and from the song records that share the song's path.
class SongOutgoingMessage : public InProcessApp {
protected:
    void SetUp() override
    {
        startWith(app.threeSongs());
        SegmentedControl* panes = app.interface().topButtons();
        // Selecting the segment and passing the control to shwoView brings up the pane. The tests
        // need it visible, because they check visibility and send real clicks and keys to its
        // controls.
        panes->setSelectedSegment(2);
        controller().shwoView(panes);
    }

    MainInterface& ui() const { return app.interface(); }
    AllSongsTableView* details() const { return ui().songDetailsTable(); }
    // The order is type, channel, number, value, the same as in shownMessage.
    QList<QWidget*> controls() const
    {
        return {ui().midiMessageType(), ui().midiChannel(), ui().progCcNumberTextField(), ui().ccValueTextField()};
    }

    // The library song and its setlist entry.
    QList<Song*> recordsOf(long libraryRow)
    {
        // A song is recognised by its path: the library record and the setlist entry are separate
        // objects with the same path, so both are found. The row must exist, as `at` does not
        // accept one out of range.
        const std::optional<QString> path = controller().returnFilteredArray().at(libraryRow)->path();
        QList<Song*> records;
        for (ManagedObject* object : ui().allSongsArrayController()->arrangedObjects())
            if (auto* song = dynamic_cast<Song*>(object); song && song->path() == path)
                records.append(song);
        return records;
    }

    // What the four controls show: type, channel, number, value.
    std::string shownMessage() const
    {
        return QStringList {ui().midiMessageType()->titleOfSelectedItem(), ui().midiChannel()->titleOfSelectedItem(),
            ui().progCcNumberTextField()->stringValue(), ui().ccValueTextField()->stringValue()}
            .join(QStringLiteral(", "))
            .toStdString();
    }

    int enabledControls() const
    {
        const QList<QWidget*> all = controls();
        return int(std::count_if(all.begin(), all.end(), [](const QWidget* control) { return control->isEnabled(); }));
    }

    void switchMidiOutput(long libraryRow, bool on)
    {
        // Goes through the controller's setter for the "midiOut" column, as an edit in the table
        // would, so that the controls get their chance to follow the change.
        AllSongsTableView* table = ui().librarySongsTable();
        const TableColumn& out = table->tableColumns().at(table->columnWithIdentifier(QStringLiteral("midiOut")));
        ui().allSongsTableViewController()->setObjectValue(table, on, out, libraryRow);
    }

    // Types into a field as the user does: a click into it, the whole text replaced, Return.
    void typeInto(TextField* field, const QString& text)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        // Clearing the field separately lets an empty `text` work too: no key is typed after the
        // Backspace, and Return commits the empty field.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(SongOutgoingMessage, theControlsStandBesideTheSongDetailsLibraryAsTheControllersOutlets)
{
    AllSongsTableViewController* library = ui().allSongsTableViewController();
    EXPECT_EQ(library->midiMessageType(), ui().midiMessageType());
    EXPECT_EQ(library->midiChannel(), ui().midiChannel());
    EXPECT_EQ(library->progCcNumberTextField(), ui().progCcNumberTextField());
    EXPECT_EQ(library->ccValueTextField(), ui().ccValueTextField());
    EXPECT_EQ(ui().midiMessageType()->itemTitles(), (QStringList {QStringLiteral("Program Change"), QStringLiteral("Control Change")}));
    // One entry for each MIDI channel. The titles count from 1 while the records count from 0.
    ASSERT_EQ(ui().midiChannel()->numberOfItems(), 16);
    EXPECT_EQ(ui().midiChannel()->itemTitles().first(), QStringLiteral("1"));
    for (QWidget* control : controls()) {
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(ui().songDetailsView()->isAncestorOf(control));
        EXPECT_TRUE(control->isVisible());
        // Both rectangles are mapped into the pane's coordinates, since positions relative to
        // different parents could not be compared.
        const QRect frame(control->mapTo(ui().songDetailsView(), QPoint()), control->size());
        const QRect table(details()->mapTo(ui().songDetailsView(), QPoint()), details()->size());
        EXPECT_GE(frame.left(), table.right()) << "beside the table";
        EXPECT_LT(frame.top(), table.bottom());
    }
}

TEST_F(SongOutgoingMessage, theControlsShowTheSelectedSongAndAreEnabledWhileItsOutputIsOn)
{
    // Every record gets the same values, so the result does not depend on which of them the pane
    // reads. Type 1 is the second entry, Control Change, and the stored channel 9 appears as "10".
    for (Song* record : recordsOf(SongB)) {
        record->setMidiOutMessageType(1);
        record->setMidiOutChannel(9);
        record->setProgOrCcNumber(20);
        record->setCcValue(100);
    }
    switchMidiOutput(SongB, true);

    controller().updateAllSongDetailView(SongB);
    EXPECT_EQ(shownMessage(), "Control Change, 10, 20, 100");
    EXPECT_EQ(enabledControls(), 4);

    // A song never given a message: its fields read as 0, its output as off.
    controller().updateAllSongDetailView(SongA);
    EXPECT_EQ(shownMessage(), "Program Change, 1, 0, 0");
    EXPECT_EQ(enabledControls(), 0);
}

TEST_F(SongOutgoingMessage, theOutputSwitchEnablesTheControlsOfItsOwnSongOnly)
{
    controller().updateAllSongDetailView(SongA);
    switchMidiOutput(SongA, true);
    EXPECT_EQ(enabledControls(), 4);

    // Switching another song's output leaves the shown song's controls as its own output has them.
    switchMidiOutput(SongB, false);
    // B was switched off while A is shown, so all four controls must still follow A.
    EXPECT_EQ(enabledControls(), 4);
    switchMidiOutput(SongA, false);
    EXPECT_EQ(enabledControls(), 0);
    controller().updateAllSongDetailView(SongB);
    // The reverse case: B is shown with its output off, and switching A on must not enable B's
    // controls.
    switchMidiOutput(SongA, true);
    EXPECT_EQ(enabledControls(), 0);
}

TEST_F(SongOutgoingMessage, thePopUpsSetTypeAndChannelOnEveryRecordOfTheSong)
{
    controller().updateAllSongDetailView(SongB);
    switchMidiOutput(SongB, true);
    // One step down from Program Change, index 0, selects Control Change, index 1. Four steps on
    // the channel control go from index 0 to index 4.
    QTest::keyClick(ui().midiMessageType(), Qt::Key_Down);
    for (int step = 0; step < 4; ++step)
        QTest::keyClick(ui().midiChannel(), Qt::Key_Down);

    const QList<Song*> records = recordsOf(SongB);
    ASSERT_EQ(records.size(), 2);
    for (const Song* record : records) {
        EXPECT_EQ(record->midiOutMessageType(), 1);
        EXPECT_EQ(record->midiOutChannel(), 4) << "the fifth entry, channel 5, is stored as 4";
    }
    // The edits must stay with B; A's channel was never set and so still has no value.
    for (const Song* record : recordsOf(SongA))
        EXPECT_FALSE(record->midiOutChannel().has_value());

    // Going back to index 0 must be stored as well, as a real value and not as a missing one.
    QTest::keyClick(ui().midiMessageType(), Qt::Key_Up);
    for (const Song* record : records)
        EXPECT_EQ(record->midiOutMessageType(), 0);
}

// One text typed into one of the two number fields, with the number it should leave in the
// records.
struct TypedCase {
    const char* name;
    bool valueField; // else the number field
    const char* typed;
    std::optional<long long> stored; // none: refused
};

class SongOutgoingMessageTyped : public SongOutgoingMessage, public testing::WithParamInterface<TypedCase> { };

TEST_P(SongOutgoingMessageTyped, aTypedNumberIsStoredOnEveryRecordOrRefusedKeepingTheOldOne)
{
    const TypedCase& c = GetParam();
    controller().updateAllSongDetailView(SongB);
    switchMidiOutput(SongB, true);
    TextField* field = c.valueField ? ui().ccValueTextField() : ui().progCcNumberTextField();
    const auto storedIn = [&](const Song* record) {
        return c.valueField ? record->ccValue() : record->progOrCcNumber();
    };
    // A valid number comes first, so a refusal is visible: 64 must remain, which neither an unset
    // field nor a stored 0 could imitate.
    typeInto(field, QStringLiteral("64"));
    // Created after the first entry, so the alerts it records come from the second one.
    ScriptedModalResponder responder;

    typeInto(field, QString::fromLatin1(c.typed));

    const long long expected = c.stored.value_or(64);
    for (const Song* record : recordsOf(SongB))
        EXPECT_EQ(storedIn(record), expected);
    for (const Song* record : recordsOf(SongA))
        EXPECT_FALSE(storedIn(record).has_value());
    // The field shows the stored number, not the typed text: " 7 " becomes "7", and after the
    // refused "128" it reads "64" again.
    EXPECT_EQ(field->stringValue(), QString::number(expected));
    if (c.stored) {
        EXPECT_TRUE(responder.shown().isEmpty());
        return;
    }
    ASSERT_EQ(responder.shown().size(), 1);
    EXPECT_EQ(responder.shown().first().messageText, MidiDataByte::refusedMessage(QString::fromLatin1(c.typed)));
    EXPECT_EQ(responder.shown().first().informativeText, MidiDataByte::refusedInformativeText);
}

// The accepted range is 0 to 127, tested at both ends and just outside with 128 and -1. The
// twenty-digit number does not fit a long long and must be refused, not cut down to something
// valid. The last argument names each case, so the names have to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Fields, SongOutgoingMessageTyped,
    testing::Values(TypedCase {"NumberZero", false, "0", 0}, TypedCase {"NumberTop", false, "127", 127},
        TypedCase {"NumberWithSpaces", false, " 7 ", 7}, TypedCase {"NumberAboveTheTop", false, "128", std::nullopt},
        TypedCase {"NumberNegative", false, "-1", std::nullopt}, TypedCase {"NumberWithLetters", false, "12abc", std::nullopt},
        TypedCase {"NumberEmpty", false, "", std::nullopt}, TypedCase {"NumberFraction", false, "1.5", std::nullopt},
        TypedCase {"ValueTop", true, "127", 127}, TypedCase {"ValueAsAStatusByte", true, "200", std::nullopt},
        TypedCase {"ValueHuge", true, "99999999999999999999", std::nullopt}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST_F(SongOutgoingMessage, withNoSongSelectedTheControlsAreEmptyAndDisabled)
{
    // A's output is on, so the controls can be disabled only because no song is selected.
    switchMidiOutput(SongA, true);
    details()->deselectAll();
    EXPECT_EQ(enabledControls(), 0);
    // Four empty texts joined by three separators.
    EXPECT_EQ(shownMessage(), ", , , ");
}

} // namespace

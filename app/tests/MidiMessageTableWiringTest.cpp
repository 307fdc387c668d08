// The main window's MIDI-message table: its editor follows the song-details library selection and edits
// the library song together with its setlist entry.
#include "InPlaceEditor.h"
#include "InProcessApp.h"

#include "editors/AllSongsTableView.h"
#include "editors/MidiMessageTableVIew.h"
#include "editors/midiMessageTableViewController.h"
#include "library/MidiMessage.h"
#include "library/Song.h"
#include "platform/ui/SegmentedControl.h"

namespace {

// Counts the paint events a widget gets from its creation on.
struct PaintCounter : QObject {
    // The counter becomes an event filter on the widget. Qt drops the filter when the counter is
    // destroyed, so a counter on the stack needs no removal, and the widget may outlive it.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false passes the event on, so the widget still paints itself and is only
        // observed.
        return false;
    }
    int count = 0;
};

// Each test works on songs that exist as two records, one in the library and one in the setlist,
// tied together by the same path. An edit made through the message table has to reach both.
class MidiMessageTableWiring : public InProcessApp {
protected:
    void SetUp() override { startWith(app.threeSongs()); }

    // Selecting the segment from code is followed by a direct call of the action, which reads the
    // selected segment from the control it is given.
    void showSongDetails()
    {
        SegmentedControl* control = app.interface().topButtons();
        control->setSelectedSegment(2);
        controller().shwoView(control);
    }

    // The row counts within the filtered library. A row outside it gives null, which
    // recordsWithPath() cannot take.
    Song* librarySong(long row) { return controller().returnFilteredArray().value(row); }

    // Compares paths over all song records, so the song passed in is among the results next to its
    // setlist entry.
    QList<Song*> recordsWithPath(const Song* song)
    {
        QList<Song*> records;
        for (ManagedObject* object : app.interface().allSongsArrayController()->arrangedObjects())
            if (auto* record = dynamic_cast<Song*>(object); record && record->path() == song->path())
                records.append(record);
        return records;
    }
};

TEST_F(MidiMessageTableWiring, TheMessageTableShowsTheSelectedSongsMessagesInTheSongDetailsPane)
{
    MidiMessageTableVIew* table = app.interface().midiMessageTable();
    midiMessageTableViewController& editor = app.interface().midiMessageEditor();
    ASSERT_EQ(table->dataSource(), &editor);
    ASSERT_EQ(controller().midiMessageTableView(), table);

    showSongDetails();
    // Chooses the song that the editor acts on, so it has to come before addMidiMessage().
    controller().updateAllSongDetailView(1);
    editor.addMidiMessage(nullptr);
    editor.addMidiMessage(nullptr);
    EXPECT_EQ(table->numberOfRows(), 2);
    const QList<Song*> family = recordsWithPath(librarySong(1));
    ASSERT_EQ(family.size(), 2) << "the library song and its setlist entry";
    // Checks each record by itself: two messages on the library song alone would satisfy the table
    // but not this.
    for (const Song* record : family)
        EXPECT_EQ(record->midiMessage().size(), 2);

    // The first song has no messages, so a table that still followed the second would go on
    // showing two rows.
    controller().updateAllSongDetailView(0);
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(), 0);
}

TEST_F(MidiMessageTableWiring, AValueTypedForOneSongStaysWithItWhenAnotherSongIsClickedBeforeReturn)
{
    MidiMessageTableVIew* table = app.interface().midiMessageTable();
    AllSongsTableView* library = app.interface().songDetailsTable();
    midiMessageTableViewController& editor = app.interface().midiMessageEditor();
    const int value = table->columnWithIdentifier(QStringLiteral("ccvalue"));
    showSongDetails();
    app.interface().mainWindow()->activateWindow();
    controller().updateAllSongDetailView(1);
    editor.addMidiMessage(nullptr);
    // Sets the value through the data source, without an editor. Row 0 is the message just added
    // to the second song, which makes its value 77, while the first song's message keeps its
    // initial 0.
    editor.setObjectValue(table, 77, table->tableColumns().at(value), 0);
    controller().updateAllSongDetailView(0);
    editor.addMidiMessage(nullptr);
    // Gives the value of the first message in each record of a song, with -1 standing for an unset
    // value. Each record must already have a message, because the first one is used without a
    // check.
    const auto valuesOf = [&](long row) {
        QList<long long> values;
        for (const Song* record : recordsWithPath(librarySong(row)))
            values.append(record->midiMessage().value(0)->mMccValue().value_or(-1));
        return values;
    };
    // The two songs start from different values, so a 66 that lands on the wrong song can be told
    // from one that lands on the right one.
    ASSERT_EQ(valuesOf(0), QList<long long>({0, 0}));
    ASSERT_EQ(valuesOf(1), QList<long long>({77, 77}));

    QLineEdit* field = openInPlaceEditor(table, 0, value);
    ASSERT_NE(field, nullptr);
    // Selects the text already in the field, so that the typed digits replace it instead of being
    // added to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // Return is left out, so the value is still pending in the editor when the other song is
    // clicked.
    QTest::keyClicks(field, QStringLiteral("66"));
    QWidget* window = library->window();
    const QRect songB = library->visualRect(library->model()->index(1, 0));
    // The click goes to the window and not straight to the viewport, so Qt finds the widget under
    // the point itself, as for a user's click. That is why the row's centre is mapped to window
    // coordinates.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, library->viewport()->mapTo(window, songB.center()));
    // Ends as soon as either song changes. A value stored with the wrong song therefore also stops
    // the wait, and the checks below report it without a timeout.
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return valuesOf(0) != QList<long long>({0, 0}) || valuesOf(1) != QList<long long>({77, 77}); }));
    EXPECT_EQ(valuesOf(0), QList<long long>({66, 66}));
    EXPECT_EQ(valuesOf(1), QList<long long>({77, 77}));
    EXPECT_EQ(library->selectedRow(), 1);
}

TEST_F(MidiMessageTableWiring, TheFirstDoubleClickOnAMessageAfterChoosingASongOpensItsEditor)
{
    MidiMessageTableVIew* table = app.interface().midiMessageTable();
    AllSongsTableView* library = app.interface().songDetailsTable();
    midiMessageTableViewController& editor = app.interface().midiMessageEditor();
    showSongDetails();
    QWidget* window = library->window();
    window->activateWindow();
    // The focus checks below need an active window, because a widget has keyboard focus only while
    // its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    controller().updateAllSongDetailView(1);
    editor.addMidiMessage(nullptr);
    editor.addMidiMessage(nullptr);
    const auto cellCentre = [](TableView* on, long row, int column) {
        return on->visualRect(on->model()->index(int(row), column)).center();
    };
    // Clicking the song that is already chosen gives the library table the focus, which the first
    // press on the message table then has to take away.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
        library->viewport()->mapTo(window, cellCentre(library, 1, 0)));
    ASSERT_TRUE(library->hasFocus());
    ASSERT_EQ(table->numberOfRows(), 2);

    // What the table's viewport gets from a double click: press, release, double click, release. The first
    // press takes the focus from the library table, which is drawn again before the double click comes.
    const QPoint cell = cellCentre(table, 1, table->columnWithIdentifier(QStringLiteral("ccvalue")));
    // Starts counting just before the press, so earlier paints of the library table are left out.
    PaintCounter libraryPaints(library->viewport());
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, table->viewport()->mapTo(window, cell));
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, table->viewport()->mapTo(window, cell));
    ASSERT_TRUE(table->hasFocus());
    // Puts the library's repaint between the first press and the double click, which is the order
    // being tested. Without running the event loop here, the double click would come before the
    // repaint.
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return libraryPaints.count > 0; })) << "the library is drawn";
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_TRUE(table->isEditing()) << "the first double click opens the editor";
    EXPECT_EQ(table->selectedRow(), 1);
}

} // namespace

// The main window's MIDI-message table: its editor follows the song-details library selection and edits
// the library song together with its setlist entry.
#include "InProcessApp.h"

#include "editors/AllSongsTableView.h"
#include "editors/MidiMessageTableVIew.h"
#include "editors/midiMessageTableViewController.h"
#include "library/Song.h"
#include "platform/ui/SegmentedControl.h"

namespace {

class MidiMessageTableWiring : public InProcessApp {
protected:
    void SetUp() override { startWith(app.threeSongs()); }

    void showSongDetails()
    {
        SegmentedControl* control = app.interface().topButtons();
        control->setSelectedSegment(2);
        controller().shwoView(control);
    }

    Song* librarySong(long row) { return controller().returnFilteredArray().value(row); }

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
    controller().updateAllSongDetailView(1);
    editor.addMidiMessage(nullptr);
    editor.addMidiMessage(nullptr);
    EXPECT_EQ(table->numberOfRows(), 2);
    const QList<Song*> family = recordsWithPath(librarySong(1));
    ASSERT_EQ(family.size(), 2) << "the library song and its setlist entry";
    for (const Song* record : family)
        EXPECT_EQ(record->midiMessage().size(), 2);

    controller().updateAllSongDetailView(0);
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(), 0);
}

} // namespace

/*
 * Runs the setlist editor's commands and its path popover: adding a project through the open
 * panel, removing or deleting songs, and adding or removing setlists. The commands work on the
 * current selection, so a test first builds its setlists, then selects a row, then calls the
 * command with a null sender. Open panel answers are queued before the call. Results are read from
 * the titles shown, the selected rows and the stored records, since several records can stand for
 * one project.
 */
#include "DragableOrderedSetTableViewDelegateFixture.h"

#include "editors/SetlistTableRowView.h"
#include "editors/TableNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Kept outside the test because a Qt message handler is a plain function and can't carry captured
// state.
QStringList consoleLines;

void recordConsoleLine(QtMsgType, const QMessageLogContext&, const QString& message)
{
    consoleLines.append(message);
}

} // namespace

TEST_F(SetlistEditorTest, CancellingTheOpenPanelAddsNothingAndStillSaves)
{
    Setlist* show = setlist(QStringLiteral("Show"), {"A"});
    // Leaves an unsaved change behind, so that hasChanges() being false at the end proves the
    // command saved even though the panel was cancelled.
    show->setName(QStringLiteral("Renamed"));
    const long before = songCount();
    responder.queueOpenPanelCancel();

    editor.addingSongViaMenu(nullptr);

    ASSERT_EQ(responder.shown().size(), 1);
    EXPECT_EQ(responder.shown().first().kind, ShownModal::Kind::OpenPanel);
    EXPECT_EQ(responder.shown().first().messageText, QStringLiteral("Select"));
    EXPECT_EQ(songCount(), before);
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(SetlistEditorTest, AChosenFolderIsAddedAtTheEndAndSelected)
{
    setlist(QStringLiteral("Show"), {"A", "B"});
    // With row 0 selected, a new song in row 2 shows that songs are added at the end and not next
    // to the selection.
    setlistTable.selectRowIndexes({0}, false);
    QTemporaryDir folder;
    // The folder has no project extension; a folder picked in the panel is still added, with its
    // own name as the title.
    const QString chosen = QDir(folder.path()).filePath(QStringLiteral("Rehearsal Takes"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    responder.queueOpenPanelPaths({chosen});

    editor.addingSongViaMenu(nullptr);

    EXPECT_EQ(shownTitles(), (QStringList {"A", "B", "Rehearsal Takes"}));
    EXPECT_EQ(setlistTable.selectedRowIndexes(), IndexSet {2});
    const QList<Song*> added = songsWithPath(chosen);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first()->midiIn(), 0);
    EXPECT_EQ(editor.fileNameAsNSURL(), QUrl::fromLocalFile(chosen));
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(SetlistEditorTest, AProjectSomeSongHoldsIsNotAddedAgain)
{
    setlist(QStringLiteral("Show"), {"A", "B"});
    song(QStringLiteral("Library"), QStringLiteral("/lib/L.logicx"));
    setlistTable.selectRowIndexes({0}, false);
    // The first path is held only by a library song, the second by an entry of the shown setlist;
    // either one is enough to stop a second record.
    for (const QString& held : {QStringLiteral("/lib/L.logicx"), projectPath(QStringLiteral("B"))}) {
        const long before = songCount();
        responder.queueOpenPanelPaths({held});
        editor.addingSongViaMenu(nullptr);
        EXPECT_EQ(songCount(), before) << held.toStdString();
        EXPECT_EQ(shownTitles(), (QStringList {"A", "B"}));
        EXPECT_EQ(setlistTable.selectedRowIndexes(), IndexSet {0});
    }
}

namespace {

struct DeleteCase {
    // GoogleTest finds this by argument-dependent lookup and prints the case name; without it a
    // failure would show the struct as raw bytes.
    friend void PrintTo(const DeleteCase& deletion, std::ostream* out) { *out << deletion.name; }
    const char* name;
    // Gives S3 the path of S2, so that one project fills rows 1 and 2.
    bool thirdSharesSecondsProject;
    long selected;
    QStringList expected;
    // Row expected to be selected once the deleted rows are gone.
    long selectedAfter;
};

class SetlistEditorDeleteTest : public SetlistEditorTest, public ::testing::WithParamInterface<DeleteCase> { };

} // namespace

TEST_P(SetlistEditorDeleteTest, DeletesEveryRecordOfTheSelectedProject)
{
    const DeleteCase& deletion = GetParam();
    Setlist* show = setlist(QStringLiteral("Show"), {"S1", "S2", "S3"});
    if (deletion.thirdSharesSecondsProject)
        show->song().at(2)->setPath(projectPath(QStringLiteral("S2")));
    // Copied before the command, because the record it comes from is deleted by it.
    const QString doomedPath = *show->song().at(deletion.selected)->path();
    song(QStringLiteral("Library"), doomedPath);
    Setlist* other = setlist(QStringLiteral("Other"), {});
    // The project is now held by the shown setlist, the library and a second setlist, and deleting
    // it must clear all three.
    other->addSongObject(song(QStringLiteral("Elsewhere"), doomedPath));
    // Show has to be the selected setlist before a row is picked, since the row index refers to
    // its songs.
    allSetlists.setSelectedObjects({show});
    setlistTable.selectRowIndexes({deletion.selected}, false);

    editor.deleteFromAllSongsListAndCurrentSetlist(nullptr);

    EXPECT_EQ(shownTitles(), deletion.expected);
    EXPECT_EQ(setlistTable.selectedRowIndexes(), IndexSet {deletion.selectedAfter});
    EXPECT_TRUE(songsWithPath(doomedPath).isEmpty());
    EXPECT_TRUE(other->song().isEmpty());
    EXPECT_FALSE(context()->hasChanges());
}

// The selection stays at the same row number while that row exists: deleting row 1 of three leaves
// S3 in row 1. Deleting row 2 of three leaves rows 0 and 1, so it falls back to 1. With a shared
// project rows 1 and 2 both go, whichever was selected, and only row 0 is left.
INSTANTIATE_TEST_SUITE_P(Deletions, SetlistEditorDeleteTest,
    ::testing::Values(DeleteCase {"LastRow", false, 2, {"S1", "S2"}, 1},
        DeleteCase {"MiddleRow", false, 1, {"S1", "S3"}, 1},
        DeleteCase {"SharedProjectFromItsFirstEntry", true, 1, {"S1"}, 0},
        DeleteCase {"SharedProjectFromItsSecondEntry", true, 2, {"S1"}, 0}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return info.param.name; });

TEST_F(SetlistEditorTest, DeletingTheOnlySongLeavesAnEmptySetlistWithoutSelection)
{
    setlist(QStringLiteral("Show"), {"S1"});
    song(QStringLiteral("Library"), projectPath(QStringLiteral("S1")));
    setlistTable.selectRowIndexes({0}, false);

    editor.deleteFromAllSongsListAndCurrentSetlist(nullptr);

    EXPECT_EQ(setlistTable.numberOfRows(), 0);
    EXPECT_EQ(setlistTable.selectedRow(), -1);
    EXPECT_TRUE(songsWithPath(projectPath(QStringLiteral("S1"))).isEmpty());
}

TEST_F(SetlistEditorTest, DeletingASongWithoutAPathLeavesOtherSongsWithoutAPath)
{
    Setlist* show = setlist(QStringLiteral("Show"), {"S1", "S2"});
    show->song().at(0)->setPath(std::nullopt);
    Song* unrelated = song(QStringLiteral("Unrelated"), QString());
    // Two songs now have no path. Deletion finds records by path, and a missing path must not
    // count as a match with another missing one.
    unrelated->setPath(std::nullopt);
    setlistTable.selectRowIndexes({0}, false);

    editor.deleteFromAllSongsListAndCurrentSetlist(nullptr);

    EXPECT_EQ(shownTitles(), QStringList {"S2"});
    EXPECT_FALSE(unrelated->isDeleted());
}

TEST_F(SetlistEditorTest, CommandsOnASelectedRowDoNothingWithoutOne)
{
    using Command = void (DragableOrderedSetTableViewDelegate::*)(QObject*);
    // Each command is tried twice: with rows present but none selected, and on a setlist that has
    // no rows.
    for (Command command : {&DragableOrderedSetTableViewDelegate::removeFromCurrentSetlist,
             &DragableOrderedSetTableViewDelegate::deleteFromAllSongsListAndCurrentSetlist}) {
        Setlist* show = setlist(QStringLiteral("Show"), {"A", "B"});
        setlistTable.deselectAll();
        const long before = songCount();
        (editor.*command)(nullptr);
        EXPECT_EQ(shownTitles(), (QStringList {"A", "B"}));
        EXPECT_EQ(songCount(), before);

        setlist(QStringLiteral("Empty"), {});
        (editor.*command)(nullptr);
        // The empty setlist adds no songs, so the earlier count still holds.
        EXPECT_EQ(songCount(), before);
        EXPECT_EQ(show->song().size(), 2);
    }
}

TEST_F(SetlistEditorTest, RemovingAnEntryLeavesTheLibrarySong)
{
    Setlist* show = setlist(QStringLiteral("Show"), {"A", "B"});
    Song* entry = show->song().at(1);
    setlistTable.selectRowIndexes({1}, false);

    editor.removeFromCurrentSetlist(nullptr);

    EXPECT_EQ(shownTitles(), QStringList {"A"});
    // Removal only cuts the link to the setlist; the entry's own record stays in the store.
    EXPECT_FALSE(entry->isDeleted());
    EXPECT_EQ(entry->setlist(), nullptr);
}

TEST_F(SetlistEditorTest, AddingASetlistPutsANewRecordInTheList)
{
    setlist(QStringLiteral("Show"), {});
    editor.addNewSetlist(nullptr);
    ASSERT_EQ(allSetlists.arrangedObjects().size(), 2);
    for (ManagedObject* object : allSetlists.arrangedObjects())
        EXPECT_TRUE(dynamic_cast<Setlist*>(object)->dateCreated().has_value());
}

TEST_F(SetlistEditorTest, RemovingTheLastSetlistKeepsEveryLibrarySong)
{
    // Copied also gets a library record below, while DroppedHere exists only as an entry. Removing
    // the setlist may therefore delete the first entry but must keep the second.
    Setlist* show = setlist(QStringLiteral("Show"), {"Copied", "DroppedHere"});
    Song* library = song(QStringLiteral("Copied"), projectPath(QStringLiteral("Copied")));
    setlistsTable.selectRowIndexes({0}, false);

    editor.removeSelectedSetlist(nullptr);

    EXPECT_TRUE(show->isDeleted());
    EXPECT_TRUE(allSetlists.arrangedObjects().isEmpty());
    EXPECT_EQ(editor.getCurrentSetlist(), nullptr);
    EXPECT_EQ(setlistTable.numberOfRows(), 0);
    EXPECT_FALSE(library->isDeleted());
    EXPECT_EQ(songsWithPath(projectPath(QStringLiteral("Copied"))), QList<Song*> {library});
    ASSERT_EQ(songsWithPath(projectPath(QStringLiteral("DroppedHere"))).size(), 1)
        << "a song made inside the setlist is the library's only record of it";

    setlistsTable.deselectAll();
    editor.removeSelectedSetlist(nullptr);
    // The two records are the library's Copied and the former entry DroppedHere; with no setlist
    // selected, the second call changes nothing.
    EXPECT_EQ(songCount(), 2);
}

TEST_F(SetlistEditorTest, AContextClickShowsTheSongsPathInThePopover)
{
    setlist(QStringLiteral("Show"), {"A", "B"});
    Popover popover;
    auto* pathField = new Label;
    popover.setContentView(pathField);
    editor.setFileNamePopover(&popover);
    editor.setSongFileInfo(pathField);
    // The table needs a size and must be shown so that its rows have real rectangles to click in.
    setlistTable.resize(300, 200);
    setlistTable.show();
    consoleLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordConsoleLine);

    setlistTable.menuForEvent(setlistTable.rectOfRow(1).center());

    // Restored before the checks, so that their own output doesn't reach the recorder.
    qInstallMessageHandler(previous);
    EXPECT_EQ(setlistTable.selectedRowIndexes(), IndexSet {1});
    EXPECT_TRUE(popover.isShown());
    EXPECT_EQ(popover.preferredEdge(), RectEdge::MaxY);
    // The rectangle is in viewport coordinates, which is why the viewport, not the table, is the
    // positioning view.
    EXPECT_EQ(popover.positioningRect(), setlistTable.visualRect(setlistTable.model()->index(1, 0)));
    EXPECT_EQ(popover.positioningView(), setlistTable.viewport());
    EXPECT_EQ(pathField->stringValue(), projectPath(QStringLiteral("B")));
    EXPECT_TRUE(consoleLines.contains(QStringLiteral("selectedSongForInfo.title = B")));

    editor.closePopover(nullptr);
    EXPECT_FALSE(popover.isShown());
}

TEST_F(SetlistEditorTest, WithoutASelectedSongThePopoverKeepsItsText)
{
    setlist(QStringLiteral("Show"), {"A"});
    Popover popover;
    auto* pathField = new Label;
    pathField->setStringValue(QStringLiteral("/earlier/Path.logicx"));
    popover.setContentView(pathField);
    editor.setFileNamePopover(&popover);
    editor.setSongFileInfo(pathField);
    setlistTable.deselectAll();

    // Posted directly, because a real context click would select the row under it.
    NotificationCenter::defaultCenter().postNotification(RightClickNotification);

    EXPECT_EQ(pathField->stringValue(), QStringLiteral("/earlier/Path.logicx"));
}

TEST_F(SetlistEditorTest, RowViewsAreSetlistRowViewsReusedUnderOneIdentifier)
{
    TableRowView* first = editor.rowViewForRow(&setlistTable, 0);
    ASSERT_NE(dynamic_cast<SetlistTableRowView*>(first), nullptr);
    EXPECT_EQ(first->identifier(), QStringLiteral("RowView"));
    // The view was never handed to a table, so the test frees it.
    delete first;
}

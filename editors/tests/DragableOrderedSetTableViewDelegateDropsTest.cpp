/*
 * Plays drags onto the setlist editor: rows moved within a setlist, library songs copied into it,
 * and project packages dropped as files. A drag fills a pasteboard, validateDrop() says which
 * operation is offered, and acceptDrop() carries it out. A move also needs
 * draggingSessionWillBegin() before the drop and draggingSessionEnded() after it, because the
 * dragged objects are kept in a static list between those calls. Copies and file drops are saved
 * at once, while a move stays unsaved until the next save.
 */
#include "DragableOrderedSetTableViewDelegateFixture.h"

namespace {

struct MoveCase {
    friend void PrintTo(const MoveCase& move, std::ostream* out) { *out << move.name; }
    const char* name;
    IndexSet dragged;
    // A gap between rows, counted before the dragged rows are taken out: 0 is above the first row
    // and 5 is below the last of five.
    long dropRow;
    QStringList expected;
    // Row of the first moved song after the drop.
    long selected;
};

class SetlistEditorMoveTest : public SetlistEditorTest, public ::testing::WithParamInterface<MoveCase> { };

} // namespace

TEST_P(SetlistEditorMoveTest, MovesTheDraggedRowsAboveTheDropRow)
{
    const MoveCase& move = GetParam();
    setlist(QStringLiteral("Show"), {"A", "B", "C", "D", "E"});
    ASSERT_EQ(setlistTable.numberOfRows(), 5);
    // Starts from a saved store, so that hasChanges() at the end reflects the move alone.
    ASSERT_TRUE(context()->save());

    DraggingInfo info = dragFrom(&setlistTable);
    ASSERT_TRUE(editor.writeRowsWithIndexes(&setlistTable, move.dragged, info.pasteboard));
    EXPECT_EQ(info.pasteboard.types(), QStringList {QStringLiteral("Song")});
    // Fills the static list that acceptDrop() relies on for a move; the pasteboard names only the
    // type.
    editor.draggingSessionWillBegin(&setlistTable, move.dragged);
    EXPECT_EQ(DragableOrderedSetTableViewDelegate::draggedObjects().size(), qsizetype(move.dragged.size()));

    EXPECT_EQ(editor.validateDrop(&setlistTable, info, move.dropRow, DropOperation::On), DragOperationMove);
    EXPECT_TRUE(editor.acceptDrop(&setlistTable, info, move.dropRow, DropOperation::Above));
    editor.draggingSessionEnded(&setlistTable, DragOperationMove);

    EXPECT_EQ(shownTitles(), move.expected);
    EXPECT_EQ(setlistTable.selectedRowIndexes(), IndexSet {move.selected});
    // The list must be empty after the session, or songs of this drag would be left over for the
    // next one.
    EXPECT_TRUE(DragableOrderedSetTableViewDelegate::draggedObjects().isEmpty());
    // A drop that leaves the order as it was must not mark the store as changed.
    const bool reordered = move.expected != QStringList {"A", "B", "C", "D", "E"};
    EXPECT_EQ(context()->hasChanges(), reordered) << "a move waits for the next save";
}

// The new row is the drop row less the dragged rows above it. For rows 1 and 4 dropped at 3, only
// row 1 lies above, so B and E start at 3 - 1 = 2, giving A C B E D. Row 2 dropped at 2 or at 3
// lands on 2 both times, so both halves of a row leave it in place.
INSTANTIATE_TEST_SUITE_P(Moves, SetlistEditorMoveTest,
    ::testing::Values(MoveCase {"OntoItsUpperHalf", {2}, 2, {"A", "B", "C", "D", "E"}, 2},
        MoveCase {"OntoItsLowerHalf", {2}, 3, {"A", "B", "C", "D", "E"}, 2},
        MoveCase {"FirstAboveFirst", {0}, 0, {"A", "B", "C", "D", "E"}, 0},
        MoveCase {"PastTheEnd", {1}, 5, {"A", "C", "D", "E", "B"}, 4},
        MoveCase {"TwoUpToTheTop", {3, 4}, 0, {"D", "E", "A", "B", "C"}, 0},
        MoveCase {"OneFromAboveOneFromBelow", {1, 4}, 3, {"A", "C", "B", "E", "D"}, 2},
        MoveCase {"DownByOne", {0}, 2, {"B", "A", "C", "D", "E"}, 1}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return info.param.name; });

TEST_F(SetlistEditorTest, LibrarySongsAreCopiedAtTheDropRowWithTheirOwnMessages)
{
    setlist(QStringLiteral("Show"), {"A", "B"});
    QList<Song*> library;
    for (const QString& title : {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")}) {
        // The list grows with each round, so the songs get 10, 11 and 12 here, and their other
        // numbers differ too; values mixed up between copies would show.
        Song* source = song(title, projectPath(title), library.size() + 10);
        source->setMidiOutEnabled(1);
        source->setMidiOutChannel(3);
        source->setProgOrCcNumber(library.size() + 40);
        auto* message = dynamic_cast<MidiMessage*>(context()->insertNewObject(QStringLiteral("MidiMessage")));
        message->setMMchannel(5);
        message->setMMprogOrCcNumber(library.size() + 60);
        // A negative value checks that the sign survives the copy.
        message->setMMinterfaceUniqueID(-7);
        source->addMidiMessageObject(message);
        library.append(source);
    }

    DraggingInfo info = libraryDrag(library);
    EXPECT_EQ(editor.validateDrop(&setlistTable, info, 1, DropOperation::On), DragOperationCopy);
    EXPECT_TRUE(editor.acceptDrop(&setlistTable, info, 1, DropOperation::Above));

    // The songs stand in the reverse of their drag order, as if each were inserted at row 1 in
    // turn: S1, then S2 above it, then S3 above both.
    EXPECT_EQ(shownTitles(), (QStringList {"A", "S3", "S2", "S1", "B"}));
    EXPECT_FALSE(context()->hasChanges()) << "the copy is saved at once";
    for (Song* source : library) {
        const QList<Song*> records = songsWithPath(*source->path());
        ASSERT_EQ(records.size(), 2) << "the library keeps its song and the setlist has its own record";
        // The fetch gives no promised order, so the copy is whichever record isn't the source.
        Song* copy = records.at(0) == source ? records.at(1) : records.at(0);
        EXPECT_EQ(copy->midiIn(), source->midiIn());
        EXPECT_EQ(copy->midiOutEnabled(), source->midiOutEnabled());
        EXPECT_EQ(copy->midiOutChannel(), source->midiOutChannel());
        EXPECT_EQ(copy->progOrCcNumber(), source->progOrCcNumber());
        EXPECT_EQ(source->setlist(), nullptr);
        ASSERT_EQ(copy->midiMessage().size(), 1);
        MidiMessage* copied = copy->midiMessage().first();
        MidiMessage* original = source->midiMessage().first();
        // The copy needs a message record of its own; sharing one would let an edit in the setlist
        // change the library song.
        EXPECT_NE(copied, original);
        EXPECT_EQ(copied->mMchannel(), original->mMchannel());
        EXPECT_EQ(copied->mMprogOrCcNumber(), original->mMprogOrCcNumber());
        EXPECT_EQ(copied->mMinterfaceUniqueID(), original->mMinterfaceUniqueID());
        // The source still has its message, so it was copied and not moved over.
        EXPECT_EQ(source->midiMessage().size(), 1);
    }
}

TEST_F(SetlistEditorTest, ALibrarySongDeletedSinceTheDragIsSkipped)
{
    setlist(QStringLiteral("Show"), {"A"});
    Song* gone = song(QStringLiteral("Gone"), projectPath(QStringLiteral("Gone")));
    Song* kept = song(QStringLiteral("Kept"), projectPath(QStringLiteral("Kept")));
    DraggingInfo info = libraryDrag({gone, kept});
    // Deleted after the drag was recorded, so the pasteboard still refers to a song that is gone.
    // The drop skips it and goes on with the rest.
    context()->deleteObject(gone);

    EXPECT_TRUE(editor.acceptDrop(&setlistTable, info, 0, DropOperation::Above));
    EXPECT_EQ(shownTitles(), (QStringList {"Kept", "A"}));
}

TEST_F(SetlistEditorTest, LibrarySongsDroppedOnTheListOfSetlistsChangeNothing)
{
    setlist(QStringLiteral("Show"), {"A"});
    Song* source = song(QStringLiteral("S1"), projectPath(QStringLiteral("S1")));
    const long before = songCount();
    DraggingInfo info = libraryDrag({source});

    EXPECT_EQ(editor.validateDrop(&setlistsTable, info, 0, DropOperation::Above), DragOperationCopy);
    // The drop is offered and accepted here, yet no record is made and the shown setlist stays the
    // same.
    EXPECT_TRUE(editor.acceptDrop(&setlistsTable, info, 0, DropOperation::On));
    EXPECT_EQ(songCount(), before);
    EXPECT_EQ(shownTitles(), QStringList {"A"});
}

namespace {

struct FileCheckCase {
    friend void PrintTo(const FileCheckCase& check, std::ostream* out) { *out << check.name; }
    const char* name;
    QStringList paths;
    DropOperation position;
    DragOperation expected;
};

class SetlistEditorFileCheckTest : public SetlistEditorTest, public ::testing::WithParamInterface<FileCheckCase> { };

} // namespace

TEST_P(SetlistEditorFileCheckTest, OffersFileDropsWithAProjectPackageAboveARow)
{
    const FileCheckCase& check = GetParam();
    setlist(QStringLiteral("Show"), {"A"});
    DraggingInfo info = fileDrag(check.paths);
    EXPECT_EQ(editor.validateDrop(&setlistTable, info, 0, check.position), check.expected);
}

// One path with the extension in exact lower case is enough, whatever else is in the drag; a
// trailing slash doesn't matter. Other spellings of the extension don't count, and a drop on a row
// instead of between rows is refused even for a valid project.
INSTANTIATE_TEST_SUITE_P(FileChecks, SetlistEditorFileCheckTest,
    ::testing::Values(FileCheckCase {"NoProjectPackage", {"/x/notes.txt", "/x/Folder"}, DropOperation::Above, DragOperationNone},
        FileCheckCase {"OnARow", {"/x/P.logicx"}, DropOperation::On, DragOperationNone},
        FileCheckCase {"CapitalExtension", {"/x/P.LOGICX", "/x/Q.Logicx"}, DropOperation::Above, DragOperationNone},
        FileCheckCase {"OneProjectAmongOthers", {"/x/notes.txt", "/x/P.logicx"}, DropOperation::Above, DragOperationCopy},
        FileCheckCase {"PackageFolderWithSlash", {"/x/P.logicx/"}, DropOperation::Above, DragOperationCopy}),
    [](const ::testing::TestParamInfo<FileCheckCase>& info) { return info.param.name; });

TEST_F(SetlistEditorTest, DroppedProjectPackagesStandFromTheDropRowInFileOrder)
{
    setlist(QStringLiteral("Show"), {"A", "B", "C"});
    // Only P1 and P2 qualify: the text file and the capital extension are passed over without
    // stopping the drop. Unlike library songs, the files keep their order, filling rows 2 and 3.
    DraggingInfo info = fileDrag({"/new/P1.logicx", "/new/notes.txt", "/new/P3.LOGICX", "/new/P2.logicx"});

    EXPECT_TRUE(editor.acceptDrop(&setlistTable, info, 2, DropOperation::Above));

    EXPECT_EQ(shownTitles(), (QStringList {"A", "B", "P1", "P2", "C"}));
    EXPECT_EQ(setlistTable.selectedRowIndexes(), IndexSet {2});
    EXPECT_TRUE(songsWithPath(QStringLiteral("/new/notes.txt")).isEmpty());
    EXPECT_TRUE(songsWithPath(QStringLiteral("/new/P3.LOGICX")).isEmpty());
    const QList<Song*> added = songsWithPath(QStringLiteral("/new/P1.logicx"));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first()->midiIn(), 0);
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(SetlistEditorTest, AFileDropOfHeldProjectsAddsNothingAndSelectsTheDropRow)
{
    setlist(QStringLiteral("Show"), {"A", "B", "C"});
    song(QStringLiteral("Library"), QStringLiteral("/lib/L.logicx"));
    const long before = songCount();
    // C is held by the shown setlist and L only by the library; both count as held.
    DraggingInfo info = fileDrag({projectPath(QStringLiteral("C")), QStringLiteral("/lib/L.logicx")});

    EXPECT_TRUE(editor.acceptDrop(&setlistTable, info, 1, DropOperation::Above));
    EXPECT_EQ(songCount(), before);
    EXPECT_EQ(shownTitles(), (QStringList {"A", "B", "C"}));
    // The selection moves to the drop row although nothing was inserted there.
    EXPECT_EQ(setlistTable.selectedRowIndexes(), IndexSet {1});
}

TEST_F(SetlistEditorTest, AHeldProjectNamedWithATrailingSlashOrDotPartsIsNotAddedAgain)
{
    setlist(QStringLiteral("Show"), {"A", "B"});
    const long before = songCount();
    // Paths have to be cleaned before they are compared: the slash at the end is dropped, and
    // "./x/.." cancels out, leaving /songs/A.logicx and /songs/B.logicx.
    DraggingInfo info = fileDrag({QStringLiteral("/songs/A.logicx/"), QStringLiteral("/songs/./x/../B.logicx")});

    EXPECT_TRUE(editor.acceptDrop(&setlistTable, info, 0, DropOperation::Above));
    EXPECT_EQ(songCount(), before);
    EXPECT_EQ(shownTitles(), (QStringList {"A", "B"}));
}

TEST_F(SetlistEditorTest, WithoutACurrentSetlistLibrarySongsAreRefusedAndMakeNothing)
{
    setlist(QStringLiteral("Show"), {"A"});
    Song* source = song(QStringLiteral("S1"), projectPath(QStringLiteral("S1")));
    // Saved first, so that a clean context at the end proves the refused drop made nothing.
    ASSERT_TRUE(context()->save());
    allSetlists.setSelectionIndexes({});
    const long before = songCount();
    DraggingInfo info = libraryDrag({source});

    EXPECT_EQ(editor.validateDrop(&setlistTable, info, 0, DropOperation::Above), DragOperationNone);
    // A library song already has its record, so without a setlist to copy it into there is nothing
    // to do.
    EXPECT_FALSE(editor.acceptDrop(&setlistTable, info, 0, DropOperation::Above));
    EXPECT_EQ(songCount(), before);
    EXPECT_EQ(songsWithPath(*source->path()).size(), 1);
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(SetlistEditorTest, WithoutACurrentSetlistAFileDropStillMakesTheSong)
{
    allSetlists.setSelectionIndexes({});
    DraggingInfo info = fileDrag({"/new/P1.logicx"});

    EXPECT_TRUE(editor.acceptDrop(&setlistTable, info, 0, DropOperation::Above));
    const QList<Song*> added = songsWithPath(QStringLiteral("/new/P1.logicx"));
    ASSERT_EQ(added.size(), 1);
    // A file drop, unlike a library drag, makes a new library song; it is saved without belonging
    // to a setlist.
    EXPECT_EQ(added.first()->setlist(), nullptr);
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(SetlistEditorTest, TheUnwrittenLibraryTypeIsOfferedAndThenRefused)
{
    setlist(QStringLiteral("Show"), {"A"});
    DraggingInfo info = dragFrom(nullptr);
    // The presence of this type is enough for validateDrop() to offer a copy, but acceptDrop()
    // returns false for it and leaves the setlist alone.
    info.pasteboard.setData(QByteArray("x"), AllSongTableViewPboardType);

    EXPECT_EQ(editor.validateDrop(&setlistTable, info, 0, DropOperation::On), DragOperationCopy);
    EXPECT_FALSE(editor.acceptDrop(&setlistTable, info, 0, DropOperation::On));
    EXPECT_EQ(shownTitles(), QStringList {"A"});
}

TEST_F(SetlistEditorTest, TablesAreToldApartByTheirAutosaveNames)
{
    TableView unnamed;
    EXPECT_TRUE(editor.isSetlistTableView(&setlistTable));
    EXPECT_TRUE(editor.isAllSongsTableView(&librarySongsTable));
    EXPECT_TRUE(editor.isTopListOfSetlistsTableView(&setlistsTable));
    EXPECT_FALSE(editor.isSetlistTableView(&librarySongsTable));
    // A table without an autosave name and a null pointer must both be turned down by all three
    // checks, so callers may pass either.
    for (const TableView* table : {&unnamed, static_cast<TableView*>(nullptr)}) {
        EXPECT_FALSE(editor.isSetlistTableView(table));
        EXPECT_FALSE(editor.isAllSongsTableView(table));
        EXPECT_FALSE(editor.isTopListOfSetlistsTableView(table));
    }
    EXPECT_TRUE(setlistTable.registeredDraggedTypes().contains(QStringLiteral("Song")));
    EXPECT_EQ(setlistTable.localDragOperationMask(), unsigned(DragOperationMove));
}

TEST_F(SetlistEditorTest, FilesDroppedOnTheTableBetweenRowsArriveThere)
{
    setlist(QStringLiteral("Show"), {"A", "B"});
    // Rows need a laid-out, visible table before their rectangles can be used to aim the drop.
    setlistTable.resize(300, 200);
    setlistTable.show();
    QMimeData files;
    // The temporary Pasteboard writes into the mime data, which both events below point to, so
    // that object has to outlive them.
    Pasteboard(&files).setFilenames({QStringLiteral("/new/P1.logicx")});
    // The top edge of row 1: above it.
    const QPoint betweenRows(20, setlistTable.visualRect(setlistTable.model()->index(1, 0)).top() + 1);

    // Sent as real Qt events, so the table itself must turn the position into a row and call the
    // editor. The enter event comes first, as in a real drag, and both go to the viewport, where
    // item views receive drag events.
    QDragEnterEvent enter(betweenRows, Qt::CopyAction, &files, Qt::LeftButton, {});
    QCoreApplication::sendEvent(setlistTable.viewport(), &enter);
    QDropEvent drop(QPointF(betweenRows), Qt::CopyAction, &files, Qt::LeftButton, {});
    QCoreApplication::sendEvent(setlistTable.viewport(), &drop);

    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(shownTitles(), (QStringList {"A", "P1", "B"}));
}

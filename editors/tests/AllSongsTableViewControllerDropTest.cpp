/*
 * Tests how songs enter the library, by file drag or open panel, and how rows are written out for
 * a drag. File drags are built on real mime data and handed straight to the controller's
 * validateDrop and acceptDrop, with no mouse events involved. The numbering tests share one rule:
 * a new song gets the highest number in the store plus one, starting from 1 in an empty store.
 */
#include "AllSongsTableViewControllerFixture.h"

#include "editors/PasteboardTypes.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Predicate.h"

#include <QDir>
#include <QMimeData>

#include <memory>

namespace {

class AllSongsTableViewControllerDrops : public AllSongsTableViewControllerFixture {
protected:
    // A drag from the file manager carrying these paths.
    DraggingInfo fileDrag(const QStringList& paths)
    {
        auto* data = new QMimeData();
        // The fixture owns the mime data, so it stays alive after this function returns and for as
        // long as the test uses the drag.
        drags_.emplace_back(data);
        Pasteboard pasteboard(data);
        pasteboard.setFilenames(paths);
        return DraggingInfo {pasteboard};
    }

    // The path must belong to a stored song, since value(0) on an empty list gives a null pointer.
    // A result of -1 means the song has no number.
    long long numberOf(const QString& path) { return songsWithPath(path).value(0)->midiIn().value_or(-1); }

    std::vector<std::unique_ptr<QMimeData>> drags_;
};

struct ValidateCase {
    QStringList paths;
    DragOperation expected;
};

class AllSongsTableViewControllerFileDrag : public AllSongsTableViewControllerDrops, public ::testing::WithParamInterface<ValidateCase> { };

TEST_P(AllSongsTableViewControllerFileDrag, OffersCopyOnlyWhenAPackageIsAmongTheFiles)
{
    DraggingInfo info = fileDrag(GetParam().paths);
    EXPECT_EQ(controller_.validateDrop(&table_, info, 0, DropOperation::Above), GetParam().expected);
}

// One package among other files is enough for a copy. The second case shows that the ending is
// matched with its case and needs the dot: neither "B.LOGICX" nor a file called "logicx" counts.
// An empty list offers nothing.
INSTANTIATE_TEST_SUITE_P(Paths, AllSongsTableViewControllerFileDrag,
    ::testing::Values(ValidateCase {{QStringLiteral("/p/A.logicx"), QStringLiteral("/p/notes.txt")}, DragOperationCopy},
        ValidateCase {{QStringLiteral("/p/notes.txt"), QStringLiteral("/p/B.LOGICX"), QStringLiteral("/p/logicx")}, DragOperationNone},
        ValidateCase {{}, DragOperationNone}));

TEST_F(AllSongsTableViewControllerDrops, RefusesADragWithoutFileNames)
{
    QMimeData data;
    Pasteboard pasteboard(&data);
    // The pasteboard does hold data, but of the row type and not file names, so this differs from
    // an empty drag.
    pasteboard.setData(QByteArray("x"), SetlistTableViewPboardType);
    DraggingInfo info {pasteboard};
    EXPECT_EQ(controller_.validateDrop(&table_, info, 0, DropOperation::On), DragOperationNone);
    EXPECT_FALSE(controller_.acceptDrop(&table_, info, 0, DropOperation::On));
    EXPECT_TRUE(allSongs().isEmpty());
}

TEST_F(AllSongsTableViewControllerDrops, NumbersNewPackagesInDropOrderFromOne)
{
    // The packages are deliberately out of alphabetical order, so numbering by name would fail.
    // The text file between them uses up no number: C gets 1 and A gets 2.
    DraggingInfo info = fileDrag({QStringLiteral("/p/C.logicx"), QStringLiteral("/p/readme.txt"),
        QStringLiteral("/p/A.logicx"), QStringLiteral("/p/B.logicx")});
    EXPECT_TRUE(controller_.acceptDrop(&table_, info, 0, DropOperation::Above));

    ASSERT_EQ(allSongs().size(), 3);
    EXPECT_EQ(numberOf(QStringLiteral("/p/C.logicx")), 1);
    EXPECT_EQ(numberOf(QStringLiteral("/p/A.logicx")), 2);
    EXPECT_EQ(numberOf(QStringLiteral("/p/B.logicx")), 3);
    Song* c = songsWithPath(QStringLiteral("/p/C.logicx")).first();
    EXPECT_EQ(c->title(), QStringLiteral("C"));
    EXPECT_EQ(c->setlist(), nullptr);
    EXPECT_FALSE(c->midiOutEnabled().has_value());
    // One entry for each of the three packages added; the text file leaves none.
    EXPECT_EQ(application_.detailViewRows, (QList<long long> {0, 0, 0}));
}

TEST_F(AllSongsTableViewControllerDrops, NumbersAboveEverySongIncludingSetlistEntriesAndHiddenOnes)
{
    song(QStringLiteral("/p/Shown.logicx"), 3, QStringLiteral("Shown"));
    song(QStringLiteral("/p/Hidden.logicx"), 50, QStringLiteral("Hidden"));
    Song* setlistOnly = song(QStringLiteral("/p/Entry.logicx"), 70, QStringLiteral("Entry"));
    setlist(QStringLiteral("Show"))->addSongObject(setlistOnly);
    // Song 50 stays in the store but drops out of the filtered list.
    songs_.setFilterPredicate(Predicate::fromFormat(QStringLiteral("title != 'Hidden'")));

    DraggingInfo info = fileDrag({QStringLiteral("/p/New.logicx")});
    controller_.acceptDrop(&table_, info, 0, DropOperation::Above);
    // The highest number is the setlist entry's 70, hence 71. Overlooking that entry would give
    // 51, and overlooking the hidden song as well would give 4.
    EXPECT_EQ(numberOf(QStringLiteral("/p/New.logicx")), 71);
}

TEST_F(AllSongsTableViewControllerDrops, NumbersAboveAHighestNumberBeyond32Bits)
{
    // 5000000000 is beyond even an unsigned 32-bit number, whose limit is 4294967295, so a
    // narrowing anywhere in the calculation would show.
    song(QStringLiteral("/p/Huge.logicx"), 5000000000LL);
    DraggingInfo info = fileDrag({QStringLiteral("/p/New.logicx")});
    controller_.acceptDrop(&table_, info, 0, DropOperation::Above);
    EXPECT_EQ(numberOf(QStringLiteral("/p/New.logicx")), 5000000001LL);
}

TEST_F(AllSongsTableViewControllerDrops, AKnownPathIsNotAddedAgainButIsSelected)
{
    song(QStringLiteral("/p/A.logicx"), 1);
    song(QStringLiteral("/p/B.logicx"), 2);
    Song* setlistOnly = song(QStringLiteral("/p/Entry.logicx"), 3);
    setlist(QStringLiteral("Show"))->addSongObject(setlistOnly);
    table_.reloadData();

    // One path is known from the library, the other only from a setlist entry; neither may create
    // a new record, so the count stays at 3.
    DraggingInfo info = fileDrag({QStringLiteral("/p/B.logicx"), QStringLiteral("/p/Entry.logicx")});
    EXPECT_TRUE(controller_.acceptDrop(&table_, info, 1, DropOperation::On));
    EXPECT_EQ(allSongs().size(), 3);
    // B is the second library row, index 1, and the array controller has to agree with the table.
    EXPECT_EQ(table_.selectedRowIndexes(), (IndexSet {1}));
    EXPECT_EQ(songs_.selectionIndex(), 1);
}

TEST_F(AllSongsTableViewControllerDrops, DraggedRowsCarryTheirSongsIdentifiersAndSkipRowsBeyondTheList)
{
    Song* a = song(QStringLiteral("/p/A.logicx"), 1);
    entry(a);
    Song* b = song(QStringLiteral("/p/B.logicx"), 2);
    QMimeData data;
    // Text already on the pasteboard must be gone afterwards; the check on the types below proves
    // it.
    data.setText(QStringLiteral("left over"));
    Pasteboard pasteboard(&data);

    // The table lists A and B as rows 0 and 1, as A's setlist entry takes no row. Rows 2 and 7 do
    // not exist, so four indexes give two identifiers.
    EXPECT_TRUE(controller_.writeRowsWithIndexes(&table_, {0, 1, 2, 7}, pasteboard));
    EXPECT_EQ(pasteboard.types(), QStringList {SetlistTableViewPboardType});
    KeyedUnarchiver coder(pasteboard.dataForType(SetlistTableViewPboardType));
    const QVariant uris = coder.decodeObjectOfClasses(QStringLiteral("root"), {QStringLiteral("NSArray"), QStringLiteral("NSURL")});
    ASSERT_FALSE(coder.failed());
    EXPECT_EQ(uris.toList(), (QVariantList {a->objectID().uriRepresentation(), b->objectID().uriRepresentation()}));

    // With no valid row the write still reports success and leaves an archive holding an empty
    // list.
    EXPECT_TRUE(controller_.writeRowsWithIndexes(&table_, {5}, pasteboard));
    KeyedUnarchiver empty(pasteboard.dataForType(SetlistTableViewPboardType));
    EXPECT_TRUE(empty.decodeObjectOfClasses(QStringLiteral("root"), {QStringLiteral("NSArray"), QStringLiteral("NSURL")}).toList().isEmpty());
}

TEST_F(AllSongsTableViewControllerDrops, OpenPanelAddsAnyFileOrFolderOnceAndCancelAddsNothing)
{
    song(QStringLiteral("/p/A.logicx"), 4);
    responder_.queueOpenPanelCancel();
    controller_.addNewSessionViaMenu(nullptr);
    EXPECT_EQ(allSongs().size(), 1);

    const QString folder = home_.path() + QStringLiteral("/Live Set");
    const QString file = home_.path() + QStringLiteral("/backing.track.wav");
    QDir().mkpath(folder);
    // The file is chosen twice to show that the second choice adds nothing. One answer is queued
    // before each call, as each call opens one panel.
    for (const QString& path : {folder, file, file}) {
        responder_.queueOpenPanelPaths({path});
        controller_.addNewSessionViaMenu(nullptr);
    }
    // One cancelled panel and three answered ones.
    ASSERT_EQ(responder_.shown().size(), 4);
    EXPECT_EQ(responder_.shown().first().messageText, QStringLiteral("Select"));
    EXPECT_EQ(allSongs().size(), 3);
    EXPECT_EQ(songsWithPath(folder).value(0)->title(), QStringLiteral("Live Set"));
    // The existing song has number 4, so the folder takes 5 and the file 6. Neither is a package,
    // which the panel accepts although a drop would not.
    EXPECT_EQ(numberOf(folder), 5);
    // Only the last ending is removed: "backing.track.wav" becomes "backing.track".
    EXPECT_EQ(songsWithPath(file).value(0)->title(), QStringLiteral("backing.track"));
    EXPECT_EQ(numberOf(file), 6);
    EXPECT_EQ(controller_.numberOfRowsInTableView(&table_), 3);
}

} // namespace

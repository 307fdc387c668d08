/*
 * Checks the library's list rules against real records in a store opened by a StoreStack. The
 * fixture creates songs in the stack's context; the tests then pass them to the static list
 * functions, fetch them with the library's sort descriptors, or watch them through the array
 * controllers and the list cache. Covered are duplicates and path comparison, sorting, search
 * text, the ordered-list transformer, rebuilding of the cache and editing of the current setlist.
 */
#include "library/LibraryArrayControllers.h"
#include "library/LibraryList.h"
#include "library/LibraryListCache.h"
#include "library/OrderedSetArrayValueTransformer.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/foundation/Predicate.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh fixture, so records made in one test are not seen through the context of
// another.
class LibraryListTest : public ::testing::Test {
protected:
    // The first call opens the store; later calls return the same context, so records made by
    // separate helpers can be fetched together.
    ManagedObjectContext* context() { return stack_.managedObjectContext(); }

    // Path, MIDI number and title may each be left unset, which is not the same as empty or 0;
    // several tests depend on that difference.
    Song* song(const std::optional<QString>& path, std::optional<long long> midiIn = std::nullopt,
        const std::optional<QString>& title = std::nullopt)
    {
        auto* record = dynamic_cast<Song*>(context()->insertNewObject(QStringLiteral("Song")));
        record->setPath(path);
        record->setMidiIn(midiIn);
        record->setTitle(title);
        return record;
    }

    QList<ManagedObject*> fetch(const QString& entity, const QList<SortDescriptor>& sort,
        const std::optional<Predicate>& predicate = std::nullopt)
    {
        FetchRequest request;
        request.entityName = entity;
        request.sortDescriptors = sort;
        request.predicate = predicate;
        return context()->executeFetchRequest(request);
    }

    // Members are built in this order and destroyed in reverse, so the home and the responder
    // exist before the stack can open a store or present an error, and outlive it.
    testsupport::TemporaryHome home_;
    ScriptedModalResponder responder_;
    StoreStack stack_;
};

} // namespace

TEST_F(LibraryListTest, KeepsTheFirstRecordOfEachPath)
{
    Song* s1 = song(QStringLiteral("P"), 1);
    Song* s2 = song(QStringLiteral("Q"), 2);
    Song* s3 = song(QStringLiteral("P"), 3);
    const QList<Song*> argument {s1, s2, s3};
    // s3 repeats the path "P" of s1 and is dropped, although its MIDI number differs: the path
    // alone decides.
    EXPECT_EQ(LibraryList::removeDuplicatesInArray(argument), (QList<Song*> {s1, s2}));
    EXPECT_EQ(argument.size(), 3);
    // First means first in the argument, not first created: with s3 in front, s3 stays and s1
    // goes.
    EXPECT_EQ(LibraryList::removeDuplicatesInArray({s3, s1, s2}), (QList<Song*> {s3, s2}));
}

TEST_F(LibraryListTest, PathsCompareAsExactTexts)
{
    // Unset paths are not duplicates of each other, so none1 and none2 both stay, while empty2
    // repeats the empty text of empty1 and is dropped. A different letter case or a trailing slash
    // makes a different path.
    Song* none1 = song(std::nullopt);
    Song* empty1 = song(QString());
    Song* none2 = song(std::nullopt);
    Song* empty2 = song(QString());
    Song* lower = song(QStringLiteral("/Music/song.logicx"));
    Song* upper = song(QStringLiteral("/Music/Song.logicx"));
    Song* trailing = song(QStringLiteral("/Music/song.logicx/"));
    EXPECT_EQ(LibraryList::removeDuplicatesInArray({none1, empty1, none2, empty2, lower, upper, trailing}),
        (QList<Song*> {none1, empty1, none2, lower, upper, trailing}));
    EXPECT_TRUE(LibraryList::removeDuplicatesInArray({}).isEmpty());
}

TEST_F(LibraryListTest, SongsSortByMidiInAsNumbers)
{
    // The numbers are chosen to expose a sort by text, which would put 10 before 2. Each song gets
    // a number, so the optional can be dereferenced below.
    for (long long number : {10, 2, 1, -5, 300})
        song(QStringLiteral("/%1").arg(number), number);
    QList<long long> order;
    for (Song* record : LibraryList::songsOf(fetch(QStringLiteral("Song"), LibraryList::allSongsSortDescriptor())))
        order.append(*record->midiIn());
    EXPECT_EQ(order, (QList<long long> {-5, 1, 2, 10, 300}));
}

TEST_F(LibraryListTest, SetlistsSortByNameCaseSensitively)
{
    // Uppercase letters come before lowercase ones by character code: B is 66, a is 97 and b is
    // 98. A sort that ignored case would put "a" first.
    for (const QString& name : {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a")})
        dynamic_cast<Setlist*>(context()->insertNewObject(QStringLiteral("Setlist")))->setName(name);
    QStringList names;
    for (ManagedObject* setlist : fetch(QStringLiteral("Setlist"), LibraryList::allSetlistsSortDescriptor()))
        names.append(*dynamic_cast<Setlist*>(setlist)->name());
    EXPECT_EQ(names, (QStringList {"B", "a", "b"}));
}

TEST_F(LibraryListTest, SearchTextIsAValueNeverSyntax)
{
    // The titles are full of characters and words that mean something in a predicate format:
    // quotes, $, %, backslash, AND, OR and NOT. The table below refers to them by index.
    const QStringList titles {QStringLiteral("Say \"Hello\""), QStringLiteral("It's 'quoted'"),
        QStringLiteral("Cost $5"), QStringLiteral("$searchString"), QStringLiteral("100% live"),
        QStringLiteral("%@ and %d"), QStringLiteral("back\\slash"), QStringLiteral("Rock AND Roll"),
        QStringLiteral("title contains[cd] x"), QStringLiteral("(OR) NOT"), QStringLiteral("Café Noir"),
        QStringLiteral("plain")};
    for (const QString& title : titles)
        song(QStringLiteral("/") + title, 1, title);
    song(QStringLiteral("/untitled"), 1); // no title: matches no non-empty search

    // The format is parsed once with a variable in it; each search then binds its text to that
    // variable, so the text never passes through the parser.
    const std::optional<Predicate> search = Predicate::fromFormat(QStringLiteral("(title contains[cd] $searchString)"));
    ASSERT_TRUE(search);
    // With [cd], case and accents are ignored: "and" finds both "%@ and %d" and "Rock AND Roll",
    // and "cafe" finds "Café Noir". The last row would match every song if its text were spliced
    // into the format; as a value it matches none.
    const QList<std::pair<QString, QStringList>> searches {
        {QStringLiteral("\""), {titles[0]}},
        {QStringLiteral("'"), {titles[1]}},
        {QStringLiteral("$"), {titles[2], titles[3]}},
        {QStringLiteral("$searchString"), {titles[3]}},
        {QStringLiteral("%"), {titles[4], titles[5]}},
        {QStringLiteral("%@"), {titles[5]}},
        {QStringLiteral("\\"), {titles[6]}},
        {QStringLiteral("and"), {titles[5], titles[7]}},
        {QStringLiteral("contains[cd]"), {titles[8]}},
        {QStringLiteral("(or)"), {titles[9]}},
        {QStringLiteral("not"), {titles[9]}},
        {QStringLiteral("cafe"), {titles[10]}},
        {QStringLiteral("CAFÉ"), {titles[10]}},
        {QStringLiteral("nil"), {}},
        {QStringLiteral(") OR (1 == 1"), {}},
    };
    for (const auto& [text, expected] : searches) {
        const Predicate filter = search->withSubstitutionVariables({{QStringLiteral("searchString"), text}});
        QStringList found;
        // No sort order is given, so the rows with two results also expect the songs in the order
        // of their creation.
        for (Song* record : LibraryList::songsOf(fetch(QStringLiteral("Song"), {}, filter)))
            found.append(*record->title());
        EXPECT_EQ(found, expected) << text.toStdString();
    }
}

TEST_F(LibraryListTest, TransformerShowsAnOrderedListAsAnArrayAndBack)
{
    Song* a = song(QStringLiteral("/a"));
    Song* b = song(QStringLiteral("/b"));
    Song* c = song(QStringLiteral("/c"));
    // Deliberately not in creation order, so that a transformer which sorted the songs would fail.
    const QList<ManagedObject*> ordered {c, a, b};
    const OrderedSetArrayValueTransformer transformer;
    EXPECT_TRUE(OrderedSetArrayValueTransformer::allowsReverseTransformation());
    const QVariant array = transformer.transformedValue(QVariant::fromValue(ordered));
    EXPECT_EQ(array.metaType(), OrderedSetArrayValueTransformer::transformedValueClass());
    EXPECT_EQ(array.value<QList<ManagedObject*>>(), ordered);
    EXPECT_EQ(transformer.reverseTransformedValue(array).value<QList<ManagedObject*>>(), ordered);
    // An array may repeat a song but an ordered set may not: going back, the second b is dropped
    // and the first keeps its place.
    const QList<ManagedObject*> twice {b, a, b, c};
    EXPECT_EQ(transformer.reverseTransformedValue(QVariant::fromValue(twice)).value<QList<ManagedObject*>>(),
        (QList<ManagedObject*> {b, a, c}));
    // An invalid variant stays invalid in both directions rather than turning into an empty list.
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
    EXPECT_FALSE(transformer.reverseTransformedValue(QVariant()).isValid());
}

TEST_F(LibraryListTest, TheCacheBuildsTheListAgainOnlyWhenTheArrangementChanged)
{
    Song* a = song(QStringLiteral("/p/A.logicx"), 2, QStringLiteral("Alpha"));
    Song* b = song(QStringLiteral("/p/B.logicx"), 1, QStringLiteral("Beta"));
    // Shares its path with a, as a second record of the same song. The list to check keeps both,
    // while the filtered list shows only the first.
    Song* entry = song(QStringLiteral("/p/A.logicx"), 2, QStringLiteral("Alpha"));
    LibraryArrayControllers controllers(context());
    ArrayController& songs = controllers.allSongs();
    LibraryListCache cache;
    cache.update(&songs);
    EXPECT_EQ(cache.songsArrayToCheck(), (QList<Song*> {b, a, entry}));
    EXPECT_EQ(cache.filteredArray(), (QList<Song*> {b, a}));
    cache.update(&songs);
    // Two updates, one build: the second found the arrangement unchanged.
    EXPECT_EQ(cache.buildCount(), 1);

    a->setTitle(QStringLiteral("Alpha Two")); // the same songs in the same order
    cache.update(&songs);
    EXPECT_EQ(cache.buildCount(), 1);

    // MIDI number 0 sorts in front of b with 1 and a with 2, so the arrangement changes and the
    // second build follows.
    Song* c = song(QStringLiteral("/p/C.logicx"), 0); // read at once, before the context announces it
    cache.update(&songs);
    EXPECT_EQ(cache.buildCount(), 2);
    EXPECT_EQ(cache.filteredArray(), (QList<Song*> {c, b, a}));

    // Only a, now titled "Alpha Two", matches; entry still has the title "Alpha". This update
    // makes the third build.
    songs.setFilterPredicate(Predicate::fromFormat(QStringLiteral("title contains[cd] 'two'")));
    cache.update(&songs);
    EXPECT_EQ(cache.filteredArray(), QList<Song*> {a});

    // Moving from 1 to 5 would put b behind a, but the filter hides b. The arrangement is still
    // just a, so the count stays at the 3 reached by the filter.
    b->setMidiIn(5);
    cache.update(&songs);
    EXPECT_EQ(cache.buildCount(), 3) << "a sort key of a song the search hides leaves the list";

    // Without a controller both lists are emptied, so no songs from the earlier arrangement
    // remain.
    cache.update(nullptr);
    EXPECT_TRUE(cache.filteredArray().isEmpty());
    EXPECT_TRUE(cache.songsArrayToCheck().isEmpty());
}

TEST_F(LibraryListTest, SongsWithAPathAreThoseOfExactlyThatPath)
{
    Song* a = song(QStringLiteral("/p/A.logicx"), 1);
    Song* upper = song(QStringLiteral("/p/a.logicx"), 2);
    Song* entry = song(QStringLiteral("/p/A.logicx"), 1);
    // This song has no path at all, whereas the next one has a path that is an empty text; the
    // searches below must find each without the other.
    Song* none = song(std::nullopt);
    Song* empty = song(QString());
    const QList<Song*> all {a, upper, entry, none, empty};
    EXPECT_EQ(LibraryList::songsWithPath(all, QStringLiteral("/p/A.logicx")), (QList<Song*> {a, entry}));
    EXPECT_EQ(LibraryList::songsWithPath(all, std::nullopt), QList<Song*> {none});
    EXPECT_EQ(LibraryList::songsWithPath(all, QString()), QList<Song*> {empty});
    EXPECT_TRUE(LibraryList::songsWithPath(all, QStringLiteral("/p/A.logicx/")).isEmpty());
    EXPECT_TRUE(LibraryList::songsWithPath({}, QStringLiteral("/p/A.logicx")).isEmpty());
}

TEST_F(LibraryListTest, TheCurrentSetlistShowsAndEditsTheSelectedSetlistInItsOwnOrder)
{
    auto* show = dynamic_cast<Setlist*>(context()->insertNewObject(QStringLiteral("Setlist")));
    show->setName(QStringLiteral("Show"));
    auto* empty = dynamic_cast<Setlist*>(context()->insertNewObject(QStringLiteral("Setlist")));
    empty->setName(QStringLiteral("Encore"));
    // The MIDI numbers 3, 1, 2 make the sorted library order b, c, a differ from the setlist order
    // a, b, c, so the two cannot be confused.
    Song* a = song(QStringLiteral("/p/A.logicx"), 3);
    Song* b = song(QStringLiteral("/p/B.logicx"), 1);
    Song* c = song(QStringLiteral("/p/C.logicx"), 2);
    for (Song* entry : {a, b, c})
        show->addSongObject(entry);

    LibraryArrayControllers controllers(context());
    EXPECT_EQ(controllers.allSongs().arrangedObjects(), (QList<ManagedObject*> {b, c, a}));
    EXPECT_EQ(controllers.allSetlists().arrangedObjects(), (QList<ManagedObject*> {empty, show}));
    ArrayController& current = controllers.currentSetlist();
    controllers.allSetlists().setSelectedObjects({show});
    EXPECT_EQ(current.arrangedObjects(), (QList<ManagedObject*> {a, b, c})); // the setlist's order, unsorted
    EXPECT_EQ(current.selectionIndex(), -1);

    // Edits of the current setlist are written back to the selected setlist's list.
    current.removeObjectsAtArrangedObjectIndexes({1});
    // Index 1 is b in the setlist's order. In the library's sorted order it would be c, so this
    // also shows which order the index refers to.
    EXPECT_EQ(show->song(), (QList<Song*> {a, c}));

    // Changing the selection is enough for the current setlist to follow; its controller is not
    // told separately.
    controllers.allSetlists().setSelectedObjects({empty});
    EXPECT_TRUE(current.arrangedObjects().isEmpty());
}

TEST_F(LibraryListTest, WithoutAStoreTheControllersStayEmpty)
{
    // A null context is what StoreStack returns while the store cannot be opened, so the
    // controllers must accept it and show nothing.
    LibraryArrayControllers controllers(nullptr);
    for (ArrayController* controller :
        {&controllers.allSongs(), &controllers.allSetlists(), &controllers.currentSetlist()})
        EXPECT_TRUE(controller->arrangedObjects().isEmpty());
}

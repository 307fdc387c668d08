/*
 * Checks how an ArrayController turns the records of a context into a sorted, filtered list with a
 * selection, and keeps that list right while records change. Tests usually call fetch(), change
 * records, filter or selection, and compare the arranged objects by name. Changes reach the
 * controller when the context announces them, through processPendingChanges() or a later turn of
 * the event loop, or earlier if the controller is asked for its objects. The later fixtures use
 * items that count key reads, so a test can tell a new sort from a kept one.
 */
#include "StoreFixture.h"
#include "platform/ui/ArrayController.h"

#include <QSignalSpy>

namespace {

// The items are created out of rank order, as Charlie 3, alpha 1, Bravo 2, so creation order
// cannot pass for the sorted order. The controller is set up but not fetched, which leaves its
// first fetch() to the tests.
class ArrayControllerTest : public StoreFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to go first, because the inherited item() and context are used right
        // after it.
        StoreFixture::SetUp();
        c = item("Charlie", 3);
        a = item("alpha", 1);
        b = item("Bravo", 2);
        items.setEntityName("Item");
        items.setManagedObjectContext(context.get());
        items.setSortDescriptors({ { "rank", true } });
    }

    ManagedObject* a = nullptr;
    ManagedObject* b = nullptr;
    ManagedObject* c = nullptr;
    ArrayController items;
};

} // namespace

TEST_F(ArrayControllerTest, FetchArrangesByTheSortDescriptorsAndSelectsTheFirst)
{
    ASSERT_TRUE(items.fetch());
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "alpha", "Bravo", "Charlie" }));
    EXPECT_EQ(items.content().size(), 3);
    EXPECT_EQ(items.selectionIndexes(), IndexSet { 0 });
    EXPECT_EQ(items.selectedObjects(), QList<ManagedObject*> { a });

    items.setSortDescriptors({ { "rank", false } });
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "Charlie", "Bravo", "alpha" }));
    EXPECT_EQ(items.selectedObjects(), QList<ManagedObject*> { a }); // the selection follows the object
    // Alpha is now the last of three rows, so its index moves from 0 to 2 while the selected
    // object stays the same.
    EXPECT_EQ(items.selectionIndex(), 2);
}

TEST_F(ArrayControllerTest, FilterPredicateNarrowsTheArrangedObjectsOnly)
{
    items.fetch();
    // [cd] ignores case and diacritics, so "A" finds all three names and "RAV" finds Bravo alone.
    // The format is parsed once and each search only fills in the variable.
    const std::optional<Predicate> search = Predicate::fromFormat("(name contains[cd] $searchString)");
    ASSERT_TRUE(search.has_value());
    items.setFilterPredicate(search->withSubstitutionVariables({ { "searchString", "A" } }));
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "alpha", "Bravo", "Charlie" }));
    items.setFilterPredicate(search->withSubstitutionVariables({ { "searchString", "RAV" } }));
    EXPECT_EQ(names(items.arrangedObjects()), QStringList { "Bravo" });
    EXPECT_EQ(items.content().size(), 3);
    items.setFilterPredicate(std::nullopt);
    EXPECT_EQ(items.arrangedObjects().size(), 3);
}

TEST_F(ArrayControllerTest, FollowsTheContextsChanges)
{
    items.fetch();
    items.setSelectedObjects({ b });
    QSignalSpy arranged(&items, &ArrayController::arrangedObjectsChanged);

    // No processPendingChanges() is needed, because asking for arrangedObjects() brings the
    // controller up to date. Rank 0 puts Delta in front, and Bravo stays selected although its row
    // moves from 1 to 2.
    ManagedObject* d = item("Delta", 0);
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "Delta", "alpha", "Bravo", "Charlie" }));
    EXPECT_EQ(items.selectedObjects(), QList<ManagedObject*> { b });

    c->setValueForKey(-1, "rank"); // a changed sort key re-arranges
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "Charlie", "Delta", "alpha", "Bravo" }));

    context->deleteObject(d);
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "Charlie", "alpha", "Bravo" }));
    // One signal at least for each of the new, the changed and the deleted record; the test leaves
    // room for more.
    EXPECT_GE(arranged.count(), 3);
}

TEST_F(ArrayControllerTest, AFetchWithNothingChangedSinceTheLastLeavesEverythingAsItWas)
{
    items.fetch();
    // The selection is emptied to make a needless new start visible: the first fetch selected row
    // 0, and a second one that began again could do the same.
    items.setSelectionIndexes({});
    QSignalSpy arranged(&items, &ArrayController::arrangedObjectsChanged);
    ASSERT_TRUE(items.fetch());
    EXPECT_EQ(arranged.count(), 0);
    EXPECT_TRUE(items.selectedObjects().isEmpty());

    // A change whose announcement never reached the controller still reaches the next fetch.
    {
        // With its signals blocked, the context processes alpha's new rank without telling the
        // controller. The old order therefore stands until fetch() finds the change by itself and
        // moves alpha, now 9, to the end.
        const QSignalBlocker quiet(context.get());
        a->setValueForKey(9, "rank");
        context->processPendingChanges();
    }
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "alpha", "Bravo", "Charlie" }));
    ASSERT_TRUE(items.fetch());
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "Bravo", "Charlie", "alpha" }));
}

TEST_F(ArrayControllerTest, AddInsertAndRemoveInEntityMode)
{
    items.fetch();
    // add() creates a record of the entity set on the controller and selects it, which is how the
    // test gets hold of the new object.
    items.add();
    ASSERT_EQ(items.arrangedObjects().size(), 4);
    ManagedObject* added = items.selectedObjects().value(0);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->entityName(), "Item");
    EXPECT_EQ(items.arrangedObjects().first(), added); // no rank sorts first

    // With no relationship bound, remove() deletes the selected record itself. A controller bound
    // to a relationship, as in a later test, only takes it out of the list.
    items.remove();
    EXPECT_TRUE(added->isDeleted());
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "alpha", "Bravo", "Charlie" }));
    EXPECT_EQ(items.selectedObjects(), QList<ManagedObject*> { a }); // the row that took its place
}

TEST_F(ArrayControllerTest, AnEmptiedSelectionStaysEmptyAndOutOfRangeIndexesAreDropped)
{
    items.fetch();
    QSignalSpy selection(&items, &ArrayController::selectionChanged);
    EXPECT_TRUE(items.setSelectionIndexes({}));
    EXPECT_TRUE(items.selectedObjects().isEmpty());
    EXPECT_EQ(items.selectionIndex(), -1);
    // The last row is 2, so 7 is dropped and 1 is kept. The selection changes from empty to row 1,
    // and the call returns true.
    EXPECT_TRUE(items.setSelectionIndexes({ 1, 7 }));
    EXPECT_EQ(items.selectionIndexes(), IndexSet { 1 });
    // Row 1 is selected already, so the setter returns false and sends nothing. The count stays at
    // 2: one signal for emptying the selection and one for selecting row 1.
    EXPECT_FALSE(items.setSelectionIndex(1));
    EXPECT_EQ(selection.count(), 2);
}

TEST_F(ArrayControllerTest, FetchOfAnUnknownEntityFailsAndKeepsTheContent)
{
    items.fetch();
    items.setEntityName("NoSuchEntity");
    Error error;
    // A failed fetch reports through its result and the error's domain, and the three records of
    // the earlier fetch stay in place.
    EXPECT_FALSE(items.fetch(&error));
    EXPECT_FALSE(error.domain.isEmpty());
    EXPECT_EQ(items.arrangedObjects().size(), 3);
}

TEST_F(ArrayControllerTest, ContentFromTheMastersSelectedRelationship)
{
    // First holds Charlie before alpha, against both rank and name order, so the bound list shows
    // whether the order of the relationship is kept.
    ManagedObject* first = group("First", { c, a });
    ManagedObject* second = group("Second", { b });
    ArrayController groups;
    groups.setEntityName("Group");
    groups.setManagedObjectContext(context.get());
    // A fetch selects the first row, so sorting by name makes First the selected group and thereby
    // the source of the bound list.
    groups.setSortDescriptors({ { "name", true } });
    groups.fetch();

    int transformed = 0;
    // The two functions convert the relationship's value to a list of objects and back. Counting
    // the first shows that the bound controller really reads through the transformer.
    ContentArrayTransformer transformer {
        [&](const QVariant& value) {
            ++transformed;
            return value.value<QList<ManagedObject*>>();
        },
        [](const QList<ManagedObject*>& array) { return QVariant::fromValue(array); },
    };
    ArrayController members;
    members.setEntityName("Item");
    members.setManagedObjectContext(context.get());
    members.bindContentArray(&groups, "items", transformer);
    EXPECT_GT(transformed, 0);
    EXPECT_EQ(names(members.arrangedObjects()), (QStringList { "Charlie", "alpha" })); // relationship order

    // Selecting another group is enough to swap the content of members; no fetch() is called on
    // it.
    groups.setSelectedObjects({ second });
    EXPECT_EQ(names(members.arrangedObjects()), QStringList { "Bravo" });

    // The insert is written to the "items" relationship of the selected group, at row 0 and so
    // before Bravo. Charlie also becomes the selection, which is what remove() acts on below.
    members.insertObjectAtArrangedObjectIndex(c, 0); // moves c out of the first group
    EXPECT_EQ(names(second->objectsForKey("items")), (QStringList { "Charlie", "Bravo" }));
    EXPECT_EQ(names(first->objectsForKey("items")), QStringList { "alpha" });
    EXPECT_EQ(members.selectedObjects(), QList<ManagedObject*> { c });

    members.remove();
    EXPECT_EQ(names(second->objectsForKey("items")), QStringList { "Bravo" });
    EXPECT_FALSE(c->isDeleted()); // taken out of the list only

    second->addObjectForKey(a, "items"); // a change made elsewhere reaches the controller
    EXPECT_EQ(names(members.arrangedObjects()), (QStringList { "Bravo", "alpha" }));

    // With no group selected there is no relationship to read from, so the list becomes empty
    // instead of keeping the last group's items.
    groups.setSelectionIndexes({});
    EXPECT_TRUE(members.arrangedObjects().isEmpty());
}

namespace {

// Items that count how often their values are read by key.
class CountingItem : public ManagedObject {
public:
    // Being static, the table can be changed from the const valueForKey() and is shared by all
    // items. Tests therefore clear it right before the step they measure.
    static inline QHash<QString, int> reads;
    QVariant valueForKey(const QString& key) const override
    {
        ++reads[key];
        return ManagedObject::valueForKey(key);
    }
};

class ArrayControllerChanges : public ArrayControllerTest {
protected:
    void SetUp() override
    {
        // The class has to be registered before the base set-up creates the three items; items
        // made earlier would not be CountingItems and their reads would go uncounted.
        ManagedObject::registerClass("Item", [] { return new CountingItem; });
        ArrayControllerTest::SetUp();
        items.fetch();
        // Announces the creation of the items now, so the spies in the tests see only the changes
        // the tests make.
        context->processPendingChanges();
    }
    // The registration is not tied to the fixture object, so the plain class is put back for the
    // tests that follow.
    void TearDown() override { ManagedObject::registerClass("Item", [] { return new ManagedObject; }); }
};

} // namespace

TEST_F(ArrayControllerChanges, ManyChangesInOneTurnReachTheControllerOnce)
{
    QSignalSpy arranged(&items, &ArrayController::arrangedObjectsChanged);
    // Twenty new items, one deletion and one changed rank leave 3 + 20 - 1 = 22 records. Nothing
    // is sent while the changes gather, and one signal then covers them all.
    for (int i = 0; i < 20; ++i)
        item(QStringLiteral("new %1").arg(i), 10 + i);
    context->deleteObject(b);
    c->setValueForKey(-1, "rank");
    EXPECT_EQ(arranged.count(), 0);
    ASSERT_TRUE(arranged.wait(5000)); // the next turn of the event loop
    EXPECT_EQ(arranged.count(), 1);
    EXPECT_EQ(items.arrangedObjects().size(), 22);
    EXPECT_EQ(items.arrangedObjects().first(), c);
    // A second announcement still waiting in the queue would be delivered here and raise the count
    // to 2.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(arranged.count(), 1);
}

TEST_F(ArrayControllerChanges, AQuestionBeforeTheAnnouncementIsAnsweredForTheRecordsAsTheyAre)
{
    QSignalSpy arranged(&items, &ArrayController::arrangedObjectsChanged);
    context->deleteObject(a);
    // The question comes before the context has announced the deletion, so the controller catches
    // up at once and sends its one signal here. The later announcement of the same change must not
    // send another.
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList {"Bravo", "Charlie"}));
    EXPECT_EQ(items.selectedObjects(), QList<ManagedObject*> {b}); // in the deleted one's place
    EXPECT_EQ(arranged.count(), 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(arranged.count(), 1);
}

enum class Change { AnotherEntity, AKeyNoArrangementReads, ANameTheFilterAdmits, ANameTheFilterRefuses, ASortKey, ANewRecord };

struct ChangeCase {
    const char* name;
    Change change;
    // True when one arrangedObjectsChanged signal is expected. This includes changes that leave
    // the rows as they were but alter the data of one of them.
    bool reachesTheController;
    // True when arrangementCount() is expected to move, which means that the list of rows was made
    // anew.
    bool newArrangement;
};

class ArrayControllerChangeKinds : public ArrayControllerChanges, public testing::WithParamInterface<ChangeCase> {
protected:
    void make(Change change)
    {
        switch (change) {
        case Change::AnotherEntity: group("Group", {}); break;
        // Neither the sort by rank nor the filter on the name uses "group", so the controller
        // passes on the change to alpha but keeps its arrangement.
        case Change::AKeyNoArrangementReads: a->setObjectForKey(group("Group", {}), "group"); break;
        // "Alpha" is no more equal to 'hidden' than "alpha" was, so the filter's verdict stays the
        // same and no row comes or goes.
        case Change::ANameTheFilterAdmits: a->setValueForKey("Alpha", "name"); break;
        case Change::ANameTheFilterRefuses: a->setValueForKey("hidden", "name"); break;
        case Change::ASortKey: a->setValueForKey(9, "rank"); break;
        case Change::ANewRecord: item("Delta", 4); break;
        }
    }
};

TEST_P(ArrayControllerChangeKinds, OnlyChangesThatCanAlterTheArrangementArrangeAgain)
{
    // The filter is set before the count is read and the spy is created, so whatever setting it
    // causes is not taken for an effect of the change.
    items.setFilterPredicate(Predicate::fromFormat("name != 'hidden'"));
    const quint64 arrangement = items.arrangementCount();
    QSignalSpy arranged(&items, &ArrayController::arrangedObjectsChanged);
    CountingItem::reads.clear();
    make(GetParam().change);
    context->processPendingChanges();
    EXPECT_EQ(arranged.count(), GetParam().reachesTheController ? 1 : 0);
    EXPECT_EQ(items.arrangementCount() != arrangement, GetParam().newArrangement);
    if (!GetParam().newArrangement) {
        EXPECT_EQ(CountingItem::reads.value("rank"), 0) << "sorted again";
    }
    // A fetch finds nothing to fetch again.
    arranged.clear();
    items.fetch();
    EXPECT_EQ(arranged.count(), 0);
}

// The values are the name, the change, whether a signal comes and whether the arrangement is new.
// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique.
INSTANTIATE_TEST_SUITE_P(Changes, ArrayControllerChangeKinds,
    testing::Values(ChangeCase {"anotherEntity", Change::AnotherEntity, false, false},
        ChangeCase {"aKeyNoArrangementReads", Change::AKeyNoArrangementReads, true, false},
        ChangeCase {"aNameTheFilterAdmits", Change::ANameTheFilterAdmits, true, false},
        ChangeCase {"aNameTheFilterRefuses", Change::ANameTheFilterRefuses, true, true},
        ChangeCase {"aSortKey", Change::ASortKey, true, true},
        ChangeCase {"aNewRecord", Change::ANewRecord, true, true}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(ArrayControllerChanges, ANewFilterFiltersTheSortedContentWithoutSortingOrFoldingAgain)
{
    const std::optional<Predicate> search = Predicate::fromFormat("(name contains[cd] $searchString)");
    items.setFilterPredicate(search->withSubstitutionVariables({{"searchString", "a"}}));
    // The search for "a" has already read and folded the names. Clearing the counter after it
    // means that any read counted from here on is a repeated one.
    CountingItem::reads.clear();
    items.setFilterPredicate(search->withSubstitutionVariables({{"searchString", "AR"}}));
    // This result is copied before the next filter replaces it. Only Charlie contains "ar" and
    // only Bravo contains "o".
    const QList<ManagedObject*> ar = items.arrangedObjects();
    items.setFilterPredicate(search->withSubstitutionVariables({{"searchString", "o"}}));
    EXPECT_EQ(CountingItem::reads.value("rank"), 0);
    EXPECT_EQ(CountingItem::reads.value("name"), 0) << "the folded names are kept";
    EXPECT_EQ(ar, QList<ManagedObject*> {c});
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList {"Bravo"}));

    // A changed name has to replace its kept folded form; if "bravo" were still searched, "ISSI"
    // would find nothing.
    b->setValueForKey("Bravissimo", "name");
    items.setFilterPredicate(search->withSubstitutionVariables({{"searchString", "ISSI"}}));
    EXPECT_EQ(names(items.arrangedObjects()), QStringList {"Bravissimo"});
}

TEST_F(ArrayControllerChanges, WhileTheContextHoldsItsChangesTheArrangementStays)
{
    QSignalSpy arranged(&items, &ArrayController::arrangedObjectsChanged);
    {
        // While the hold lives, neither a question, nor fetch(), nor the event loop lets the
        // changes through, so the deleted alpha still shows and Delta does not. The end of the
        // block releases the hold, and the changes arrive in a later turn.
        const ManagedObjectContext::PendingChangesHold hold(context.get());
        context->deleteObject(a);
        item("Delta", 0);
        EXPECT_EQ(names(items.arrangedObjects()), (QStringList {"alpha", "Bravo", "Charlie"}));
        ASSERT_TRUE(items.fetch());
        EXPECT_EQ(items.arrangedObjects().size(), 3);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(arranged.count(), 0);
    }
    ASSERT_TRUE(arranged.wait(5000));
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList {"Delta", "Bravo", "Charlie"}));
}

TEST_F(ArrayControllerChanges, NewAndDeletedRecordsLeaveTheArrangementAFetchWouldGive)
{
    items.setFilterPredicate(Predicate::fromFormat("name != 'hidden'"));
    // The yardstick is a second controller with the same sort and filter, fetched from the start,
    // so its list owes nothing to earlier updates. The tested controller takes changes in as they
    // come and must reach the same order, ties included.
    const auto fetched = [&] {
        ArrayController fresh;
        fresh.setEntityName("Item");
        fresh.setManagedObjectContext(context.get());
        fresh.setSortDescriptors(items.sortDescriptors());
        fresh.setFilterPredicate(items.filterPredicate());
        fresh.fetch();
        return fresh.arrangedObjects();
    };
    // Ties with old records and with each other, one the filter refuses, one without a rank.
    for (const auto& [name, rank] : std::vector<std::pair<QString, int>> {
             {"second one", 1}, {"first three", 3}, {"hidden", 2}, {"zero", 0}, {"third one", 1}, {"no rank", -100}})
        item(name, rank);
    // This item loses its rank altogether, unlike "no rank", which has -100. A missing value sorts
    // even before that.
    ManagedObject* unranked = item("unranked", 0);
    unranked->setValueForKey(QVariant(), "rank");
    context->processPendingChanges();
    EXPECT_EQ(names(items.arrangedObjects()), names(fetched()));
    // Alpha, "second one" and "third one" all have rank 1 and stand in the order in which they
    // were created.
    EXPECT_EQ(names(items.arrangedObjects()).mid(0, 6),
        (QStringList {"unranked", "no rank", "zero", "alpha", "second one", "third one"}));

    // One deleted again in the same turn, and a new one beside it.
    context->deleteObject(item("gone", 1));
    item("fourth one", 1);
    context->processPendingChanges();
    EXPECT_EQ(names(items.arrangedObjects()), names(fetched()));
    EXPECT_FALSE(names(items.arrangedObjects()).contains("gone"));

    // Deleted records leave without a sort; the selection keeps its object.
    items.setSelectedObjects({c});
    context->deleteObject(a);
    context->deleteObject(b);
    // Cleared after the deletions, so only the controller's handling of them is counted. Taking
    // rows out of a sorted list leaves it sorted, so no rank has to be read.
    CountingItem::reads.clear();
    context->processPendingChanges();
    EXPECT_EQ(CountingItem::reads.value("rank"), 0) << "sorted again";
    EXPECT_EQ(items.selectedObjects(), QList<ManagedObject*> {c});
    // This comparison has to come after the count is checked, because the fresh fetch sorts and
    // may read ranks itself.
    EXPECT_EQ(names(items.arrangedObjects()), names(fetched()));
}

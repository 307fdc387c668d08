#include "StoreFixture.h"
#include "platform/ui/ArrayController.h"

#include <QSignalSpy>

namespace {

class ArrayControllerTest : public StoreFixture {
protected:
    void SetUp() override
    {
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
    EXPECT_EQ(items.selectionIndex(), 2);
}

TEST_F(ArrayControllerTest, FilterPredicateNarrowsTheArrangedObjectsOnly)
{
    items.fetch();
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

    ManagedObject* d = item("Delta", 0);
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "Delta", "alpha", "Bravo", "Charlie" }));
    EXPECT_EQ(items.selectedObjects(), QList<ManagedObject*> { b });

    c->setValueForKey(-1, "rank"); // a changed sort key re-arranges
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "Charlie", "Delta", "alpha", "Bravo" }));

    context->deleteObject(d);
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "Charlie", "alpha", "Bravo" }));
    EXPECT_GE(arranged.count(), 3);
}

TEST_F(ArrayControllerTest, AFetchWithNothingChangedSinceTheLastLeavesEverythingAsItWas)
{
    items.fetch();
    items.setSelectionIndexes({});
    QSignalSpy arranged(&items, &ArrayController::arrangedObjectsChanged);
    ASSERT_TRUE(items.fetch());
    EXPECT_EQ(arranged.count(), 0);
    EXPECT_TRUE(items.selectedObjects().isEmpty());

    // A change whose signal never reached the controller still reaches the next fetch.
    {
        const QSignalBlocker quiet(context.get());
        a->setValueForKey(9, "rank");
    }
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "alpha", "Bravo", "Charlie" }));
    ASSERT_TRUE(items.fetch());
    EXPECT_EQ(names(items.arrangedObjects()), (QStringList { "Bravo", "Charlie", "alpha" }));
}

TEST_F(ArrayControllerTest, AddInsertAndRemoveInEntityMode)
{
    items.fetch();
    items.add();
    ASSERT_EQ(items.arrangedObjects().size(), 4);
    ManagedObject* added = items.selectedObjects().value(0);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->entityName(), "Item");
    EXPECT_EQ(items.arrangedObjects().first(), added); // no rank sorts first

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
    EXPECT_TRUE(items.setSelectionIndexes({ 1, 7 }));
    EXPECT_EQ(items.selectionIndexes(), IndexSet { 1 });
    EXPECT_FALSE(items.setSelectionIndex(1));
    EXPECT_EQ(selection.count(), 2);
}

TEST_F(ArrayControllerTest, FetchOfAnUnknownEntityFailsAndKeepsTheContent)
{
    items.fetch();
    items.setEntityName("NoSuchEntity");
    Error error;
    EXPECT_FALSE(items.fetch(&error));
    EXPECT_FALSE(error.domain.isEmpty());
    EXPECT_EQ(items.arrangedObjects().size(), 3);
}

TEST_F(ArrayControllerTest, ContentFromTheMastersSelectedRelationship)
{
    ManagedObject* first = group("First", { c, a });
    ManagedObject* second = group("Second", { b });
    ArrayController groups;
    groups.setEntityName("Group");
    groups.setManagedObjectContext(context.get());
    groups.setSortDescriptors({ { "name", true } });
    groups.fetch();

    int transformed = 0;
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

    groups.setSelectedObjects({ second });
    EXPECT_EQ(names(members.arrangedObjects()), QStringList { "Bravo" });

    members.insertObjectAtArrangedObjectIndex(c, 0); // moves c out of the first group
    EXPECT_EQ(names(second->objectsForKey("items")), (QStringList { "Charlie", "Bravo" }));
    EXPECT_EQ(names(first->objectsForKey("items")), QStringList { "alpha" });
    EXPECT_EQ(members.selectedObjects(), QList<ManagedObject*> { c });

    members.remove();
    EXPECT_EQ(names(second->objectsForKey("items")), QStringList { "Bravo" });
    EXPECT_FALSE(c->isDeleted()); // taken out of the list only

    second->addObjectForKey(a, "items"); // a change made elsewhere reaches the controller
    EXPECT_EQ(names(members.arrangedObjects()), (QStringList { "Bravo", "alpha" }));

    groups.setSelectionIndexes({});
    EXPECT_TRUE(members.arrangedObjects().isEmpty());
}

/*
 * Tests the managed object context against a small model in a store file in a temporary directory.
 * Records are inserted, changed, deleted and fetched through the context, and the results are
 * compared mostly by title or by pointer. Two tests open the file a second time to see what was
 * saved, and some let the event loop run, since undo steps end and change announcements arrive
 * there. The fixture's helpers build and fetch Item records; Box records are made by a class
 * registered here.
 */
#include "TestModel.h"

#include "platform/foundation/Predicate.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class Box : public ManagedObject {
public:
    // Shared by the whole test process, so a test compares it with the value it read before, not
    // with a fixed number.
    static inline int awakenings = 0;
    void awakeFromInsert() override
    {
        ++awakenings;
        setValueForKey(QDateTime::currentDateTime(), QStringLiteral("created"));
    }
};

// Runs during static initialisation, before the tests start; the constant exists only to give the
// call a place at namespace scope.
const bool boxRegistered = [] {
    ManagedObject::registerClass(QStringLiteral("Box"), [] { return new Box; });
    return true;
}();

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test uses a context that
        // did not open.
        ASSERT_TRUE(store_.opened) << store_.error.localizedDescription().toStdString();
    }
    QString path() const { return dir_.filePath(QStringLiteral("shelf.storedata")); }
    ManagedObjectContext& context() { return *store_.context; }

    ManagedObject* item(const QString& title, std::optional<qlonglong> number = std::nullopt)
    {
        ManagedObject* object = context().insertNewObjectForEntityForName(QStringLiteral("Item"));
        object->setValueForKey(title, QStringLiteral("title"));
        if (number)
            object->setValueForKey(*number, QStringLiteral("number"));
        return object;
    }
    QStringList titles(const QList<ManagedObject*>& objects)
    {
        QStringList list;
        for (ManagedObject* object : objects)
            list.append(object->valueForKey(QStringLiteral("title")).toString());
        return list;
    }
    QList<ManagedObject*> fetch(const QString& format, QList<SortDescriptor> sort = {}, int limit = 0)
    {
        FetchRequest request;
        request.entityName = QStringLiteral("Item");
        // An empty format leaves the predicate unset, so every Item matches; the default limit of
        // 0 cuts nothing off.
        if (!format.isEmpty())
            request.predicate = Predicate::fromFormat(format);
        request.sortDescriptors = sort;
        request.fetchLimit = limit;
        return context().executeFetchRequest(request);
    }

    // Must stay before the store: members are initialised in this order and path() reads the
    // directory. They are destroyed in reverse, so the store goes before the directory is removed.
    QTemporaryDir dir_;
    OpenStore store_ = openStore(path());
};

} // namespace

// Covers what an insertion sets up: the registered subclass, its awakening, and the inserted state
// that a save ends. An entity the model does not know gives null.
TEST_F(ContextTest, InsertMakesTheRegisteredClassAndAwakesItOnce)
{
    const int before = Box::awakenings;
    ManagedObject* box = context().insertNewObjectForEntityForName(QStringLiteral("Box"));
    ASSERT_NE(dynamic_cast<Box*>(box), nullptr);
    EXPECT_EQ(Box::awakenings, before + 1);
    EXPECT_TRUE(box->valueForKey(QStringLiteral("created")).toDateTime().isValid());
    EXPECT_EQ(box->entityName(), QStringLiteral("Box"));
    EXPECT_EQ(box->managedObjectContext(), &context());
    EXPECT_TRUE(box->isInserted());
    EXPECT_EQ(context().insertNewObjectForEntityForName(QStringLiteral("Crate")), nullptr);
    ASSERT_TRUE(context().save());
    EXPECT_FALSE(box->isInserted());

    OpenStore reopened = openStore(path());
    FetchRequest boxes;
    boxes.entityName = QStringLiteral("Box");
    EXPECT_EQ(reopened.context->executeFetchRequest(boxes).size(), 1);
    // The reopened store has read the box without awakening it, so the count is still just one
    // higher.
    EXPECT_EQ(Box::awakenings, before + 1);
}

TEST_F(ContextTest, AttributesMayHaveNoValue)
{
    ManagedObject* object = item(QStringLiteral("a"));
    EXPECT_FALSE(object->valueForKey(QStringLiteral("number")).isValid());
    EXPECT_FALSE(object->integerValue(QStringLiteral("number")));
    // The number goes from no value to 0 and back to no value; an invalid QVariant is what clears
    // it.
    object->setValueForKey(0, QStringLiteral("number"));
    EXPECT_EQ(object->integerValue(QStringLiteral("number")), 0);
    object->setValueForKey(QVariant(), QStringLiteral("number"));
    EXPECT_FALSE(object->integerValue(QStringLiteral("number")));
    EXPECT_FALSE(object->valueForKey(QStringLiteral("nonsense")).isValid());
}

TEST_F(ContextTest, FetchFiltersSortsAndLimitsUnsavedRecords)
{
    item(QStringLiteral("ten"), 10);
    item(QStringLiteral("two"), 2);
    ManagedObject* one = item(QStringLiteral("one"), 1);
    item(QStringLiteral("none"));
    ASSERT_TRUE(context().save());
    item(QStringLiteral("twenty"), 20);  // inserted after the save
    one->setValueForKey(30, QStringLiteral("number")); // changed after the save

    // The numbers are now 10, 2, 30, none and 20 in order of insertion, the 30 and the 20 not yet
    // saved. Ascending order puts the record without a number first, and the unsaved values must
    // take part in the sorting like the saved ones.
    const SortDescriptor byNumber {QStringLiteral("number"), true};
    EXPECT_EQ(titles(fetch({}, {byNumber})),
        (QStringList {"none", "two", "ten", "twenty", "one"}));
    EXPECT_EQ(titles(fetch({}, {{QStringLiteral("number"), false}}, 2)), (QStringList {"one", "twenty"}));
    EXPECT_EQ(titles(fetch(QStringLiteral("number > 5"), {byNumber})), (QStringList {"ten", "twenty", "one"}));
    EXPECT_EQ(titles(fetch(QStringLiteral("number == nil"))), (QStringList {"none"}));
    EXPECT_EQ(titles(fetch({})), (QStringList {"ten", "two", "one", "none", "twenty"}));
    // Records with equal keys keep their order, also when a limit leaves the others out.
    item(QStringLiteral("second thirty"), 30);
    item(QStringLiteral("third thirty"), 30);
    // Three records now hold 30 and the limit of 2 cuts through them: the two inserted first must
    // stay. With 4 the tie is whole and 20 follows.
    EXPECT_EQ(titles(fetch({}, {{QStringLiteral("number"), false}}, 2)), (QStringList {"one", "second thirty"}));
    EXPECT_EQ(titles(fetch({}, {{QStringLiteral("number"), false}}, 4)),
        (QStringList {"one", "second thirty", "third thirty", "twenty"}));
    EXPECT_EQ(titles(fetch(QStringLiteral("number >= 30"), {byNumber})), (QStringList {"one", "second thirty", "third thirty"}));

    Error error;
    FetchRequest unknown;
    unknown.entityName = QStringLiteral("Crate");
    // An unknown entity gives an empty list, so the error is what tells it from a fetch that found
    // nothing.
    EXPECT_TRUE(context().executeFetchRequest(unknown, &error).isEmpty());
    EXPECT_EQ(error.code, FetchEntityUnknownError);
}

TEST_F(ContextTest, TextsSortCaseSensitivelyAndNotByLocale)
{
    item(QStringLiteral("b"));
    item(QStringLiteral("B"));
    item(QStringLiteral("a"));
    // Character codes decide: B is 0x42, a is 0x61 and b is 0x62. A comparison that ignored case
    // would put a first.
    EXPECT_EQ(titles(fetch({}, {{QStringLiteral("title"), true}})), (QStringList {"B", "a", "b"}));
}

TEST_F(ContextTest, OrderedRelationshipKeepsItsInverseInStep)
{
    ManagedObject* first = context().insertNewObjectForEntityForName(QStringLiteral("Box"));
    ManagedObject* second = context().insertNewObjectForEntityForName(QStringLiteral("Box"));
    ManagedObject* a = item(QStringLiteral("a"));
    ManagedObject* b = item(QStringLiteral("b"));
    ManagedObject* c = item(QStringLiteral("c"));
    // A record can stand in the list once. The second c is dropped, so c, a, c, b becomes c, a, b.
    first->setObjectsForKey({c, a, c, b}, QStringLiteral("items"));
    EXPECT_EQ(first->objectsForKey(QStringLiteral("items")), (QList<ManagedObject*> {c, a, b}));
    EXPECT_EQ(a->objectForKey(QStringLiteral("box")), first);

    b->setObjectForKey(second, QStringLiteral("box")); // moves b to the other box
    EXPECT_EQ(first->objectsForKey(QStringLiteral("items")), (QList<ManagedObject*> {c, a}));
    EXPECT_EQ(second->objectsForKey(QStringLiteral("items")), (QList<ManagedObject*> {b}));

    second->insertObjectForKey(c, 0, QStringLiteral("items")); // taken out of the first box
    EXPECT_EQ(second->objectsForKey(QStringLiteral("items")), (QList<ManagedObject*> {c, b}));
    EXPECT_EQ(first->objectsForKey(QStringLiteral("items")), (QList<ManagedObject*> {a}));
    // The index counts the list as it was before the move: in c, b, index 2 is the place after b,
    // which gives b, c.
    second->insertObjectForKey(c, 2, QStringLiteral("items")); // moved within the list
    EXPECT_EQ(second->objectsForKey(QStringLiteral("items")), (QList<ManagedObject*> {b, c}));

    second->removeObjectForKey(b, QStringLiteral("items"));
    EXPECT_EQ(b->objectForKey(QStringLiteral("box")), nullptr);
}

TEST_F(ContextTest, DeleteRemovesFromFetchesAndRelationsAndCascades)
{
    // Nothing is saved in this test, so the fetches show that a deletion takes effect at once.
    ManagedObject* box = context().insertNewObjectForEntityForName(QStringLiteral("Box"));
    ManagedObject* a = item(QStringLiteral("a"));
    ManagedObject* b = item(QStringLiteral("b"));
    box->setObjectsForKey({a, b}, QStringLiteral("items"));

    context().deleteObject(a); // nullify: the box loses it
    EXPECT_TRUE(a->isDeleted());
    EXPECT_EQ(box->objectsForKey(QStringLiteral("items")), (QList<ManagedObject*> {b}));
    EXPECT_EQ(titles(fetch({})), (QStringList {"b"}));

    context().deleteObject(box); // cascade: its items go with it
    EXPECT_TRUE(b->isDeleted());
    EXPECT_TRUE(fetch({}).isEmpty());
}

// A list emptied by deletes keeps its storage; comparing it with a list that never had any must not
// compare memory through a null pointer.
TEST_F(ContextTest, DeletingARecordWhoseListDeletesEmptied)
{
    ManagedObject* box = context().insertNewObjectForEntityForName(QStringLiteral("Box"));
    ManagedObject* a = item(QStringLiteral("a"));
    box->setObjectsForKey({a}, QStringLiteral("items"));
    context().deleteObject(a);
    ASSERT_TRUE(box->objectsForKey(QStringLiteral("items")).isEmpty());

    context().deleteObject(box);
    EXPECT_TRUE(box->isDeleted());
    EXPECT_TRUE(fetch({}).isEmpty());
}

TEST_F(ContextTest, UndoAndRedoRecordChanges)
{
    ManagedObject* box = context().insertNewObjectForEntityForName(QStringLiteral("Box"));
    ManagedObject* a = item(QStringLiteral("a"), 1);
    ManagedObject* b = item(QStringLiteral("b"), 2);
    box->setObjectsForKey({a, b}, QStringLiteral("items"));
    UndoManager* undo = context().undoManager();
    // Without this pass the change to 5 would join the set-up in one group, and the undo would
    // take back the insertions too.
    testsupport::runEventLoopFor(10); // closes the group of the set-up

    a->setValueForKey(5, QStringLiteral("number"));
    undo->undo();
    EXPECT_EQ(a->integerValue(QStringLiteral("number")), 1);
    undo->redo();
    EXPECT_EQ(a->integerValue(QStringLiteral("number")), 5);

    testsupport::runEventLoopFor(10);
    context().deleteObject(box); // cascades to both items
    testsupport::runEventLoopFor(10);
    EXPECT_TRUE(fetch({}).isEmpty());
    // One undo must bring back the box, both items, the order of the list and the items'
    // references to the box, as the cascade is one step.
    undo->undo();
    EXPECT_FALSE(box->isDeleted());
    EXPECT_EQ(box->objectsForKey(QStringLiteral("items")), (QList<ManagedObject*> {a, b}));
    EXPECT_EQ(a->objectForKey(QStringLiteral("box")), box);
    EXPECT_EQ(titles(fetch({})), (QStringList {"a", "b"}));

    ManagedObject* c = item(QStringLiteral("c"));
    undo->undo(); // the insertion
    EXPECT_TRUE(c->isDeleted());
    EXPECT_EQ(titles(fetch({})), (QStringList {"a", "b"}));
    undo->redo();
    EXPECT_EQ(titles(fetch({})), (QStringList {"a", "b", "c"}));
    EXPECT_FALSE(undo->canRedo());
}

// Takes the oldest signal out of the spy, so a later count shows only announcements not yet looked
// at. The spy must hold at least one.
ObjectChanges announced(QSignalSpy& spy)
{
    return spy.takeFirst().at(0).value<ObjectChanges>();
}

TEST_F(ContextTest, ChangesAreAnnouncedTogetherOnceAndTrackedUntilSaved)
{
    QSignalSpy changed(&context(), &ManagedObjectContext::objectsDidChange);
    EXPECT_FALSE(context().hasChanges());
    ManagedObject* object = item(QStringLiteral("a"));
    EXPECT_TRUE(context().hasChanges());
    EXPECT_EQ(changed.count(), 0); // the insertion and the title wait for one announcement
    context().processPendingChanges();
    ASSERT_EQ(changed.count(), 1);
    ObjectChanges changes = announced(changed);
    EXPECT_TRUE(changes.changesMembership(QStringLiteral("Item")));
    EXPECT_EQ(changes.insertedObjects(QStringLiteral("Item")), QList<ManagedObject*> {object});
    EXPECT_FALSE(changes.deletes(QStringLiteral("Item")));
    EXPECT_FALSE(changes.changesKey(QStringLiteral("Item"), QStringLiteral("title"))) << "a new record's own value";
    EXPECT_FALSE(changes.touches(QStringLiteral("Box")));
    EXPECT_LT(changes.changeCountBefore, changes.changeCountAfter);
    EXPECT_EQ(changes.changeCountAfter, context().changeCount());
    context().processPendingChanges();
    EXPECT_EQ(changed.count(), 0);

    ASSERT_TRUE(context().save());
    EXPECT_FALSE(context().hasChanges());
    object->setValueForKey(QStringLiteral("a"), QStringLiteral("title")); // the same value: no change
    EXPECT_FALSE(context().hasPendingChanges());
    EXPECT_FALSE(context().hasChanges());

    // Without anyone asking, the next turn of the event loop announces what one action changed.
    ManagedObject* box = context().insertNewObjectForEntityForName(QStringLiteral("Box"));
    box->setObjectsForKey({object}, QStringLiteral("items"));
    object->setValueForKey(7, QStringLiteral("number"));
    EXPECT_TRUE(context().hasChanges());
    ASSERT_TRUE(changed.wait(5000));
    ASSERT_EQ(changed.count(), 1);
    changes = announced(changed);
    // No Item was inserted or deleted, but setting the box's list changed the item's reference
    // back, which counts as a changed key. The box is new, so its own list is not reported as
    // changed.
    EXPECT_FALSE(changes.changesMembership(QStringLiteral("Item")));
    EXPECT_TRUE(changes.changesKey(QStringLiteral("Item"), QStringLiteral("number")));
    EXPECT_TRUE(changes.changesKey(QStringLiteral("Item"), QStringLiteral("box"))); // the inverse side
    EXPECT_FALSE(changes.changesKey(QStringLiteral("Item"), QStringLiteral("title")));
    EXPECT_EQ(changes.insertedObjects(QStringLiteral("Box")), QList<ManagedObject*> {box});
    EXPECT_FALSE(changes.changesKey(QStringLiteral("Box"), QStringLiteral("items")));

    // A deletion, and an undo that brings a record back, are told apart from insertions.
    context().deleteObject(object);
    context().processPendingChanges();
    changes = announced(changed);
    EXPECT_TRUE(changes.deletes(QStringLiteral("Item")));
    EXPECT_FALSE(changes.restores(QStringLiteral("Item")));
    EXPECT_TRUE(changes.insertedObjects(QStringLiteral("Item")).isEmpty());
    EXPECT_TRUE(changes.changesKey(QStringLiteral("Box"), QStringLiteral("items")));
    context().undoManager()->undo();
    context().processPendingChanges();
    changes = announced(changed);
    EXPECT_TRUE(changes.restores(QStringLiteral("Item")));
    EXPECT_FALSE(changes.deletes(QStringLiteral("Item")));
    EXPECT_FALSE(object->isDeleted());
}

TEST_F(ContextTest, WhatAnActionChangedIsAnnouncedBeforeTheUserActsAgain)
{
    QSignalSpy changed(&context(), &ManagedObjectContext::objectsDidChange);
    item(QStringLiteral("a"));
    QObject receiver;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    // The receiver has no part in the context: sending it a key release is enough to have the
    // pending insertion announced at once, before control returns and without a pass of the event
    // loop.
    QCoreApplication::sendEvent(&receiver, &release);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ContextTest, HeldChangesAreAnnouncedAfterTheLastHoldIsLetGo)
{
    QSignalSpy changed(&context(), &ManagedObjectContext::objectsDidChange);
    {
        // Holds nest. The end of the inner one announces nothing, and neither does an explicit
        // call or the posted event while the outer one stands.
        const ManagedObjectContext::PendingChangesHold outer(&context());
        item(QStringLiteral("a"));
        {
            const ManagedObjectContext::PendingChangesHold inner(&context());
            item(QStringLiteral("b"));
        }
        context().processPendingChanges();
        QCoreApplication::sendPostedEvents(); // the announcement that was due
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(context().holdsPendingChanges());
    }
    EXPECT_FALSE(context().holdsPendingChanges());
    // Both insertions arrive in a single signal, which comes from the event loop and not from the
    // destructor of the hold.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(context().hasPendingChanges());
}

TEST_F(ContextTest, ASearchFindsARecordByItsTextAsItIsNow)
{
    ManagedObject* object = item(QStringLiteral("Crème Brûlée"));
    QSignalSpy stepClosed(context().undoManager(), &UndoManager::changed);
    // Without the closed step, the undo below would take back the insertion along with the new
    // title.
    ASSERT_TRUE(stepClosed.wait(5000)); // the insertion is an undo step of its own
    const Predicate search = *Predicate::fromFormat(QStringLiteral("title contains[cd] $s"));
    // The parsed predicate is reused with another text each time. The [cd] option ignores case and
    // accents, so creme finds Crème Brûlée.
    auto finds = [&](const char* text) { return search.withSubstitutionVariables({{"s", text}}).evaluate(*object); };
    EXPECT_TRUE(finds("creme"));
    // The same object is searched before and after each change, so a form of the title kept from
    // an earlier search would show up here as a wrong match.
    object->setValueForKey(QStringLiteral("Mousse"), QStringLiteral("title"));
    EXPECT_FALSE(finds("creme"));
    EXPECT_TRUE(finds("MOUSSE"));
    context().undoManager()->undo(); // the undo sets the old title again
    EXPECT_TRUE(finds("brulee"));
    EXPECT_FALSE(finds("mousse"));
}

TEST_F(ContextTest, CommitEditingAsksEveryOpenEditor)
{
    int asked = 0;
    bool canFinish = true;
    // Serves only as an address by which the editor is known at its beginning and end.
    int editor = 0;
    context().objectDidBeginEditing(&editor, [&] { ++asked; return canFinish; });
    EXPECT_TRUE(context().commitEditing());
    canFinish = false;
    EXPECT_FALSE(context().commitEditing());
    context().objectDidEndEditing(&editor);
    EXPECT_TRUE(context().commitEditing());
    // Three commits but two questions: the last came after the editor had ended. With no editor
    // left the commit succeeds, although canFinish is still false.
    EXPECT_EQ(asked, 2);
}

TEST_F(ContextTest, UriGivesBackTheSameRecordInTheSameStore)
{
    ManagedObject* unsaved = item(QStringLiteral("unsaved"));
    EXPECT_EQ(context().objectWithURI(unsaved->objectID().uriRepresentation()), unsaved);
    ManagedObject* saved = item(QStringLiteral("saved"));
    ASSERT_TRUE(context().save());
    const QUrl uri = saved->objectID().uriRepresentation();
    EXPECT_EQ(QUrl(uri.toString()), uri);

    OpenStore reopened = openStore(path());
    ManagedObject* again = reopened.context->objectWithURI(QUrl(uri.toString()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("saved"));

    // This store has an Item of its own, so the null result does not come from an empty store: a
    // URI belongs to one store.
    QTemporaryDir otherDir;
    OpenStore other = openStore(otherDir.filePath(QStringLiteral("other.storedata")));
    other.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
    EXPECT_EQ(other.context->objectWithURI(uri), nullptr);

    const QString host = uri.host();
    // The good host is filled in, so the other parts decide: a key of 0, a missing p, a key no
    // record has, a record of another entity, and another scheme. The last text is no such address
    // at all.
    for (const QString& bad : {QStringLiteral("x-velmara://%1/Item/p0"), QStringLiteral("x-velmara://%1/Item/7"),
             QStringLiteral("x-velmara://%1/Item/p999"), QStringLiteral("x-velmara://%1/Box/p1"),
             QStringLiteral("file:///%1/Item/p1"), QStringLiteral("nonsense")})
        EXPECT_EQ(reopened.context->objectWithURI(QUrl(bad.arg(host))), nullptr) << bad.toStdString();

    // The deletion is not saved, yet the URI stops resolving at once.
    reopened.context->deleteObject(again);
    EXPECT_EQ(reopened.context->objectWithURI(uri), nullptr);
}

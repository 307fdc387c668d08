/*
 * Gives each test a fresh object context over an XML store file, built from a small JSON model.
 * SetUp works in a fixed order: the model is parsed, the coordinator takes it, the store file is
 * added, and last the context is pointed at the coordinator. The helpers insert records through
 * that context, so they need a SetUp that succeeded.
 */
#pragma once
// A real object store in a temporary folder with two record kinds: groups holding an ordered list of
// items.
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class StoreFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // Each relationship names the other as its inverse. Only the items side is to-many and
        // ordered.
        const QByteArray json = R"({ "name": "Test", "entities": [
            { "name": "Item", "attributes": [ { "name": "name", "type": "string" },
                                               { "name": "rank", "type": "integer" } ],
              "relationships": [ { "name": "group", "destination": "Group", "inverse": "items" } ] },
            { "name": "Group", "attributes": [ { "name": "name", "type": "string" } ],
              "relationships": [ { "name": "items", "destination": "Item", "inverse": "group",
                                   "toMany": true, "ordered": true } ] } ] })";
        Error error;
        std::optional<ObjectModel> model = ObjectModel::fromJson(json, &error);
        // A failed assertion leaves SetUp at once, and gtest then skips the test body.
        ASSERT_TRUE(model.has_value()) << error.localizedDescription().toStdString();
        coordinator = std::make_unique<PersistentStoreCoordinator>(*model);
        ASSERT_TRUE(coordinator->addPersistentStore(XMLStoreType, folder.filePath("test.storedata"), &error));
        context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator.get());
    }

    ManagedObject* item(const QString& name, long long rank)
    {
        ManagedObject* object = context->insertNewObjectForEntityForName("Item");
        object->setValueForKey(name, "name");
        object->setValueForKey(rank, "rank");
        return object;
    }

    // An empty list is allowed and gives a group without items.
    ManagedObject* group(const QString& name, const QList<ManagedObject*>& items)
    {
        ManagedObject* object = context->insertNewObjectForEntityForName("Group");
        object->setValueForKey(name, "name");
        object->setObjectsForKey(items, "items");
        return object;
    }

    static QStringList names(const QList<ManagedObject*>& objects)
    {
        QStringList result;
        for (ManagedObject* object : objects)
            result.append(object->valueForKey("name").toString());
        return result;
    }

    // Members are destroyed in reverse order: the context first, then the coordinator it was
    // given, and the folder with the store file last.
    QTemporaryDir folder;
    std::unique_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
};

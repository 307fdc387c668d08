/*
 * Parses the JSON model anew for every store and ties a coordinator and a context together in one
 * struct that owns both. openStore returns the struct even when the store could not be added, so
 * callers test opened before they use the context.
 */
#pragma once
// A small model of boxes holding ordered items, shared by the object-store tests and their helper.
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ObjectModel.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

#include <QByteArray>

#include <memory>

inline const QByteArray kShelfModelJson = R"({
  "name": "Shelf",
  "entities": [
    { "name": "Box",
      "attributes": [ { "name": "label", "type": "string" }, { "name": "created", "type": "date" } ],
      "relationships": [ { "name": "items", "destination": "Item", "inverse": "box",
                           "toMany": true, "ordered": true, "deleteRule": "cascade" } ] },
    { "name": "Item",
      "attributes": [ { "name": "title", "type": "string" }, { "name": "number", "type": "integer" },
                      { "name": "weight", "type": "double" }, { "name": "flag", "type": "boolean" } ],
      "relationships": [ { "name": "box", "destination": "Box", "inverse": "items" } ] }
  ]
})";

inline ObjectModel shelfModel()
{
    // Dereferenced without a test, so the JSON above has to stay a model that fromJson accepts.
    return *ObjectModel::fromJson(kShelfModelJson);
}

// A coordinator with the XML store at `path` and a context on it.
struct OpenStore {
    // Declared before the context so that it is destroyed after it: the context was given a plain
    // pointer to this coordinator.
    std::unique_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
    Error error;
    bool opened = false;
};

inline OpenStore openStore(const QString& path)
{
    OpenStore store;
    store.coordinator = std::make_unique<PersistentStoreCoordinator>(shelfModel());
    store.opened = store.coordinator->addPersistentStore(QString::fromLatin1(XMLStoreType), path, &store.error);
    store.context = std::make_unique<ManagedObjectContext>();
    // The pointer stays good when the struct is returned, because the coordinator itself lives on
    // the heap.
    store.context->setPersistentStoreCoordinator(store.coordinator.get());
    return store;
}

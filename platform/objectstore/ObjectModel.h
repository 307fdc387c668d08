#pragma once
// The description of the record kinds a store holds: entities with typed attributes and relationships,
// read from a model file of our own (JSON, see resources/VelmaraTwo.objectmodel):
//   { "name": "...", "entities": [ { "name": "Song",
//       "attributes": [ { "name": "title", "type": "string" }, ... ],
//       "relationships": [ { "name": "midiMessage", "destination": "MidiMessage", "inverse": "song",
//                            "toMany": true, "ordered": true, "deleteRule": "cascade" }, ... ] } ] }
// Attribute types: "integer" (64-bit), "double", "boolean", "string", "date".
// Delete rules: "nullify" (default) or "cascade".
#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

enum class AttributeType { Integer, Double, Boolean, String, Date };

struct AttributeDescription {
    QString name;
    AttributeType type = AttributeType::Integer;
};

enum class DeleteRule { Nullify, Cascade };

struct RelationshipDescription {
    QString name;
    QString destinationEntity;
    QString inverseName;
    bool toMany = false;
    bool ordered = false;
    DeleteRule deleteRule = DeleteRule::Nullify;
};

struct EntityDescription {
    QString name;
    QList<AttributeDescription> attributes;       // in declaration order
    QList<RelationshipDescription> relationships; // in declaration order

    // Position among attributes / relationships, or -1.
    int attributeIndex(const QString& name) const;
    int relationshipIndex(const QString& name) const;
};

// The error domain of the object store's own errors (model and store files, fetches, saves).
inline constexpr char ObjectStoreErrorDomain[] = "VelmaraObjectStoreErrorDomain";
enum ObjectStoreErrorCode : long {
    ObjectModelInvalidError = 1,
    PersistentStoreIncompatibleError = 134020, // the file is not a store of this model
    PersistentStoreOpenError = 134080,
    PersistentStoreSaveError = 134030,
    FetchEntityUnknownError = 134070,
    NoPersistentStoreError = 134060,
};

class ObjectModel {
public:
    // The model in `path`, or none with *error explaining why.
    static std::optional<ObjectModel> fromFile(const QString& path, Error* error = nullptr);
    static std::optional<ObjectModel> fromJson(const QByteArray& json, Error* error = nullptr);

    QString name() const { return name_; }
    const QList<EntityDescription>& entities() const { return entities_; }
    // The entity of that name, or none.
    const EntityDescription* entity(const QString& name) const;
    QStringList entityNames() const;

    // A value converted to the attribute's type; an invalid or null value stays "no value".
    static QVariant coerce(const QVariant& value, AttributeType type);

private:
    QString name_;
    QList<EntityDescription> entities_;
};

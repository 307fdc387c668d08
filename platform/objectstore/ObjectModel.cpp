/*
 * Turns a JSON model file into a checked description of entities in memory, and converts loose
 * values to the attribute types it knows. fromFile reads the bytes and hands them to fromJson,
 * which builds the entities one after another through the helpers at the top and then, in a second
 * pass, checks that the relationships pair up. A failure yields no model, with the cause in *error
 * if the caller passed one. The finished model is read through entity and the two index functions;
 * coerce is static and uses no model state.
 */
#include "ObjectModel.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

Error modelError(const QString& reason)
{
    return Error::make(QString::fromLatin1(ObjectStoreErrorDomain), ObjectModelInvalidError,
        QStringLiteral("The object model could not be read."), reason);
}

std::optional<AttributeType> attributeTypeNamed(const QString& name)
{
    static const QHash<QString, AttributeType> types {
        {QStringLiteral("integer"), AttributeType::Integer},
        {QStringLiteral("double"), AttributeType::Double},
        {QStringLiteral("boolean"), AttributeType::Boolean},
        {QStringLiteral("string"), AttributeType::String},
        {QStringLiteral("date"), AttributeType::Date},
    };
    const auto found = types.constFind(name);
    if (found == types.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<DeleteRule> deleteRuleNamed(const QString& name)
{
    // A missing "deleteRule" arrives here as empty text, so leaving it out means nullify; a
    // misspelt rule gives no value and the relationship is refused.
    if (name.isEmpty() || name == QStringLiteral("nullify"))
        return DeleteRule::Nullify;
    if (name == QStringLiteral("cascade"))
        return DeleteRule::Cascade;
    return std::nullopt;
}

bool readAttributes(const QJsonArray& list, EntityDescription& entity, QString* reason)
{
    for (const QJsonValue& value : list) {
        // An entry that is not a JSON object becomes an empty object here, so it has no name and
        // is refused by the test below.
        const QJsonObject object = value.toObject();
        AttributeDescription attribute;
        attribute.name = object.value(QStringLiteral("name")).toString();
        const std::optional<AttributeType> type = attributeTypeNamed(object.value(QStringLiteral("type")).toString());
        if (attribute.name.isEmpty() || !type) {
            *reason = QStringLiteral("Entity %1 has an attribute without a name or a known type.").arg(entity.name);
            return false;
        }
        attribute.type = *type;
        // Appending keeps the declaration order, and the position in this list is the index by
        // which StoredRecord holds its attribute values.
        entity.attributes.append(attribute);
    }
    return true;
}

bool readRelationships(const QJsonArray& list, EntityDescription& entity, QString* reason)
{
    for (const QJsonValue& value : list) {
        const QJsonObject object = value.toObject();
        RelationshipDescription relationship;
        relationship.name = object.value(QStringLiteral("name")).toString();
        relationship.destinationEntity = object.value(QStringLiteral("destination")).toString();
        relationship.inverseName = object.value(QStringLiteral("inverse")).toString();
        relationship.toMany = object.value(QStringLiteral("toMany")).toBool();
        relationship.ordered = object.value(QStringLiteral("ordered")).toBool();
        const std::optional<DeleteRule> rule = deleteRuleNamed(object.value(QStringLiteral("deleteRule")).toString());
        if (relationship.name.isEmpty() || relationship.destinationEntity.isEmpty()
            || relationship.inverseName.isEmpty() || !rule) {
            *reason = QStringLiteral("Entity %1 has an incomplete relationship.").arg(entity.name);
            return false;
        }
        relationship.deleteRule = *rule;
        entity.relationships.append(relationship);
    }
    return true;
}

bool namesAreUnique(const EntityDescription& entity)
{
    // Attributes and relationships share one set because a name must be unique across both. A
    // "title" in each list gives one name in the set against two entries, so the sizes differ.
    QSet<QString> names;
    for (const AttributeDescription& attribute : entity.attributes)
        names.insert(attribute.name);
    for (const RelationshipDescription& relationship : entity.relationships)
        names.insert(relationship.name);
    return names.size() == entity.attributes.size() + entity.relationships.size();
}

} // namespace

int EntityDescription::attributeIndex(const QString& name) const
{
    for (int i = 0; i < attributes.size(); ++i)
        if (attributes[i].name == name)
            return i;
    return -1;
}

int EntityDescription::relationshipIndex(const QString& name) const
{
    for (int i = 0; i < relationships.size(); ++i)
        if (relationships[i].name == name)
            return i;
    return -1;
}

std::optional<ObjectModel> ObjectModel::fromFile(const QString& path, Error* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = modelError(QStringLiteral("The model file %1 cannot be read: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return fromJson(file.readAll(), error);
}

std::optional<ObjectModel> ObjectModel::fromJson(const QByteArray& json, Error* error)
{
    QString reason;
    auto fail = [&]() -> std::optional<ObjectModel> {
        if (error)
            *error = modelError(reason);
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (!document.isObject()) {
        reason = parseError.errorString();
        return fail();
    }
    ObjectModel model;
    model.name_ = document.object().value(QStringLiteral("name")).toString();
    for (const QJsonValue& value : document.object().value(QStringLiteral("entities")).toArray()) {
        const QJsonObject object = value.toObject();
        EntityDescription entity;
        entity.name = object.value(QStringLiteral("name")).toString();
        // The entity joins the model further down, once its properties are read, so this look-up
        // finds earlier entities and not the one being read.
        if (entity.name.isEmpty() || model.entity(entity.name)) {
            reason = QStringLiteral("An entity has no name or a name used twice.");
            return fail();
        }
        if (!readAttributes(object.value(QStringLiteral("attributes")).toArray(), entity, &reason)
            || !readRelationships(object.value(QStringLiteral("relationships")).toArray(), entity, &reason))
            return fail();
        if (!namesAreUnique(entity)) {
            reason = QStringLiteral("Entity %1 uses a property name twice.").arg(entity.name);
            return fail();
        }
        model.entities_.append(entity);
    }
    // This needs the complete list, since a relationship may name an entity declared later in the
    // file. StoreFileCheck indexes destinations and inverses without testing for -1, so it depends
    // on this pass.
    for (const EntityDescription& entity : model.entities_) {
        for (const RelationshipDescription& relationship : entity.relationships) {
            const EntityDescription* destination = model.entity(relationship.destinationEntity);
            const int inverse = destination ? destination->relationshipIndex(relationship.inverseName) : -1;
            // The test inverse < 0 comes first and also covers a missing destination, so the null
            // pointer is not followed. Song.midiMessage with the inverse "song" passes if
            // MidiMessage has a relationship song whose inverse is midiMessage and whose
            // destination is Song.
            if (inverse < 0 || destination->relationships[inverse].inverseName != relationship.name
                || destination->relationships[inverse].destinationEntity != entity.name) {
                reason = QStringLiteral("The relationship %1.%2 has no matching inverse.").arg(entity.name, relationship.name);
                return fail();
            }
        }
    }
    return model;
}

// Returns a pointer into this model's own list: it must not be kept beyond the model's life or
// past a change to the list.
const EntityDescription* ObjectModel::entity(const QString& name) const
{
    for (const EntityDescription& entity : entities_)
        if (entity.name == name)
            return &entity;
    return nullptr;
}

QStringList ObjectModel::entityNames() const
{
    QStringList names;
    for (const EntityDescription& entity : entities_)
        names.append(entity.name);
    return names;
}

namespace {

// A real number becomes an integer by dropping its fraction; one that no 64-bit integer can hold (or NaN) gives
// no value, since converting it would be undefined.
QVariant integerFromReal(double number)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    // The upper bound is excluded because the largest 64-bit integer is 2^63 - 1, while -2^63
    // itself fits. NaN fails the comparison, hence the negated form. -2.7 passes and becomes -2.
    if (!(number >= -limit && number < limit))
        return {};
    return QVariant(qlonglong(number));
}

} // namespace

QVariant ObjectModel::coerce(const QVariant& value, AttributeType type)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case AttributeType::Integer: {
        // Reals are taken out first to get the range check and the cut fraction. Other kinds go
        // through toLongLong: the text "12" gives 12, while "abc" leaves ok false and gives no
        // value.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return integerFromReal(value.toDouble());
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    case AttributeType::Double: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    case AttributeType::Boolean:
        // A present value gives true or false here and not "no value"; Qt reads the texts "0" and
        // "false" as false.
        return QVariant(value.toBool());
    case AttributeType::String:
        return value.canConvert<QString>() ? QVariant(value.toString()) : QVariant();
    case AttributeType::Date: {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? QVariant(date) : QVariant();
    }
    }
    return {};
}

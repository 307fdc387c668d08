#pragma once
// One record of the object store. Attributes are QVariants (an invalid QVariant means "no value");
// a to-one relationship reads as QVariant::fromValue<ManagedObject*>, a to-many one as
// QVariant::fromValue<QList<ManagedObject*>> (in order for ordered ones). Every change goes through the
// context: it keeps the inverse relationship in step, registers the undo and marks unsaved changes.
// Subclasses (one per entity) add typed accessors and are made by the context through the factory
// registered with registerClass().
#include "ManagedObjectID.h"
#include "ObjectModel.h"
#include "platform/foundation/KeyValueCoding.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVarLengthArray>

#include <functional>
#include <optional>
#include <vector>

class ManagedObjectContext;

class ManagedObject : public KeyValueCoding {
public:
    using Factory = std::function<ManagedObject*()>;

    ManagedObject() = default;
    ~ManagedObject() override = default;
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    // The class the context makes for records of `entityName` (plain ManagedObject when none is registered).
    static void registerClass(const QString& entityName, Factory factory);
    static ManagedObject* makeForEntity(const QString& entityName);

    QString entityName() const;
    const EntityDescription& entity() const { return *entity_; }
    // The entity, or none for a record made outside a context; reading its name costs no string copy.
    const EntityDescription* entityDescription() const { return entity_; }
    ManagedObjectID objectID() const { return objectID_; }
    ManagedObjectContext* managedObjectContext() const { return context_; }
    // Deleted in the context (whether or not that deletion has been saved).
    bool isDeleted() const { return deleted_; }
    // Inserted since the last save (not yet in the store file).
    bool isInserted() const { return !deleted_ && !inStore_; }

    // Attributes and relationships by name; unknown keys read as no value and are not written.
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key);
    // Kept per attribute until the attribute changes (the library search folds every title on each key).
    const QVariant* keptDerivedValueForKey(const QString& key, Derivation derive) const override;

    // To-one relationships.
    ManagedObject* objectForKey(const QString& relationship) const;
    void setObjectForKey(ManagedObject* object, const QString& relationship);

    // To-many relationships (ordered: in their stored order). An object stands in a list at most once.
    QList<ManagedObject*> objectsForKey(const QString& relationship) const;
    // Replaces the list; an object given twice stands once, at its first place.
    void setObjectsForKey(const QList<ManagedObject*>& objects, const QString& relationship);
    // Inserts at `index` (clamped to the list); an object already in the list is moved there.
    void insertObjectForKey(ManagedObject* object, qsizetype index, const QString& relationship);
    void addObjectForKey(ManagedObject* object, const QString& relationship);
    void removeObjectForKey(ManagedObject* object, const QString& relationship);

    // Called once when the record is inserted into a context (not when read back from the store).
    virtual void awakeFromInsert() {}

    // The attribute at its position in entity().attributes, without a look-up by name.
    const QVariant& attributeValue(int index) const { return attributes_[index]; }

    // Typed reading of attributes for subclasses: none for no value.
    std::optional<long long> integerValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;

private:
    friend class ManagedObjectContext;

    struct RelationshipSlot {
        ManagedObject* one = nullptr;
        QList<ManagedObject*> many;
    };
    struct DerivedValue {
        QString key; // as last asked for: the same text again is found without a look-up
        int attribute;
        Derivation derive;
        QVariant value;
    };
    void forgetDerivedValues(int attribute);

    const EntityDescription* entity_ = nullptr;
    ManagedObjectContext* context_ = nullptr;
    ManagedObjectID objectID_;
    // Kept inside the object: the library reads paths and numbers of thousands of records at a time.
    QVarLengthArray<QVariant, 8> attributes_;
    std::vector<RelationshipSlot> relationships_;
    mutable std::vector<DerivedValue> derivedValues_;
    bool deleted_ = false;
    bool inStore_ = false;
    // Inserted since the context last announced its changes.
    bool unannouncedInsertion_ = false;
};

Q_DECLARE_METATYPE(ManagedObject*)

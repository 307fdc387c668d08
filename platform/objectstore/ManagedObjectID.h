#pragma once
// The identity of one record in one store. Its URI form, "x-velmara://<store>/<Entity>/p<number>",
// gives back the same record through ManagedObjectContext::objectWithURI in the same store.
#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

class ManagedObjectID {
public:
    ManagedObjectID() = default;
    ManagedObjectID(QString storeIdentifier, QString entityName, qint64 key)
        : storeIdentifier_(std::move(storeIdentifier)), entityName_(std::move(entityName)), key_(key)
    {
    }

    bool isValid() const { return key_ > 0; }
    QString storeIdentifier() const { return storeIdentifier_; }
    QString entityName() const { return entityName_; }
    qint64 key() const { return key_; }

    QUrl uriRepresentation() const;
    // The identifier a URI names, or none when it is not an object URI.
    static std::optional<ManagedObjectID> fromURI(const QUrl& uri);

    bool operator==(const ManagedObjectID&) const = default;

private:
    QString storeIdentifier_;
    QString entityName_;
    qint64 key_ = 0;
};

inline size_t qHash(const ManagedObjectID& id, size_t seed = 0)
{
    return qHashMulti(seed, id.storeIdentifier(), id.entityName(), id.key());
}

/*
 * Turns an object identifier into a URI and back; both directions must keep to the same layout,
 * since fromURI() takes apart what uriRepresentation() builds.
 */
#include "ManagedObjectID.h"

namespace {
const QString kScheme = QStringLiteral("x-velmara");
}

QUrl ManagedObjectID::uriRepresentation() const
{
    QUrl uri;
    uri.setScheme(kScheme);
    uri.setHost(storeIdentifier_);
    uri.setPath(QStringLiteral("/%1/p%2").arg(entityName_).arg(key_));
    return uri;
}

std::optional<ManagedObjectID> ManagedObjectID::fromURI(const QUrl& uri)
{
    if (!uri.isValid() || uri.scheme() != kScheme || uri.host().isEmpty())
        return std::nullopt;
    const QStringList parts = uri.path().split(QLatin1Char('/'));
    // The path "/Song/p12" splits into "", "Song" and "p12", hence three parts with an empty first
    // one.
    if (parts.size() != 3 || !parts[0].isEmpty() || parts[1].isEmpty() || !parts[2].startsWith(QLatin1Char('p')))
        return std::nullopt;
    bool ok = false;
    const qint64 key = parts[2].mid(1).toLongLong(&ok);
    if (!ok || key <= 0)
        return std::nullopt;
    return ManagedObjectID(uri.host(), parts[1], key);
}

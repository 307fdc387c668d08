/*
 * Keeps, for each port UUID, the property values that may be believed, and reads the shared
 * database through storedValue() alone. Values come in by readPresent() at open and by
 * propertyChanged() afterwards, each marked with the way it came. The getters go through value(),
 * which compares the first sort with the database again at each use. Both ways in judge a unique
 * ID by the stamp that parseStamped() takes apart.
 */
#include "platform/midisystem/JackTrustedMetadata.h"

#include "platform/midisystem/JackBackend.h"

#include <jack/metadata.h>

#include <QList>

#include <algorithm>
#include <array>

namespace {

const std::array<QByteArray, 3> keysOfInterest{JACK_METADATA_PRETTY_NAME, JackBackend::uniqueIDKey,
                                               JackBackend::modelKey};

bool isOfInterest(const QByteArray& key)
{
    return std::find(keysOfInterest.begin(), keysOfInterest.end(), key) != keysOfInterest.end();
}

// "<id>@<server>@<port>", or a bare "<id>".
struct StampedID {
    std::optional<int32_t> uniqueID;
    std::optional<QString> server;
    QString port;
};

StampedID parseStamped(const QByteArray& value)
{
    // "7@default@a:b@c" gives ID 7, server "default" and port "a:b@c": a port name may hold an '@'
    // itself, so the port is not taken from the split fields but cut from the value after 1 + 7 +
    // 2 bytes.
    const QList<QByteArray> fields = value.split('@');
    bool ok = false;
    const int32_t id = fields.value(0).trimmed().toInt(&ok);
    StampedID parsed;
    if (ok)
        parsed.uniqueID = id;
    if (fields.size() >= 3) {
        parsed.server = QString::fromUtf8(fields[1]);
        parsed.port = QString::fromUtf8(value.mid(fields[0].size() + fields[1].size() + 2));
    }
    return parsed;
}

} // namespace

JackTrustedMetadata::JackTrustedMetadata(QString serverName)
    : serverName_(std::move(serverName))
{
}

QByteArray JackTrustedMetadata::stampUniqueID(int32_t uniqueID, const QString& serverName, const QString& portName)
{
    return QByteArray::number(uniqueID) + '@' + serverName.toUtf8() + '@' + portName.toUtf8();
}

static std::optional<QByteArray> storedValue(jack_uuid_t subject, const QByteArray& key)
{
    char* value = nullptr;
    char* type = nullptr;
    if (jack_get_property(subject, key.constData(), &value, &type) != 0)
        return std::nullopt;
    // Copied before the frees below: after a successful read both strings belong to the caller.
    const QByteArray text(value ? value : "");
    jack_free(value);
    jack_free(type);
    return text;
}

// This program stamps the unique ID of each virtual endpoint it publishes (and gives it a model): a
// UUID that carries either without a stamp for this server and this port holds what it published on
// another server, or on a port that had the UUID before.
bool JackTrustedMetadata::publishedForAnotherPort(const Entries& entries, const QString& portName) const
{
    if (!entries.contains(JackBackend::uniqueIDKey) && !entries.contains(JackBackend::modelKey))
        return false;
    const auto id = entries.find(JackBackend::uniqueIDKey);
    const StampedID stamped = parseStamped(id == entries.end() ? QByteArray() : id->second.value);
    // The whole stamp must match. A bare "7", or a model with no ID beside it, counts as another
    // port's.
    return !(stamped.uniqueID && stamped.server == serverName_ && stamped.port == portName);
}

void JackTrustedMetadata::readPresent(const std::vector<Port>& ports)
{
    for (const Port& port : ports) {
        Entries entries;
        for (const QByteArray& key : keysOfInterest)
            if (const std::optional<QByteArray> value = storedValue(port.uuid, key))
                entries[key] = {*value, Origin::present};
        if (publishedForAnotherPort(entries, port.name))
            entries.clear();
        values_[port.uuid] = std::move(entries);
    }
}

// Announced by this server: a unique ID bare, or stamped for this server.
void JackTrustedMetadata::readAnnounced(jack_uuid_t subject, const QByteArray& key)
{
    const std::optional<QByteArray> value = storedValue(subject, key);
    if (!value)
        return;
    if (key == JackBackend::uniqueIDKey) {
        const StampedID stamped = parseStamped(*value);
        // The port in the stamp is not compared here, unlike in readPresent().
        if (!stamped.uniqueID || (stamped.server && *stamped.server != serverName_))
            return;
    }
    values_[subject][key] = {*value, Origin::announced};
}

void JackTrustedMetadata::portRegistered(jack_uuid_t port)
{
    // A UUID may have belonged to an earlier port; nothing of that one may show through.
    values_[port].clear();
}

void JackTrustedMetadata::portUnregistered(jack_uuid_t port)
{
    values_.erase(port);
}

void JackTrustedMetadata::propertyChanged(jack_uuid_t subject, const QByteArray& key, bool deleted)
{
    if (key.isEmpty() && deleted) {
        values_.erase(subject);
        return;
    }
    if (!isOfInterest(key))
        return;
    // Erased before the new read, so that a value which is refused, or has already left the
    // database, leaves no old one behind.
    values_[subject].erase(key);
    if (!deleted)
        readAnnounced(subject, key);
}

void JackTrustedMetadata::clear()
{
    values_.clear();
}

QByteArray JackTrustedMetadata::value(jack_uuid_t port, const char* key)
{
    const auto found = values_.find(port);
    if (found == values_.end())
        return {};
    const auto entry = found->second.find(key);
    if (entry == found->second.end())
        return {};
    // A property that has gone reads as nullopt, which differs from every stored value, so it is
    // dropped like a changed one. Announced values are returned without a look at the database.
    if (entry->second.origin == Origin::present && storedValue(port, key) != entry->second.value) {
        found->second.erase(entry);
        return {};
    }
    return entry->second.value;
}

QString JackTrustedMetadata::prettyName(jack_uuid_t port)
{
    return QString::fromUtf8(value(port, JACK_METADATA_PRETTY_NAME));
}

QString JackTrustedMetadata::model(jack_uuid_t port)
{
    return QString::fromUtf8(value(port, JackBackend::modelKey));
}

std::optional<int32_t> JackTrustedMetadata::uniqueID(jack_uuid_t port)
{
    // An absent value arrives as an empty byte array, which is no number, hence no ID.
    return parseStamped(value(port, JackBackend::uniqueIDKey)).uniqueID;
}

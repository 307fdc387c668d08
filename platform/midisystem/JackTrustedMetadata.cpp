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

// A unique ID names the server and the port it was published for: one from the time before the
// client opened is taken only when it names this server and that port (a port of an earlier client
// may have had the UUID), one the server announced also bare.
bool JackTrustedMetadata::accepts(const QByteArray& key, const QByteArray& value, Origin origin,
                                  const QString& portName) const
{
    if (key != JackBackend::uniqueIDKey)
        return true;
    const StampedID stamped = parseStamped(value);
    if (!stamped.uniqueID)
        return false;
    if (origin == Origin::announced)
        return !stamped.server || *stamped.server == serverName_;
    return stamped.server == serverName_ && stamped.port == portName;
}

void JackTrustedMetadata::read(jack_uuid_t subject, const QByteArray& key, Origin origin, const QString& portName)
{
    char* value = nullptr;
    char* type = nullptr;
    if (jack_get_property(subject, key.constData(), &value, &type) != 0)
        return;
    const QByteArray text(value ? value : "");
    jack_free(value);
    jack_free(type);
    if (accepts(key, text, origin, portName))
        values_[subject][key] = text;
}

void JackTrustedMetadata::readPresent(const std::vector<Port>& ports)
{
    for (const Port& port : ports) {
        values_[port.uuid].clear();
        for (const QByteArray& key : keysOfInterest)
            read(port.uuid, key, Origin::present, port.name);
    }
}

void JackTrustedMetadata::portRegistered(jack_uuid_t port)
{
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
    values_[subject].erase(key);
    if (!deleted)
        read(subject, key, Origin::announced);
}

void JackTrustedMetadata::clear()
{
    values_.clear();
}

QByteArray JackTrustedMetadata::value(jack_uuid_t port, const char* key) const
{
    const auto found = values_.find(port);
    if (found == values_.end())
        return {};
    const auto entry = found->second.find(key);
    return entry == found->second.end() ? QByteArray() : entry->second;
}

QString JackTrustedMetadata::prettyName(jack_uuid_t port) const
{
    return QString::fromUtf8(value(port, JACK_METADATA_PRETTY_NAME));
}

QString JackTrustedMetadata::model(jack_uuid_t port) const
{
    return QString::fromUtf8(value(port, JackBackend::modelKey));
}

std::optional<int32_t> JackTrustedMetadata::uniqueID(jack_uuid_t port) const
{
    return parseStamped(value(port, JackBackend::uniqueIDKey)).uniqueID;
}

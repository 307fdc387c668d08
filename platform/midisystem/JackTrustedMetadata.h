#pragma once
// The metadata of other clients' ports that this JACK server vouches for. JACK2 keeps metadata in one
// database per user, shared by every server of that user and keyed by port UUIDs that each server
// numbers from the start, so what the database holds for a UUID may belong to a port of another
// server, or to an earlier port that had the UUID. Trusted are:
// - what was there for the ports present when the client opened, for as long as the database keeps it
//   (nobody announces what another server changes), unless it is what this program publishes on its
//   virtual endpoints with a unique ID stamped for another server or another port: then nothing of
//   that UUID is this port's;
// - what this server announced later through its property callback, until it announces otherwise.
// A port that registers later starts with nothing.
//
// Not thread-safe: its owner serialises the calls.
#include <jack/jack.h>
#include <jack/uuid.h>

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <vector>

class JackTrustedMetadata {
public:
    explicit JackTrustedMetadata(QString serverName);

    // "<id>@<server name>@<full port name>".
    static QByteArray stampUniqueID(int32_t uniqueID, const QString& serverName, const QString& portName);

    struct Port {
        jack_uuid_t uuid = 0;
        QString name;
    };
    // Every property of interest that the database holds for these ports now (at open).
    void readPresent(const std::vector<Port>& ports);
    void portRegistered(jack_uuid_t port);
    void portUnregistered(jack_uuid_t port);
    // The server announced a change of `key` (empty: every key) of `subject`.
    void propertyChanged(jack_uuid_t subject, const QByteArray& key, bool deleted);
    void clear();

    // What was there at open and has left the database since is forgotten here.
    QString prettyName(jack_uuid_t port);
    QString model(jack_uuid_t port);
    std::optional<int32_t> uniqueID(jack_uuid_t port);

private:
    enum class Origin { present, announced };
    struct Entry {
        QByteArray value;
        Origin origin = Origin::announced;
    };
    using Entries = std::map<QByteArray, Entry>;
    bool publishedForAnotherPort(const Entries& entries, const QString& portName) const;
    void readAnnounced(jack_uuid_t subject, const QByteArray& key);
    QByteArray value(jack_uuid_t port, const char* key);

    QString serverName_;
    std::map<jack_uuid_t, Entries> values_;
};

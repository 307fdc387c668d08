// jack_twin_port <uuid> [as-velmara]: on a JACK server of its own, a port whose UUID is <uuid>, with
// properties of its own, for tests of what a port of another server with our port's UUID may do to us.
// With "as-velmara" the properties are those the application publishes on its virtual output (pretty
// name, model, unique ID stamped for that server). libjack serves one server per process, so this runs
// as a process of its own.
//
// It prints "ready" once the port has its properties, and again after each line from the standard
// input: "again" sets the properties again, "forget" removes them. It stops its server when the input
// closes.
#include "JackServer.h"
#include "JackTestClient.h"

#include "platform/midisystem/JackBackend.h"

#include <jack/metadata.h>

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr const char* ownKey = "http://example.org/ns/their-own";

void publish(testsupport::JackTestClient& client, jack_uuid_t uuid, bool asVelmara, const QString& serverName)
{
    if (asVelmara) {
        jack_set_property(client.client(), uuid, JACK_METADATA_PRETTY_NAME, "Velmara Virtual Output", nullptr);
        jack_set_property(client.client(), uuid, JackBackend::modelKey, "Nortig Software", nullptr);
        const QByteArray stamped =
            JackBackend::publishedUniqueID(19731973, serverName, QStringLiteral("Velmara Midi:Velmara Virtual Output"));
        jack_set_property(client.client(), uuid, JackBackend::uniqueIDKey, stamped.constData(), nullptr);
        return;
    }
    jack_set_property(client.client(), uuid, JACK_METADATA_PRETTY_NAME, "Intruder", nullptr);
    jack_set_property(client.client(), uuid, JackBackend::uniqueIDKey, "4711", nullptr);
    jack_set_property(client.client(), uuid, ownKey, "theirs", nullptr);
}

void forget(testsupport::JackTestClient& client, jack_uuid_t uuid)
{
    for (const char* key : {JACK_METADATA_PRETTY_NAME, JackBackend::modelKey, JackBackend::uniqueIDKey, ownKey})
        jack_remove_property(client.client(), uuid, key);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2 && argc != 3)
        return 2;
    const jack_uuid_t wanted = std::stoull(argv[1]);
    const bool asVelmara = argc == 3 && std::string(argv[2]) == "as-velmara";
    testsupport::JackServer server(QStringLiteral("twin"));
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.lastError()));
        return 1;
    }
    bool found = false;
    {
        testsupport::JackTestClient there(server.name(), QStringLiteral("there"));
        for (int i = 0; i < 200 && !found; ++i) {
            const auto port = there.addOutput(QStringLiteral("filler-%1").arg(i));
            found = there.uuid(port) == wanted;
        }
        if (found) {
            publish(there, wanted, asVelmara, server.name());
            std::cout << "ready" << std::endl;
            for (std::string line; std::getline(std::cin, line);) {
                if (line == "again")
                    publish(there, wanted, asVelmara, server.name());
                else if (line == "forget")
                    forget(there, wanted);
                std::cout << "ready" << std::endl;
            }
        }
    }
    server.stop();
    return found ? 0 : 1;
}

// jack_twin_port <uuid>: on a JACK server of its own, a port whose UUID is <uuid>, with properties of
// its own, for tests of what a port of another server with our port's UUID may do to us. libjack
// serves one server per process, so this runs as a process of its own.
//
// It prints "ready" once the port has its properties, sets its own property again on every line
// "again" from the standard input, and stops its server when the input closes.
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

void publish(testsupport::JackTestClient& client, jack_uuid_t uuid)
{
    jack_set_property(client.client(), uuid, JACK_METADATA_PRETTY_NAME, "Intruder", nullptr);
    jack_set_property(client.client(), uuid, JackBackend::uniqueIDKey, "4711", nullptr);
    jack_set_property(client.client(), uuid, ownKey, "theirs", nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    const jack_uuid_t wanted = std::stoull(argv[1]);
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
            publish(there, wanted);
            std::cout << "ready" << std::endl;
            for (std::string line; std::getline(std::cin, line);)
                if (line == "again") {
                    publish(there, wanted);
                    std::cout << "ready" << std::endl;
                }
        }
    }
    server.stop();
    return found ? 0 : 1;
}

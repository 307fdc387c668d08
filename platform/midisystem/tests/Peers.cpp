/*
 * Implements the parts of two Peer classes that need more than a forwarding call. InProcessPeer
 * keeps each port's properties itself, because the backend is handed the full set at every change.
 * JackPeer joins ports by name and looks up the far end first.
 */
#include "Peers.h"

#include "tests/support/JackServer.h"

Peer::PortId InProcessPeer::addSource(const QString& name)
{
    const PortId port = backend_->addSource({ name, name });
    properties_[port] = { name, name };
    return port;
}

Peer::PortId InProcessPeer::addDestination(const QString& name)
{
    const PortId port = backend_->addDestination({ name, name });
    properties_[port] = { name, name };
    return port;
}

InProcessBackend::DeviceProperties& InProcessPeer::properties(PortId port)
{
    // An unknown port gets a default entry here instead of an error.
    return properties_[port];
}

void InProcessPeer::setDisplayName(PortId port, const QString& displayName)
{
    // Edits the kept copy, so a unique ID set earlier is sent again along with the new display
    // name.
    auto& known = properties(port);
    known.displayName = displayName;
    backend_->setDeviceProperties(port, known);
}

void InProcessPeer::setUniqueID(PortId port, int32_t uniqueID)
{
    auto& known = properties(port);
    known.uniqueID = uniqueID;
    backend_->setDeviceProperties(port, known);
}

JackPeer::JackPeer(const QString& clientName)
    : client_(testsupport::JackServer::sharedServerName(), clientName)
{
}

bool JackPeer::connectTo(PortId source, const QString& name)
{
    // A destination receives data, which makes it an input port in JACK's terms.
    const QString destination = client_.findPort(name, JackPortIsInput);
    return !destination.isEmpty() && client_.connect(client_.fullName(source), destination);
}

bool JackPeer::connectFrom(const QString& name, PortId destination)
{
    const QString source = client_.findPort(name, JackPortIsOutput);
    // An empty name means no port was found; the result is then false and no connection is tried.
    return !source.isEmpty() && client_.connect(source, client_.fullName(destination));
}

#pragma once
// The JACK server of one benchmark: the one JACK_DEFAULT_SERVER names when it answers, else a server of
// the JACK test kit (dummy driver, 48 kHz, `periodFrames` a cycle) started for it and stopped at the end.
// JACK_DEFAULT_SERVER names the server in use while this object lives.
#include "tests/support/JackServer.h"

#include <QByteArray>
#include <QString>

#include <memory>

class BenchJackServer {
public:
    explicit BenchJackServer(int periodFrames);
    ~BenchJackServer();
    BenchJackServer(const BenchJackServer&) = delete;
    BenchJackServer& operator=(const BenchJackServer&) = delete;

    bool isRunning() const;
    bool isPrivate() const { return private_ != nullptr; }
    const QString& name() const { return name_; }

private:
    QByteArray previous_;
    bool hadPrevious_ = false;
    std::unique_ptr<testsupport::JackServer> private_;
    QString name_;
};

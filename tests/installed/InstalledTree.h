#pragma once
// Velmara installed into a temporary prefix with `cmake --install`, and its binary run from there in a
// temporary home, with no display and a JACK server name that no server has.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class InstalledTree {
public:
    // Installs; check `installed()` before use (a failed install is reported as a test failure).
    InstalledTree()
    {
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(VELMARA_CMAKE_COMMAND),
            { QStringLiteral("--install"), QStringLiteral(VELMARA_BUILD_DIR), QStringLiteral("--prefix"), prefix_.path() });
        const bool finished = install.waitForFinished(120000);
        installed_ = finished && install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
        EXPECT_TRUE(installed_) << install.readAll().constData();
    }

    bool installed() const { return installed_; }
    QString path(const QString& relative) const { return QDir(prefix_.path()).filePath(relative); }
    QString binary() const { return path(QStringLiteral(VELMARA_INSTALL_BINDIR "/velmara")); }
    QString dataPath(const QString& relative) const { return path(QStringLiteral(VELMARA_INSTALL_DATADIR "/") + relative); }
    QString home() const { return home_.path(); }

    // The environment of the installed program: the temporary home, no display, Qt's offscreen platform
    // when `platform` is not empty, and no JACK server.
    QProcessEnvironment environment(const QString& platform = QStringLiteral("offscreen")) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "VELMARA_TEST_DISPLAY", "VELMARA_TEST_JACK_SERVER" })
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform.isEmpty() ? QStringLiteral("xcb") : platform);
        environment.insert(QStringLiteral("JACK_DEFAULT_SERVER"),
            QStringLiteral("velmara-absent-%1").arg(QCoreApplication::applicationPid()));
        return environment;
    }

    // Files and folders that the program wrote under the home folder.
    QStringList writtenUnderHome() const
    {
        QStringList written;
        QDirIterator it(home(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            written.append(QDir(home()).relativeFilePath(it.next()));
        return written;
    }

private:
    QTemporaryDir prefix_;
    QTemporaryDir home_;
    bool installed_ = false;
};

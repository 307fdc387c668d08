// The velmara program ended from outside, as a logout, a shutdown, `kill` or Ctrl-C end it: it saves the
// store, lets MIDI go and ends with its own status, and no dialog holds it up. Its store has a change
// that nothing saved: the setlist "new Setlist" that the launch makes in a store without setlists.
#include "app/testsupport/AppHarness.h"
#include "midi/MainMidi.h"
#include "tests/support/JackServer.h"
#include "tests/support/JackTestClient.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <signal.h>

namespace {

class EndedFromOutside : public testing::Test {
protected:
    void SetUp() override
    {
        const QString server = testsupport::JackServer::sharedServerName();
        if (server.isEmpty())
            GTEST_SKIP() << "VELMARA_TEST_JACK_SERVER names no JACK server";
        peer = std::make_unique<testsupport::JackTestClient>(server, QStringLiteral("velmara-test-watcher-%1").arg(QCoreApplication::applicationPid()));
        ASSERT_TRUE(peer->isOpen());
    }

    // Starts the program in the harness's home and waits until its launch has made its MIDI ports,
    // the last thing of the launch that another program can see.
    void startProgram(QProcess& program, const AppHarness& app) const
    {
        // A program that ended a moment ago may leave its ports in the graph until the server notices;
        // the port waited for below must be this program's.
        ASSERT_TRUE(peer->waitUntilNoPortNamed(MainMidi::virtualInputName, JackPortIsInput));
        program.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/velmara"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), app.homePath());
        environment.insert(QStringLiteral("JACK_DEFAULT_SERVER"), qEnvironmentVariable("VELMARA_TEST_JACK_SERVER"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start();
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_FALSE(peer->findPort(MainMidi::virtualInputName, JackPortIsInput).isEmpty());
    }

    static void endWith(QProcess& program, int signalNumber)
    {
        ASSERT_EQ(::kill(pid_t(program.processId()), signalNumber), 0);
        ASSERT_TRUE(program.waitForFinished(20000));
    }

    std::unique_ptr<testsupport::JackTestClient> peer;
};

TEST_F(EndedFromOutside, eachTerminationSignalSavesTheStoreAndEndsTheProgramInOrder)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        AppHarness app;
        QProcess program;
        startProgram(program, app);
        ASSERT_EQ(app.storedSetlistNames(), QStringList {}) << "nothing saved before the signal";

        endWith(program, signalNumber);

        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), EXIT_SUCCESS);
        EXPECT_EQ(app.storedSetlistNames(), QStringList {QStringLiteral("new Setlist")});
        EXPECT_EQ(program.readAllStandardError().count("velmara:"), 0);
    }
}

TEST_F(EndedFromOutside, aFailedSaveIsToldOnTheStandardErrorAndTheProgramEndsWithStatusOne)
{
    AppHarness app;
    QProcess program;
    startProgram(program, app);
    app.makeStoreUnwritable();

    endWith(program, SIGTERM);

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), EXIT_FAILURE);
    EXPECT_TRUE(program.readAllStandardError().contains("velmara: the library could not be saved"));
}

} // namespace

/*
 * Runs small shell scripts through Script and checks both the reported outcome and the trace each
 * script leaves on disk. Every test writes its scripts into a fresh temporary folder. Marker files
 * tell which script ran, a recorded process id shows whether one is still alive, and a substitute
 * wmctrl notes its arguments. PATH belongs to the whole process, so a test changes it through
 * setPath() and TearDown() puts it back.
 */
#include "platform/desktop/Script.h"

#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>

namespace {

class ScriptTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }

    void TearDown() override
    {
        if (pathChanged_)
            qputenv("PATH", previousPath_);
    }

    QString path(const QString& name) const { return root_.filePath(name); }

    // Writes a shell script; an executable one unless told otherwise.
    QString writeScript(const QString& filePath, const QString& body, bool executable = true)
    {
        QDir().mkpath(QFileInfo(filePath).path());
        QFile file(filePath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\n%1\n").arg(body).toUtf8());
        // Closed before anyone runs it: the buffered text must be on file, and Linux refuses to
        // execute a file that is open for writing.
        file.close();
        if (executable)
            QFile::setPermissions(filePath, QFile::permissions(filePath) | QFile::ExeOwner);
        return filePath;
    }

    void setPath(const QString& value)
    {
        // Only the first call saves the old value; a second call in the same test would otherwise
        // save the test's own folder as the original.
        if (!pathChanged_)
            previousPath_ = qgetenv("PATH");
        pathChanged_ = true;
        qputenv("PATH", QFile::encodeName(value));
    }

    static QByteArray contentOf(const QString& filePath)
    {
        QFile file(filePath);
        // The marker text keeps a file that was never written apart from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir root_;
    QByteArray previousPath_;
    bool pathChanged_ = false;
};

TEST_F(ScriptTest, runsBundleOrPlainExecutableToItsEnd)
{
    const QString marker = path(QStringLiteral("ran"));
    const QString bundle = path(QStringLiteral("Test Script.scptd"));
    writeScript(Script::executablePathInBundle(bundle), QStringLiteral("printf bundle > '%1'").arg(marker));
    const QString plain = writeScript(path(QStringLiteral("plain")), QStringLiteral("printf plain > '%1'").arg(marker));

    EXPECT_EQ(Script(QUrl::fromLocalFile(bundle)).execute(), Script::Outcome::Finished);
    EXPECT_EQ(contentOf(marker), "bundle");
    // Both scripts overwrite the same marker, so "plain" below can only come from this second run.
    EXPECT_EQ(Script(plain).execute(), Script::Outcome::Finished);
    EXPECT_EQ(contentOf(marker), "plain");
}

TEST_F(ScriptTest, failingScriptIsReportedAndDoesNoHarm)
{
    EXPECT_EQ(Script(writeScript(path(QStringLiteral("fails")), QStringLiteral("exit 3"))).execute(),
              Script::Outcome::Failed);
}

TEST_F(ScriptTest, scriptPastItsTimeBoundIsKilled)
{
    const QString pidFile = path(QStringLiteral("pid"));
    // `exec` turns the shell into sleep under the same process id, so the id written by `$$` is
    // that of the process that hangs.
    const Script script(writeScript(path(QStringLiteral("hangs")),
                                    QStringLiteral("echo $$ > '%1'\nexec sleep 60").arg(pidFile)));
    EXPECT_EQ(script.execute(2000), Script::Outcome::TimedOut);
    const pid_t pid = contentOf(pidFile).trimmed().toInt();
    // Unreadable text converts to 0, and kill() with 0 would address the test's own process group.
    ASSERT_GT(pid, 0);
    errno = 0;
    // Signal 0 only asks whether the process exists. ESRCH also shows that it was reaped, since a
    // zombie would still be found.
    EXPECT_EQ(::kill(pid, 0), -1) << "the script still runs";
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(ScriptTest, missingOrUnrunnableScriptRunsNothing)
{
    const QString emptyBundle = path(QStringLiteral("Empty.scptd"));
    QDir().mkpath(emptyBundle + QStringLiteral("/Contents/Resources"));
    const QString marker = path(QStringLiteral("ran"));
    const QString notExecutable =
        writeScript(path(QStringLiteral("not-executable")), QStringLiteral("touch '%1'").arg(marker), false);

    // In turn: an empty path, an empty URL, a path with nothing there, a bundle folder without its
    // executable, and a script lacking the execute permission.
    for (const Script& script : {Script(QString()), Script(QUrl()), Script(path(QStringLiteral("Missing.scptd"))),
                                 Script(emptyBundle), Script(notExecutable)}) {
        EXPECT_FALSE(script.isLoaded());
        EXPECT_EQ(script.execute(), Script::Outcome::NotRun);
    }
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(ScriptTest, shippedWorkstationScriptRaisesTheLogicWindowWithAWindowTool)
{
    const QString shipped = Bundle::mainBundle().pathForResource(QStringLiteral("LogicProX"), QStringLiteral("scptd"));
    ASSERT_FALSE(shipped.isEmpty());
    const QString tools = path(QStringLiteral("tools"));
    const QString arguments = path(QStringLiteral("wmctrl-arguments"));
    // Each argument is followed by a bar, which shows where it ends: a title split at its spaces
    // would give "-a|Logic|Pro|X|".
    writeScript(tools + QStringLiteral("/wmctrl"),
                QStringLiteral("for a in \"$@\"; do printf '%s|' \"$a\"; done > '%1'").arg(arguments));

    setPath(tools);
    EXPECT_EQ(Script(shipped).execute(), Script::Outcome::Finished);
    EXPECT_EQ(contentOf(arguments), "-a|Logic Pro X|");

    // With no wmctrl to be found the script must still end normally.
    setPath(path(QStringLiteral("no-tools")));
    EXPECT_EQ(Script(shipped).execute(), Script::Outcome::Finished);
}

} // namespace

/*
 * Opens songs through Workspace and compares the arguments that reach the started program with the
 * path handed in. The fixture points the XDG data variables at temporary folders, writes a
 * recorder script and, through addEntry(), publishes it under an application name. A launch is a
 * separate process, so nothing is known when openFile() returns: argumentsOfOnlyCall() runs the
 * event loop until a record appears and the program has ended. It then clears the record, so that
 * one test can launch several times.
 */
#include "platform/desktop/Workspace.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Processes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A desktop entry named "Logic Pro X" whose program writes the arguments it was started with (each ended by
// a zero byte) into a file of its own in calls/, in XDG data folders of a temporary folder.
class WorkspaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        dataHome_ = root_.filePath(QStringLiteral("data-home"));
        dataDirs_ = root_.filePath(QStringLiteral("data-dirs"));
        calls_ = root_.filePath(QStringLiteral("calls"));
        songs_ = root_.filePath(QStringLiteral("songs"));
        // Desktop entries are looked up in the "applications" subfolder of each XDG data folder.
        for (const QString& folder : {dataHome_ + "/applications", dataDirs_ + "/applications", calls_, songs_})
            ASSERT_TRUE(QDir().mkpath(folder));
        previousDataHome_ = qgetenv("XDG_DATA_HOME");
        previousDataDirs_ = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome_));
        // Replaces the system's list, so that a matching application installed on this machine
        // cannot be found and started.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dataDirs_));
        recorder_ = root_.filePath(QStringLiteral("recorder"));
        // `$$` gives each launch a file name of its own. The record is written as .tmp and renamed
        // when complete, so a reader that looks for .args never meets half of it.
        writeFile(recorder_, QStringLiteral("#!/bin/sh\n"
                                            "out=\"%1/$$\"\n"
                                            "for argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > \"$out.tmp\"\n"
                                            "mv \"$out.tmp\" \"$out.args\"\n")
                                 .arg(calls_));
        QFile::setPermissions(recorder_, QFile::permissions(recorder_) | QFile::ExeOwner);
    }

    void TearDown() override
    {
        // The environment is shared by all tests in the process, so the saved values go back after
        // each one.
        qputenv("XDG_DATA_HOME", previousDataHome_);
        qputenv("XDG_DATA_DIRS", previousDataDirs_);
    }

    static void writeFile(const QString& path, const QString& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
    }

    // The file name is fixed: a second call for the same folder replaces the earlier entry,
    // whereas one for the other folder adds to it. `%f` is the desktop entry code for a single
    // file and passes through arg(), which fills in only numbered places.
    void addEntry(const QString& dataFolder, const QString& name)
    {
        writeFile(dataFolder + QStringLiteral("/applications/velmara-test-workstation.desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\" %f\n").arg(name, recorder_));
    }

    QStringList recordedCalls() const { return QDir(calls_).entryList({QStringLiteral("*.args")}, QDir::Files); }

    // The arguments of the one recorded launch, waiting for it.
    QStringList argumentsOfOnlyCall()
    {
        if (!testsupport::runEventLoopUntil([this] { return !recordedCalls().isEmpty(); }))
            return {QStringLiteral("<no launch>")};
        // Waits for every recorder process to end, so that a surplus launch has left its record
        // before the records are counted.
        if (!testsupport::runEventLoopUntilNoProcessMentions(QFile::encodeName(recorder_)))
            return {QStringLiteral("<a launch that does not end>")};
        const QStringList calls = recordedCalls();
        if (calls.size() != 1)
            return {QStringLiteral("<%1 launches>").arg(calls.size())};
        QFile file(calls_ + QLatin1Char('/') + calls.first());
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<unreadable>")};
        QStringList arguments;
        // Every argument ends in a zero byte: "/a\0" splits into "/a" and an empty part, which is
        // removed below. A launch without arguments gives an empty list.
        for (const QByteArray& argument : file.readAll().split('\0'))
            arguments << QFile::decodeName(argument);
        arguments.removeLast(); // after the last terminator
        // Without this the next launch in the same test would be counted as the second.
        for (const QString& call : calls)
            QFile::remove(calls_ + QLatin1Char('/') + call);
        return arguments;
    }

    QTemporaryDir root_;
    QString dataHome_, dataDirs_, calls_, songs_, recorder_;
    QByteArray previousDataHome_, previousDataDirs_;
};

TEST_F(WorkspaceTest, pathReachesTheApplicationAsOneUnchangedArgument)
{
    addEntry(dataHome_, QStringLiteral("Logic Pro X"));
    // The names try spaces, both kinds of quotes, shell operators, a leading dash, letters outside
    // ASCII, and `%f` and `%u`, which would be field codes inside an Exec line.
    const QStringList names = {
        QStringLiteral("Song with spaces.logicx"),
        QStringLiteral("It's \"quoted\".logicx"),
        QStringLiteral("one;two; rm -rf x.logicx"),
        QStringLiteral("-leading dash.logicx"),
        QStringLiteral("Chanson d'été Ωmega Übung.logicx"),
        QStringLiteral("$HOME `id` %f %u | & *.logicx"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = songs_ + QLatin1Char('/') + name;
        // The songs are folders here, so openFile() has to accept a folder as the path.
        ASSERT_TRUE(QDir().mkpath(path));
        EXPECT_TRUE(Workspace::sharedWorkspace().openFile(path, QStringLiteral("Logic Pro X.app")));
        EXPECT_EQ(argumentsOfOnlyCall(), QStringList{path});
    }
}

TEST_F(WorkspaceTest, relativePathArrivesAbsolute)
{
    // This entry lies in the XDG_DATA_DIRS folder, so the lookup beyond the user's own data folder
    // is covered too.
    addEntry(dataDirs_, QStringLiteral("Logic Pro X"));
    ASSERT_TRUE(QDir(songs_).mkpath(QStringLiteral("Relative song.logicx")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(songs_));
    const bool launched = Workspace::sharedWorkspace().openFile(QStringLiteral("Relative song.logicx"),
                                                               QStringLiteral("Logic Pro X.app"));
    // Restored before any check of the result, so that a failure cannot leave the process inside a
    // folder that is about to be deleted.
    QDir::setCurrent(previous);
    EXPECT_TRUE(launched);
    EXPECT_EQ(argumentsOfOnlyCall(), QStringList{QDir(songs_).absoluteFilePath(QStringLiteral("Relative song.logicx"))});
}

TEST_F(WorkspaceTest, noEntryOfThatNameLaunchesNothingUntilOneAppears)
{
    // "Logic Pro" is only the beginning of the wanted name; a match by prefix would launch it.
    addEntry(dataHome_, QStringLiteral("Logic Pro"));
    const QString path = songs_ + QStringLiteral("/Song.logicx");
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_FALSE(Workspace::sharedWorkspace().openFile(path, QStringLiteral("Logic Pro X.app")));
    // With one ".app" taken off, "Logic Pro X.app" remains, which no entry is called.
    EXPECT_FALSE(Workspace::sharedWorkspace().openFile(path, QStringLiteral("Logic Pro X.app.app")));
    // A program started by mistake gets time to finish first; otherwise the empty list could just
    // mean that its record is late.
    ASSERT_TRUE(testsupport::runEventLoopUntilNoProcessMentions(QFile::encodeName(recorder_)));
    EXPECT_TRUE(recordedCalls().isEmpty());

    addEntry(dataHome_, QStringLiteral("Logic Pro X")); // looked up afresh by the next call
    EXPECT_TRUE(Workspace::sharedWorkspace().openFile(path, QStringLiteral("Logic Pro X.app")));
    EXPECT_EQ(argumentsOfOnlyCall(), QStringList{path});
}

// Nothing at the path (the placeholder "blank" of a pending opening among them): no launch, and the
// launch that follows is the only one recorded.
TEST_F(WorkspaceTest, aPathWithNothingThereLaunchesNothing)
{
    addEntry(dataHome_, QStringLiteral("Logic Pro X"));
    const QString previous = QDir::currentPath();
    // "blank" is a relative name, so the current folder is set to one that is known to hold
    // nothing called that.
    ASSERT_TRUE(QDir::setCurrent(songs_));
    const bool blankLaunched = Workspace::sharedWorkspace().openFile(QStringLiteral("blank"), QStringLiteral("Logic Pro X.app"));
    QDir::setCurrent(previous);
    EXPECT_FALSE(blankLaunched);
    EXPECT_FALSE(Workspace::sharedWorkspace().openFile(songs_ + QStringLiteral("/Gone.logicx"), QStringLiteral("Logic Pro X.app")));

    const QString present = songs_ + QStringLiteral("/Present.logicx");
    ASSERT_TRUE(QDir().mkpath(present));
    EXPECT_TRUE(Workspace::sharedWorkspace().openFile(present, QStringLiteral("Logic Pro X.app")));
    EXPECT_EQ(argumentsOfOnlyCall(), QStringList{present});
}

TEST(WorkspaceEntryName, isTheApplicationNameWithoutApp)
{
    EXPECT_EQ(Workspace::desktopEntryName(QStringLiteral("Logic Pro X.app")), QStringLiteral("Logic Pro X"));
    // A name without the suffix comes back unchanged.
    EXPECT_EQ(Workspace::desktopEntryName(QStringLiteral("Logic Pro X")), QStringLiteral("Logic Pro X"));
}

} // namespace

// An install into a temporary prefix: every file where the desktop and the program look for it, metadata
// that the validators accept, and the installed binary coming up with its resources.
#include "InstalledTree.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QXmlStreamReader>

#include <csignal>

namespace {

// Both paths are relative to the temporary home. The first file tells the last test that the
// start-up is through, the second is read after the program has ended.
const QString kUpdatesLog = QStringLiteral("Library/Application Support/Velmara/Service/Updates.log");
const QString kStoreFile = QStringLiteral("Library/Application Support/com.nortig.Velmara/Marquill.storedata");

// Returns standard output and standard error together, so a failed check can show all of it. The
// exit code is -1 when the program did not start, crashed or took longer than a minute, which no
// expected code of 0 can match.
QString run(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    *exitCode = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAll());
}

TEST(InstalledApplication, placesEveryFileWhereTheProgramAndTheDesktopLookForIt)
{
    InstalledTree tree;
    ASSERT_TRUE(tree.installed());
    // The executable flag is compared in both directions: a script without it fails, and so does a
    // data file that has it.
    const struct {
        QString path;
        bool executable;
    } expected[] = {
        { tree.binary(), true },
        { tree.dataPath(QStringLiteral("velmara/VelmaraTwo.objectmodel")), false },
        { tree.dataPath(QStringLiteral("velmara/LogicProX.scptd/Contents/Resources/Scripts/main")), true },
        { tree.dataPath(QStringLiteral("velmara/Midi.png")), false },
        { tree.dataPath(QStringLiteral("velmara/DAW.png")), false },
        { tree.dataPath(QStringLiteral("applications/velmara.desktop")), false },
        { tree.dataPath(QStringLiteral("icons/hicolor/scalable/apps/velmara.svg")), false },
        { tree.dataPath(QStringLiteral("metainfo/velmara.metainfo.xml")), false },
    };
    for (const auto& [path, executable] : expected) {
        const QFileInfo file(path);
        EXPECT_TRUE(file.isFile()) << qPrintable(path);
        EXPECT_EQ(file.isExecutable(), executable) << qPrintable(path);
    }
    for (const char* stray : { "velmara/CMakeLists.txt", "velmara/freedesktop" })
        EXPECT_FALSE(QFileInfo::exists(tree.dataPath(QString::fromLatin1(stray)))) << stray;
}

TEST(InstalledApplication, metadataNamesTheInstalledProgramIconAndVersion)
{
    InstalledTree tree;
    ASSERT_TRUE(tree.installed());
    QFile entry(tree.dataPath(QStringLiteral("applications/velmara.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString entryText = QString::fromUtf8(entry.readAll());
    // The line breaks on both sides make this match a whole line, so neither "TryExec=velmara" nor
    // "Exec=velmara --option" would do.
    EXPECT_TRUE(entryText.contains(QStringLiteral("\nExec=velmara\n"))) << qPrintable(entryText);
    EXPECT_TRUE(entryText.contains(QStringLiteral("\nIcon=velmara\n"))) << qPrintable(entryText);

    QFile metainfo(tree.dataPath(QStringLiteral("metainfo/velmara.metainfo.xml")));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    QStringList releases;
    QString launchable;
    // Collects the version of each release element and the text of the launchable element, at
    // whatever depth they stand.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QStringLiteral("release"))
            releases.append(xml.attributes().value(QStringLiteral("version")).toString());
        else if (xml.name() == QStringLiteral("launchable"))
            launchable = xml.readElementText();
    }
    // atEnd() also becomes true at a parse error, so only this check tells a complete read from
    // one that broke off.
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    // Comparing whole lists demands exactly one release, with the version of this build; an
    // additional older entry fails as well.
    EXPECT_EQ(releases, QStringList { QStringLiteral(VELMARA_VERSION) });
    EXPECT_EQ(launchable, QStringLiteral("velmara.desktop"));

    QFile icon(tree.dataPath(QStringLiteral("icons/hicolor/scalable/apps/velmara.svg")));
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&icon);
    // Only the root element is read, which shows that the file is an SVG document but not that the
    // rest of it is well formed.
    ASSERT_TRUE(svg.readNextStartElement()) << qPrintable(svg.errorString());
    EXPECT_EQ(svg.name(), QStringLiteral("svg"));
}

TEST(InstalledApplication, metadataPassesTheDesktopValidators)
{
    InstalledTree tree;
    ASSERT_TRUE(tree.installed());
    const struct {
        const char* validator;
        QStringList arguments;
    } validations[] = {
        { "appstreamcli", { QStringLiteral("validate"), QStringLiteral("--no-net"), tree.dataPath(QStringLiteral("metainfo/velmara.metainfo.xml")) } },
        { "desktop-file-validate", { tree.dataPath(QStringLiteral("applications/velmara.desktop")) } },
    };
    // Counts the validators that were found. One is enough for a result; the test is skipped only
    // when both are absent.
    int ran = 0;
    for (const auto& [validator, arguments] : validations) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(validator));
        if (program.isEmpty())
            continue;
        int exitCode = -1;
        const QString output = run(program, arguments, &exitCode);
        EXPECT_EQ(exitCode, 0) << validator << ": " << qPrintable(output);
        ++ran;
    }
    if (ran == 0)
        GTEST_SKIP() << "neither appstreamcli nor desktop-file-validate is installed";
}

// The store opens at start-up with the object model from the resources; without it the start-up stops
// at the store's error, so the update check, the last step of the start-up, is only logged by a binary
// that found its resources, and only such a binary saves the new setlist when asked to end.
TEST(InstalledApplication, installedBinaryComesUpWithItsResourcesAndEndsWhenAsked)
{
    InstalledTree tree;
    ASSERT_TRUE(tree.installed());
    QProcess velmara;
    velmara.setProcessEnvironment(tree.environment());
    // The program's output goes straight to that of the test and cannot be read back here, so the
    // failure messages list the files written instead.
    velmara.setProcessChannelMode(QProcess::ForwardedChannels);
    // Away from the folder the test was started in, resources cannot be found there by a relative
    // path.
    velmara.setWorkingDirectory(tree.home());
    velmara.start(tree.binary(), {});
    ASSERT_TRUE(velmara.waitForStarted(10000));

    const QString updatesLog = QDir(tree.home()).filePath(kUpdatesLog);
    QElapsedTimer clock;
    clock.start();
    // Ends when the log appears, the program exits or 30 seconds pass. waitForFinished(20) is both
    // the pause and what lets QProcess notice an exit, as no event loop runs here.
    while (!QFileInfo::exists(updatesLog) && velmara.state() == QProcess::Running && clock.elapsed() < 30000)
        velmara.waitForFinished(20);
    const bool cameUp = QFileInfo::exists(updatesLog);
    // Taken before the signal, since afterwards the program is meant to end. It also guards the
    // kill: processId() is 0 for a process that is not running, and kill(0, ...) would signal the
    // test's own process group.
    const bool stillRunning = velmara.state() == QProcess::Running;
    if (stillRunning)
        ::kill(pid_t(velmara.processId()), SIGTERM);
    // Also false when the program had already ended before this call, so an early exit fails the
    // test too.
    const bool ended = velmara.waitForFinished(30000);
    if (!ended)
        velmara.kill();

    // The checks wait until the program has ended or been killed, so a failing one cannot leave it
    // running.
    EXPECT_TRUE(cameUp) << "written: " << qPrintable(tree.writtenUnderHome().join(QStringLiteral(", ")));
    EXPECT_TRUE(stillRunning);
    ASSERT_TRUE(ended);
    // A process that SIGTERM simply terminates counts as a crash exit, so this holds only if the
    // program handles the signal and quits by itself.
    EXPECT_EQ(velmara.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velmara.exitCode(), 0);
    // Read only after the exit, because the setlist is saved while the program ends.
    QFile store(QDir(tree.home()).filePath(kStoreFile));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly)) << "written: " << qPrintable(tree.writtenUnderHome().join(QStringLiteral(", ")));
    EXPECT_TRUE(store.readAll().contains("new Setlist"));
}

} // namespace

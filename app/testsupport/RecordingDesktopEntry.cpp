#include "RecordingDesktopEntry.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Processes.h"

#include <QDir>
#include <QFile>

namespace {

// Each argument ends with a NUL byte, so that any path survives the round trip.
const char* const kRecorder = "#!/bin/sh\n"
                              "for argument in \"$@\"; do printf '%s\\0' \"$argument\" >> \"$VELMARA_RECORD\"; done\n";

void writeFile(const QString& path, const QByteArray& content, bool executable)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

QByteArray quotedForExec(const QString& path)
{
    return "\"" + path.toUtf8() + "\"";
}

} // namespace

RecordingDesktopEntry::RecordingDesktopEntry(bool install)
    : previousDataHome_(qgetenv("XDG_DATA_HOME"))
    , recordPath_(dataHome_.filePath(QStringLiteral("opened-paths")))
    , recorderPath_(dataHome_.filePath(QStringLiteral("record-arguments")))
{
    qputenv("XDG_DATA_HOME", dataHome_.path().toUtf8());
    if (!install)
        return;
    QDir(dataHome_.path()).mkpath(QStringLiteral("applications"));
    const QString& recorder = recorderPath_;
    writeFile(recorder, kRecorder, true);
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Logic Pro X\nExec=env VELMARA_RECORD="
        + quotedForExec(recordPath_) + " " + quotedForExec(recorder) + " %f\nTerminal=false\n";
    writeFile(dataHome_.filePath(QStringLiteral("applications/velmara-test-logic-pro-x.desktop")), entry, false);
}

RecordingDesktopEntry::~RecordingDesktopEntry()
{
    qputenv("XDG_DATA_HOME", previousDataHome_);
}

QStringList RecordingDesktopEntry::openedPaths() const
{
    QFile file(recordPath_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> records = file.readAll().split('\0');
    records.removeLast(); // the part after the last NUL is empty or still being written
    QStringList paths;
    for (const QByteArray& record : records)
        paths << QString::fromUtf8(record);
    return paths;
}

bool RecordingDesktopEntry::waitForOpenings(int count, int timeoutMs) const
{
    return testsupport::runEventLoopUntil([&] { return openedPaths().size() >= count; }, timeoutMs);
}

bool RecordingDesktopEntry::waitUntilLaunchesEnded(int timeoutMs) const
{
    // The entry's program starts as "env VELMARA_RECORD=... <recorder> <path>" and then runs as
    // "/bin/sh <recorder> <path>": both name the recorder.
    return testsupport::runEventLoopUntilNoProcessMentions(recorderPath_.toUtf8(), timeoutMs);
}

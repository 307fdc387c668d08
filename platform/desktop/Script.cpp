/*
 * Resolves a path to an executable once, at construction, and runs it as a blocking child process;
 * an empty stored path marks an unloaded script.
 */
#include "Script.h"

#include <QFileInfo>
#include <QProcess>

namespace {

QString runnablePath(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    const QFileInfo executable(info.isDir() ? Script::executablePathInBundle(path) : path);
    if (!executable.isFile() || !executable.isExecutable())
        return {};
    // Absolute, so a later change of working directory does not matter and QProcess does not
    // search PATH for a bare name.
    return executable.absoluteFilePath();
}

} // namespace

Script::Script(const QUrl& url)
    : Script(url.isLocalFile() ? url.toLocalFile() : QString())
{
}

Script::Script(const QString& path)
    : executablePath_(runnablePath(path))
{
}

QString Script::executablePathInBundle(const QString& bundlePath)
{
    return bundlePath + QStringLiteral("/Contents/Resources/Scripts/main");
}

Script::Outcome Script::execute(int timeoutMs) const
{
    if (!isLoaded())
        return Outcome::NotRun;
    QProcess process;
    process.setProgram(executablePath_);
    // A script that reads its input gets end-of-file at once instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(timeoutMs))
        return Outcome::Failed;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Collects the killed child before the QProcess is destroyed.
        process.waitForFinished(-1);
        return Outcome::TimedOut;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    const bool succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return succeeded ? Outcome::Finished : Outcome::Failed;
}

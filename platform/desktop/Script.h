#pragma once
// A script bundle of the application's resources, run synchronously without a shell.
//
// A bundle is a folder whose Contents/Resources/Scripts/main is an executable; a plain executable file is
// run as it is. Running waits for the script's end, but never longer than the time bound: a script still
// running then is killed, so that the caller's thread cannot hang.
#include <QString>
#include <QUrl>

class Script {
public:
    enum class Outcome { Finished, Failed, TimedOut, NotRun };
    static constexpr int defaultTimeoutMs = 5000;

    // Loads the script at the file URL or path; a missing or non-executable script gives an unloaded one.
    explicit Script(const QUrl& url);
    explicit Script(const QString& path);

    bool isLoaded() const { return !executablePath_.isEmpty(); }
    QString executablePath() const { return executablePath_; }

    // Runs the script to its end (or the time bound) with no arguments. Finished means exit status 0.
    Outcome execute(int timeoutMs = defaultTimeoutMs) const;

    // Where a bundle keeps its executable.
    static QString executablePathInBundle(const QString& bundlePath);

private:
    QString executablePath_;
};

#pragma once
// A desktop entry named "Logic Pro X" in a temporary XDG_DATA_HOME whose program records every path it is
// asked to open, one argument per record, unchanged.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class RecordingDesktopEntry {
public:
    // Points XDG_DATA_HOME at a fresh folder and, unless `install` is false, writes the entry there.
    explicit RecordingDesktopEntry(bool install = true);
    ~RecordingDesktopEntry();
    RecordingDesktopEntry(const RecordingDesktopEntry&) = delete;
    RecordingDesktopEntry& operator=(const RecordingDesktopEntry&) = delete;

    // Every argument received so far, in order.
    QStringList openedPaths() const;
    // Waits until at least `count` arguments have been received.
    bool waitForOpenings(int count, int timeoutMs = 10000) const;
    // Waits until no program started through the entry runs any longer: what a check that nothing more
    // is opened waits for. A launch passes through several programs (GIO's launcher, env, the shell), and
    // while one replaces itself by the next its command line can read empty, so a check that an opening
    // happened waits for it with waitForOpenings.
    bool waitUntilLaunchesEnded(int timeoutMs = 10000) const;

private:
    QTemporaryDir dataHome_;
    QByteArray previousDataHome_;
    QString recordPath_;
    QString recorderPath_;
};

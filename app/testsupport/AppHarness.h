#pragma once
// The application started in the test process as the program entry starts it: a temporary home folder
// whose store holds one setlist, a recording "Logic Pro X" desktop entry, and the application's resources
// with a workstation script that counts its runs.
#include "RecordingDesktopEntry.h"

#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/TemporaryHome.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class AppDelegate;
class MainInterface;

struct SongSeed {
    QString title;
    QString path;
    long long midiIn = 0;
    // Whether the song's package (a folder at `path`) is made on disk when the store is seeded.
    bool onDisk = true;
};

class AppHarness {
public:
    struct Options {
        bool desktopEntry = true;
        bool workstationScript = true;
    };

    AppHarness();
    explicit AppHarness(Options options);
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    // Full path of a song package in the temporary home (made by seedStore()).
    QString songPath(const QString& fileName) const;
    // Three "logicx" songs A, B and C.
    QList<SongSeed> threeSongs() const;
    // Writes the store: each song in the library and, as its own entry, in the setlist "Show"; makes the
    // packages that are on disk.
    void seedStore(const QList<SongSeed>& songs);
    // Puts a plain file where the store folder belongs, so that the store cannot be opened.
    void blockStoreFolder();
    // Puts a folder where the store file is, so that the next save fails.
    void makeStoreUnwritable() const;
    QString storeFilePath() const;
    // The names of the setlists in the store file, read by a store stack of its own.
    QStringList storedSetlistNames() const;

    // Creates the main interface and launches it, leaving what a launch leaves: the first setlist
    // selected and no row of its running order.
    void start();
    // Selects one row of the running order, as a click on it does.
    void selectRunningOrderRow(long row);

    MainInterface& interface() const { return *interface_; }
    AppDelegate& controller() const;
    long runningOrderRow() const;
    int scriptRuns() const;
    // Waits until the work queued for the main thread has run, no one-shot timer (the delayed opening)
    // waits and no workstation launch runs any longer: what a negative check waits for.
    bool waitUntilIdle() const;
    const RecordingDesktopEntry& workstation() const { return workstation_; }
    QString homePath() const { return home_.path(); }
    // Dialogs shown that no test's own responder answered.
    const QList<ShownModal>& unexpectedDialogs() const { return unexpectedDialogs_.shown(); }

private:
    void installResources(bool withScript);
    // Points the application's bundle at this harness's resources (another harness may have moved it).
    void useResources() const;

    // Answers any dialog no test expects with its default button, so that none can hang a test; a test's
    // own responder, made later, takes precedence.
    ScriptedModalResponder unexpectedDialogs_;
    testsupport::TemporaryHome home_;
    RecordingDesktopEntry workstation_;
    QTemporaryDir resources_;
    QString scriptRecordPath_;
    std::unique_ptr<MainInterface> interface_;
};

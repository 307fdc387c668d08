/*
 * Sets up a disposable environment for the application and runs its main interface inside the test
 * process. Construction copies the installed resources into a temporary folder and, if asked, adds
 * a shell script that leaves one line per run. A test then seeds or spoils the store, calls
 * start(), and acts through the selection and query methods. Those that reach into the interface
 * dereference what start() creates, so start() has to come first. The application's main bundle is
 * shared by the whole process, so it is pointed back at this harness's copy before a store is
 * seeded, read or launched on.
 */
#include "AppHarness.h"

#include "app/AppDelegate.h"
#include "app/MainInterface.h"
#include "editors/SetlistTableView.h"
#include "editors/TopListOfSetlistsTableView.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/foundation/Bundle.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

// Rebuilds the tree by relative path: with `from` "/a", the file "/a/x/y" goes to `to` + "/x/y".
// QFile::copy neither creates folders nor replaces an existing file.
void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(source, target);
    }
}

} // namespace

AppHarness::AppHarness()
    : AppHarness(Options())
{
}

// The record path is built from resources_, which works because the header declares resources_
// before scriptRecordPath_.
AppHarness::AppHarness(Options options)
    : workstation_(options.desktopEntry)
    , scriptRecordPath_(resources_.filePath(QStringLiteral("script-runs")))
{
    installResources(options.workstationScript);
}

AppHarness::~AppHarness()
{
    // The interface goes first, while the home folder, the resources and the dialog responder
    // still exist.
    interface_.reset();
}

void AppHarness::installResources(bool withScript)
{
    const QString shared = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/velmara");
    const QString resources = resources_.filePath(QStringLiteral("share"));
    copyFolder(shared, resources);
    const QString bundle = resources + QStringLiteral("/LogicProX.scptd");
    // A script that came with the copied resources must not stay: without the option there has to
    // be none, and with it only the counting one.
    QDir(bundle).removeRecursively();
    if (withScript) {
        const QString scripts = bundle + QStringLiteral("/Contents/Resources/Scripts");
        QDir().mkpath(scripts);
        QFile script(scripts + QStringLiteral("/main"));
        script.open(QIODevice::WriteOnly);
        // One run appends one line, so the number of newlines is the number of runs.
        script.write("#!/bin/sh\necho run >> '" + scriptRecordPath_.toUtf8() + "'\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }
    useResources();
}

void AppHarness::useResources() const
{
    Bundle::mainBundle() = Bundle(resources_.filePath(QStringLiteral("share")));
}

QString AppHarness::songPath(const QString& fileName) const
{
    return home_.path() + QStringLiteral("/Songs/") + fileName;
}

QList<SongSeed> AppHarness::threeSongs() const
{
    return {{QStringLiteral("A"), songPath(QStringLiteral("A.logicx")), 1},
        {QStringLiteral("B"), songPath(QStringLiteral("B.logicx")), 2},
        {QStringLiteral("C"), songPath(QStringLiteral("C.logicx")), 3}};
}

void AppHarness::seedStore(const QList<SongSeed>& songs)
{
    useResources();
    StoreStack stack;
    ManagedObjectContext* context = stack.managedObjectContext();
    // Without a context nothing is seeded, and no package folders are made either.
    if (!context)
        return;
    auto* setlist = dynamic_cast<Setlist*>(context->insertNewObject(QStringLiteral("Setlist")));
    setlist->setName(QStringLiteral("Show"));
    for (const SongSeed& seed : songs) {
        if (seed.onDisk)
            QDir().mkpath(seed.path);
        // Two Song objects per seed: the first stays in the library alone, the second becomes the
        // setlist's entry. Three seeds therefore store six songs.
        for (bool entry : {false, true}) {
            auto* song = dynamic_cast<Song*>(context->insertNewObject(QStringLiteral("Song")));
            song->setTitle(seed.title);
            song->setPath(seed.path);
            song->setMidiIn(seed.midiIn);
            if (entry)
                setlist->addSongObject(song);
        }
    }
    context->save(nullptr);
}

void AppHarness::blockStoreFolder()
{
    const QString folder = StoreStack().applicationDocumentsDirectory().toLocalFile();
    // Makes the parent only, since the last path component has to become the file. Call this while
    // the store folder does not exist yet.
    QDir().mkpath(QFileInfo(folder).path());
    QFile file(folder);
    file.open(QIODevice::WriteOnly);
    file.write("not a folder");
}

void AppHarness::makeStoreUnwritable() const
{
    const QString path = storeFilePath();
    QFile::remove(path);
    // The inner folder keeps the path non-empty, so removing it as an empty folder fails too.
    QDir().mkpath(path + QStringLiteral("/occupied"));
}

QStringList AppHarness::storedSetlistNames() const
{
    useResources();
    StoreStack stack;
    ManagedObjectContext* context = stack.managedObjectContext();
    // The marker lets a test tell an unreadable store from one without setlists.
    if (!context)
        return {QStringLiteral("<the store cannot be read>")};
    FetchRequest request;
    request.entityName = QStringLiteral("Setlist");
    QStringList names;
    for (ManagedObject* object : context->executeFetchRequest(request))
        if (auto* setlist = dynamic_cast<Setlist*>(object))
            names << setlist->name().value_or(QString());
    return names;
}

QString AppHarness::storeFilePath() const
{
    return StoreStack().storeFilePath();
}

void AppHarness::start()
{
    useResources();
    interface_ = std::make_unique<MainInterface>();
    interface_->launch();
}

void AppHarness::selectRunningOrderRow(long row)
{
    interface_->setlistTableView()->selectRowIndexes({row}, false);
}

AppDelegate& AppHarness::controller() const
{
    return interface_->appDelegate();
}

long AppHarness::runningOrderRow() const
{
    return interface_->setlistTableView()->selectedRow();
}

int AppHarness::scriptRuns() const
{
    QFile file(scriptRecordPath_);
    // The first run creates the file, so a missing file means zero runs.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count('\n'));
}

bool AppHarness::waitUntilIdle() const
{
    // The event loop comes first because work queued there may itself start a launch. If it does
    // not become idle, the launches are not waited for.
    return testsupport::runEventLoopUntilIdle() && workstation_.waitUntilLaunchesEnded();
}

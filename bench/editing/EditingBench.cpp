// Editing the library in the running application (main interface offscreen, in-process MIDI), with N
// library songs of 3 MIDI messages each and N/5 setlist entries (setlists of 20, the first one shown):
// Delete All Songs, deleting one library song, one title edit in the running order at 1,200, 12,000 and
// 120,000 songs, and one key typed in the library search at 10,000 and 100,000 songs. A figure is the time
// of the action and of what it leaves for the same turn of the event loop, without the painting after it
// (the search also gives it with the library table's repaint); the median of its samples (a delete-all
// is one sample per launch), printed beside its aim with the growth factor from the smallest to the
// largest library; also Undo and Redo of a Delete All Songs, and one drop of 100 packages on the library, a
// bulk action. Deleting one song saves the store at once: it is given with that save and, for its
// own time, without it.
//
//     bench_editing [delete-all] [undo-delete-all] [delete-one] [title-edit] [drop] [search]   (all by default)
//
// A work whose single sample at one size took longer than VELMARA_BENCH_SKIP_AFTER_S seconds (default 60)
// is not run at the larger sizes. For a profiler: VELMARA_BENCH_REPEAT types the search text that many
// times, VELMARA_BENCH_SIZES=10000,100000 runs only those sizes.
#include "app/AppDelegate.h"
#include "app/MainInterface.h"
#include "bench/support/SavedLibrary.h"
#include "editors/AllSongsTableView.h"
#include "editors/AllSongsTableViewController.h"
#include "editors/SetlistTableView.h"
#include "editors/TopListOfSetlistsTableView.h"
#include "library/LibraryRecords.h"
#include "library/Song.h"
#include "platform/midisystem/InProcessBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

const std::vector<int> kEditingSizes {1200, 12000, 120000};
const std::vector<int> kSearchSizes {10000, 100000};

double skipAfterSeconds()
{
    const int value = qEnvironmentVariableIntValue("VELMARA_BENCH_SKIP_AFTER_S");
    return value > 0 ? value : 60;
}

// How many times the search types its text (VELMARA_BENCH_REPEAT, default 1), for a profiler.
int repeats()
{
    return std::max(1, qEnvironmentVariableIntValue("VELMARA_BENCH_REPEAT"));
}

// ---- the application

// Runs every event that is ready, the deferred work of an action included.
void drainEvents()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    while (dispatcher->processEvents(QEventLoop::AllEvents))
        ;
}

// The application over the library of `songs` songs, shown, with the first setlist chosen.
class RunningApplication {
public:
    explicit RunningApplication(int songs)
    {
        SavedLibrary::of(songs);
        interface_ = std::make_unique<MainInterface>();
        interface_->launch();
        interface_->setlistsTable()->selectRowIndexes({0}, false);
        drainEvents();
    }
    MainInterface& interface() { return *interface_; }
    ScriptedModalResponder& responder() { return responder_; }

private:
    ScriptedModalResponder responder_;
    std::unique_ptr<MainInterface> interface_;
};

// The time of `work` and of what it left for the same turn of the event loop (deferred calls), without
// the painting that follows; the events that remain are run afterwards, untimed.
double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    drainEvents();
    return ms;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// ---- the works: each gives its samples in milliseconds at one library size

std::vector<double> deleteAllSongs(int songs)
{
    // Three launches, or one when it took longer than the skip limit.
    std::vector<double> samples;
    while (samples.size() < 3 && (samples.empty() || samples.front() < skipAfterSeconds() * 1000)) {
        RunningApplication application(songs);
        application.responder().queueButton(AlertFirstButtonReturn);
        AllSongsTableViewController* library = application.interface().allSongsTableViewController();
        samples.push_back(millisecondsOf([&] { library->deleteAllSongs(nullptr); }));
    }
    return samples;
}

// Edit > Undo of a Delete All Songs, then Edit > Redo, one launch each sample: the time of each until the
// library tables show the result.
struct UndoDeleteAllSamples {
    std::vector<double> undo;
    std::vector<double> redo;
};

UndoDeleteAllSamples undoDeleteAllSongs(int songs)
{
    UndoDeleteAllSamples samples;
    while (samples.undo.size() < 3) {
        RunningApplication application(songs);
        application.responder().queueButton(AlertFirstButtonReturn);
        MainInterface& interface = application.interface();
        millisecondsOf([&] { interface.allSongsTableViewController()->deleteAllSongs(nullptr); });
        // What a table shows is what it reads at its next paint.
        const auto undoneAndShown = [&](const std::function<void()>& step) {
            return millisecondsOf([&] {
                step();
                interface.librarySongsTable()->viewport()->repaint();
                interface.songDetailsTable()->viewport()->repaint();
            });
        };
        samples.undo.push_back(undoneAndShown([&] { interface.appDelegate().undo(nullptr); }));
        samples.redo.push_back(undoneAndShown([&] { interface.appDelegate().redo(nullptr); }));
    }
    return samples;
}

// Deleting one library song saves the store at once. The whole action is measured as it is; then the
// same action again with the context moved onto a coordinator without a store, whose save fails at its
// first step, for the deletion's own time.
struct DeleteOneSamples {
    std::vector<double> whole;
    std::vector<double> withoutSave;
};

std::vector<double> deleteSongsFromTheMiddle(MainInterface& interface, int songs, int count)
{
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        interface.librarySongsTable()->selectRowIndexes({long(songs / 2 - i * 7)}, false);
        samples.push_back(
            millisecondsOf([&] { interface.allSongsTableViewController()->deleteFromAllSongsList(nullptr); }));
    }
    return samples;
}

DeleteOneSamples deleteOneSong(int songs)
{
    DeleteOneSamples samples;
    {
        RunningApplication application(songs);
        samples.whole = deleteSongsFromTheMiddle(application.interface(), songs, songs >= 100000 ? 5 : 15);
    }
    std::unique_ptr<PersistentStoreCoordinator> storeless;
    RunningApplication application(songs);
    ManagedObjectContext* context = application.interface().appDelegate().managedObjectContext();
    storeless = std::make_unique<PersistentStoreCoordinator>(context->persistentStoreCoordinator()->managedObjectModel());
    context->setPersistentStoreCoordinator(storeless.get());
    samples.withoutSave = deleteSongsFromTheMiddle(application.interface(), songs, 15);
    return samples;
}

std::vector<double> editOneTitle(int songs)
{
    RunningApplication application(songs);
    SetlistTableView* runningOrder = application.interface().setlistTableView();
    const int titleColumn = runningOrder->columnWithIdentifier(QStringLiteral("title"));
    std::vector<double> samples;
    for (int i = 0; i < 40; ++i) {
        const QModelIndex cell = runningOrder->model()->index(i % 10, titleColumn);
        const QString title = QStringLiteral("Edited title %1").arg(i);
        samples.push_back(millisecondsOf([&] { runningOrder->model()->setData(cell, title, Qt::EditRole); }));
    }
    return samples;
}

// One drop of 100 new project packages on the library table, from the file manager.
std::vector<double> dropPackages(int songs)
{
    RunningApplication application(songs);
    MainInterface& interface = application.interface();
    QStringList paths;
    for (int i = 0; i < 100; ++i)
        paths.append(QStringLiteral("/home/musician/Music/Logic/New song %1.logicx").arg(i));
    QMimeData data;
    Pasteboard pasteboard(&data);
    pasteboard.setFilenames(paths);
    DraggingInfo info {pasteboard};
    TableView* table = interface.librarySongsTable();
    return {millisecondsOf([&] { interface.allSongsTableViewController()->acceptDrop(table, info, 0, DropOperation::Above); })};
}

// Types "Song number 12" into the search field one key at a time and takes it back again with the
// backspace key: the key's own work (the field, the search, the table's reload), and that with the
// library table's repaint after it, as the window does.
struct SearchKeySamples {
    std::vector<double> own;
    std::vector<double> withRepaint;
};

SearchKeySamples typeSearchKeys(int songs)
{
    RunningApplication application(songs);
    MainInterface& interface = application.interface();
    TextField* field = interface.searchField();
    QWidget* viewport = interface.librarySongsTable()->viewport();
    SearchKeySamples samples;
    auto press = [&](int key, const QString& typed) {
        QElapsedTimer clock;
        clock.start();
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(field, &event);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        samples.own.push_back(double(clock.nsecsElapsed()) / 1e6);
        viewport->repaint();
        samples.withRepaint.push_back(double(clock.nsecsElapsed()) / 1e6);
        drainEvents();
    };
    const QString text = QStringLiteral("Song number 12");
    for (int round = 0; round < repeats(); ++round) {
        for (QChar character : text)
            press(0, QString(character));
        for (qsizetype i = 0; i < text.size(); ++i)
            press(Qt::Key_Backspace, QString());
    }
    return samples;
}

// ---- the report

struct Row {
    QString work;
    std::map<int, double> milliseconds;
    QString aim;
    std::optional<int> aimSize;
    double aimMs = 0;
};

QString figure(double ms)
{
    return ms >= 1000 ? QStringLiteral("%1 s").arg(ms / 1000, 0, 'f', 2) : QStringLiteral("%1 ms").arg(ms, 0, 'f', 2);
}

void printRow(const Row& row, const std::vector<int>& sizes)
{
    QString line = row.work.leftJustified(30);
    for (int size : sizes) {
        const auto found = row.milliseconds.find(size);
        line += (found == row.milliseconds.end() ? QStringLiteral("-") : figure(found->second)).rightJustified(12);
    }
    const auto first = row.milliseconds.find(sizes.front());
    const auto last = row.milliseconds.find(sizes.back());
    QString growth = QStringLiteral("-");
    if (first != row.milliseconds.end() && last != row.milliseconds.end() && first->second > 0)
        growth = QStringLiteral("%1 (linear %2)").arg(last->second / first->second, 0, 'f', 1).arg(sizes.back() / sizes.front());
    line += growth.rightJustified(20);
    QString verdict;
    if (row.aimSize) {
        const auto measured = row.milliseconds.find(*row.aimSize);
        if (measured != row.milliseconds.end())
            verdict = measured->second < row.aimMs ? QStringLiteral("met") : QStringLiteral("MISSED");
    }
    std::printf("%s   aim: %s %s\n", qPrintable(line), qPrintable(row.aim), qPrintable(verdict));
}

void printHeader(const std::vector<int>& sizes)
{
    QString line = QStringLiteral("work").leftJustified(30);
    for (int size : sizes)
        line += QLocale(QLocale::English).toString(size).rightJustified(12);
    line += QStringLiteral("growth").rightJustified(20);
    std::printf("\n%s\n", qPrintable(line));
}

// Runs `work` at each size, smallest first, until one sample takes longer than the skip limit. Only the
// sizes that VELMARA_BENCH_SIZES lists (comma-separated) when it is set, for a profiler.
std::map<int, double> measureSizes(const std::vector<int>& sizes, const std::function<std::vector<double>(int)>& work)
{
    const QStringList only = qEnvironmentVariable("VELMARA_BENCH_SIZES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::map<int, double> result;
    for (int size : sizes) {
        if (!only.isEmpty() && !only.contains(QString::number(size)))
            continue;
        const std::vector<double> samples = work(size);
        result[size] = median(samples);
        std::fprintf(stderr, "  %d songs: %s\n", size, qPrintable(figure(result[size])));
        if (*std::max_element(samples.begin(), samples.end()) > skipAfterSeconds() * 1000)
            break;
    }
    return result;
}

bool wanted(const QStringList& works, const char* name)
{
    return works.isEmpty() || works.contains(QLatin1String(name));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray home = qgetenv("HOME");
    QApplication application(argc, argv);
    MidiSystem::installBackend(std::make_unique<InProcessBackend>());
    registerLibraryRecordClasses();
    const QStringList works = application.arguments().mid(1);

    std::vector<Row> editing;
    if (wanted(works, "delete-all")) {
        std::fprintf(stderr, "Delete All Songs\n");
        editing.push_back({QStringLiteral("Delete All Songs"), measureSizes(kEditingSizes, deleteAllSongs),
            QStringLiteral("< 1 s at 12,000, growth <= linear"), 12000, 1000});
    }
    if (wanted(works, "undo-delete-all")) {
        std::fprintf(stderr, "Undo and Redo of Delete All Songs\n");
        std::map<int, UndoDeleteAllSamples> bySize;
        const auto undo = measureSizes(kEditingSizes, [&](int songs) {
            bySize[songs] = undoDeleteAllSongs(songs);
            return bySize[songs].undo;
        });
        std::map<int, double> redo;
        for (const auto& [size, ms] : undo)
            redo[size] = median(bySize[size].redo);
        editing.push_back({QStringLiteral("Undo of Delete All Songs"), undo, QStringLiteral("-"), std::nullopt, 0});
        editing.push_back({QStringLiteral("  its Redo"), redo, QStringLiteral("-"), std::nullopt, 0});
    }
    if (wanted(works, "delete-one")) {
        std::fprintf(stderr, "delete one library song\n");
        std::map<int, DeleteOneSamples> bySize;
        const auto whole = measureSizes(kEditingSizes, [&](int songs) {
            bySize[songs] = deleteOneSong(songs);
            return bySize[songs].whole;
        });
        std::map<int, double> withoutSave;
        for (const auto& [size, ms] : whole)
            withoutSave[size] = median(bySize[size].withoutSave);
        editing.push_back({QStringLiteral("delete one song, with save"), whole, QStringLiteral("-"), std::nullopt, 0});
        editing.push_back({QStringLiteral("  without the save"), withoutSave,
            QStringLiteral("< 5 ms at 12,000, growth <= linear"), 12000, 5});
    }
    if (wanted(works, "title-edit")) {
        std::fprintf(stderr, "one title edit\n");
        editing.push_back({QStringLiteral("one title edit"), measureSizes(kEditingSizes, editOneTitle),
            QStringLiteral("< 1 ms at 12,000, growth <= linear"), 12000, 1});
    }
    if (wanted(works, "drop")) {
        std::fprintf(stderr, "a drop of 100 packages on the library\n");
        editing.push_back({QStringLiteral("drop of 100 packages"), measureSizes(kEditingSizes, dropPackages),
            QStringLiteral("progress past 0.5 s"), std::nullopt, 0});
    }
    std::vector<Row> search;
    if (wanted(works, "search")) {
        std::fprintf(stderr, "one search key\n");
        std::map<int, SearchKeySamples> bySize;
        const auto withRepaint = measureSizes(kSearchSizes, [&](int songs) {
            bySize[songs] = typeSearchKeys(songs);
            return bySize[songs].withRepaint;
        });
        std::map<int, double> own;
        for (const auto& [size, ms] : withRepaint)
            own[size] = median(bySize[size].own);
        search.push_back({QStringLiteral("one search key, own work"), own, QStringLiteral("< 5 ms at 10,000"), 10000, 5});
        search.push_back({QString(), own, QStringLiteral("< 40 ms at 100,000"), 100000, 40});
        search.push_back({QStringLiteral("  with the table's repaint"), withRepaint,
            QStringLiteral("< 5 ms at 10,000"), 10000, 5});
        search.push_back({QString(), withRepaint, QStringLiteral("< 40 ms at 100,000"), 100000, 40});
    }
    if (!editing.empty()) {
        printHeader(kEditingSizes);
        for (const Row& row : editing)
            printRow(row, kEditingSizes);
    }
    if (!search.empty()) {
        printHeader(kSearchSizes);
        for (const Row& row : search)
            printRow(row, kSearchSizes);
    }
    qputenv("HOME", home);
    return 0;
}

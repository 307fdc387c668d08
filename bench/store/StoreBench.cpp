// The library store at full size: 10,000 songs with 3 MIDI messages each and 100 setlists of 20 entries
// (and a tenth of that, to see how the figures grow): opening the store, saving it, fetching all songs
// sorted by midiIn, and building the library list. And what a save after one change adds to the
// process's peak memory at 1,200, 12,000 and 100,000 songs, beside the size of the file it writes.
#include "bench/support/BenchmarkMain.h"
#include "bench/support/SavedLibrary.h"
#include "library/LibraryList.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

namespace {

FetchRequest allSongsByMidiIn()
{
    FetchRequest request;
    request.entityName = QStringLiteral("Song");
    request.sortDescriptors = LibraryList::allSongsSortDescriptor();
    return request;
}

void BM_OpenStore(benchmark::State& state)
{
    SavedLibrary::of(int(state.range(0)));
    for (auto _ : state) {
        StoreStack stack;
        benchmark::DoNotOptimize(stack.managedObjectContext());
    }
}

void BM_SaveStore(benchmark::State& state)
{
    SavedLibrary::of(int(state.range(0)));
    StoreStack stack;
    ManagedObjectContext* context = stack.managedObjectContext();
    Song* song = LibraryList::songsOf(context->executeFetchRequest(allSongsByMidiIn())).first();
    long long number = 0;
    for (auto _ : state) {
        song->setMidiIn(++number);
        if (!context->save())
            state.SkipWithError("save failed");
    }
}

void BM_FetchSongsSortedByMidiIn(benchmark::State& state)
{
    SavedLibrary::of(int(state.range(0)));
    StoreStack stack;
    ManagedObjectContext* context = stack.managedObjectContext();
    for (auto _ : state)
        benchmark::DoNotOptimize(context->executeFetchRequest(allSongsByMidiIn()));
}

// returnFilteredArray: the songs list controller's arranged songs, one per path.
void BM_ReturnFilteredArray(benchmark::State& state)
{
    SavedLibrary::of(int(state.range(0)));
    StoreStack stack;
    const QList<ManagedObject*> arranged = stack.managedObjectContext()->executeFetchRequest(allSongsByMidiIn());
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryList::removeDuplicatesInArray(LibraryList::songsOf(arranged)));
}

// The resident set of this process and its peak (VmRSS, VmHWM), in bytes.
std::pair<qint64, qint64> residentAndPeak()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    const QString text = QString::fromLatin1(status.readAll());
    auto kilobytes = [&](const char* field) {
        return QRegularExpression(QStringLiteral("%1:\\s+(\\d+) kB").arg(QLatin1String(field))).match(text).captured(1).toLongLong() * 1024;
    };
    return {kilobytes("VmRSS"), kilobytes("VmHWM")};
}

// Memory that has been freed goes back to the system and the peak starts again from what is in use,
// so that what a save allocates shows as growth of the peak.
qint64 restartPeak()
{
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        return -1;
    clearRefs.close();
    return residentAndPeak().first;
}

// One changed song, then a save: the time, and the most that one save raised the peak above what was
// in use before it, beside the file's size. Aim: less than the file.
void BM_SaveAfterOneChangePeakMemory(benchmark::State& state)
{
    SavedLibrary::of(int(state.range(0)));
    StoreStack stack;
    ManagedObjectContext* context = stack.managedObjectContext();
    Song* song = LibraryList::songsOf(context->executeFetchRequest(allSongsByMidiIn())).first();
    long long number = 0;
    qint64 largestAdded = 0;
    for (auto _ : state) {
        song->setMidiIn(++number);
        state.PauseTiming();
        const qint64 before = restartPeak();
        state.ResumeTiming();
        if (!context->save())
            state.SkipWithError("save failed");
        state.PauseTiming();
        if (before < 0)
            state.SkipWithError("the peak memory cannot be measured here (/proc/self/clear_refs)");
        largestAdded = std::max(largestAdded, residentAndPeak().second - before);
        state.ResumeTiming();
    }
    const qint64 fileSize = QFileInfo(stack.storeFilePath()).size();
    state.counters["peak_added_MB"] = double(largestAdded) / 1e6;
    state.counters["file_MB"] = double(fileSize) / 1e6;
    state.SetLabel(QStringLiteral("peak +%1 MB beside a %2 MB file (aim: less than the file): %3")
                       .arg(double(largestAdded) / 1e6, 0, 'f', 1)
                       .arg(double(fileSize) / 1e6, 0, 'f', 1)
                       .arg(largestAdded < fileSize ? QStringLiteral("met") : QStringLiteral("NOT met"))
                       .toStdString());
}

} // namespace

BENCHMARK(BM_SaveAfterOneChangePeakMemory)->Arg(1200)->Arg(12000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenStore)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStore)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchSongsSortedByMidiIn)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReturnFilteredArray)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QByteArray home = qgetenv("HOME");
    const int status = runBenchmarks(argc, argv);
    qputenv("HOME", home);
    return status;
}

// The two halves of open and save: the store file's form alone.
namespace {
void BM_Serialize(benchmark::State& state)
{
    SavedLibrary::of(int(state.range(0)));
    StoreStack stack;
    stack.managedObjectContext();
    const PersistentStoreCoordinator* coordinator = stack.persistentStoreCoordinator();
    StoreContents contents;
    PersistentStoreCoordinator::readStoreFile(stack.storeFilePath(), coordinator->managedObjectModel(), &contents, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(PersistentStoreCoordinator::serialize(contents, coordinator->managedObjectModel()));
}
void BM_ReadFile(benchmark::State& state)
{
    SavedLibrary::of(int(state.range(0)));
    StoreStack stack;
    stack.managedObjectContext();
    const PersistentStoreCoordinator* coordinator = stack.persistentStoreCoordinator();
    for (auto _ : state) {
        StoreContents contents;
        PersistentStoreCoordinator::readStoreFile(stack.storeFilePath(), coordinator->managedObjectModel(), &contents, nullptr);
    }
}
}
BENCHMARK(BM_Serialize)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile)->Arg(10000)->Unit(benchmark::kMillisecond);

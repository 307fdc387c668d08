// The application on a JACK server: from a program change 127 at "Velmara Virtual Input" to the running
// order's new selection on the main thread; and start-up to the first shown main window, with an empty
// library and with 10,000 songs, beside a bare Qt window started the same way, and the store's own open
// time with 10,000 songs.
#include "bench/barewindow/FirstExposeReporter.h"
#include "bench/latency/EventPump.h"
#include "bench/latency/JackProbes.h"
#include "bench/latency/PrivateJackServer.h"

#include "app/MainInterface.h"
#include "editors/SetlistTableView.h"
#include "editors/TopListOfSetlistsTableView.h"
#include "library/LibraryRecords.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/foundation/NotificationCenter.h"
#include "midi/MainMidi.h"
#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <random>

namespace {

using namespace jackprobes;

constexpr const char* kVirtualInput = "Velmara Midi:Velmara Virtual Input";
constexpr const char* kStartupChildArgument = "--startup-child";
constexpr int kStartupPeriod = 256;

int settingFromEnvironment(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

// The store of the home folder that HOME names: `librarySongs` songs in the library and a setlist
// "Show" holding its own entries for the first `setlistSongs` of them. The paths are not "logicx"
// projects, so a command moves the selection and opens nothing.
void seedStore(int librarySongs, int setlistSongs)
{
    registerLibraryRecordClasses();
    StoreStack stack;
    ManagedObjectContext* context = stack.managedObjectContext();
    if (!context)
        return;
    auto* setlist = dynamic_cast<Setlist*>(context->insertNewObject(QStringLiteral("Setlist")));
    setlist->setName(QStringLiteral("Show"));
    const QString folder = QDir::homePath() + QStringLiteral("/Songs/");
    auto makeSong = [&](int i) {
        auto* song = dynamic_cast<Song*>(context->insertNewObject(QStringLiteral("Song")));
        song->setTitle(QStringLiteral("Song %1").arg(i));
        song->setPath(folder + QStringLiteral("Song %1.song").arg(i));
        song->setMidiIn(i % 128);
        return song;
    };
    for (int i = 0; i < librarySongs; ++i)
        makeSong(i);
    for (int i = 0; i < setlistSongs; ++i)
        setlist->addSongObject(makeSong(i));
    context->save(nullptr);
}

class HomeFolder {
public:
    HomeFolder()
        : previous_(qgetenv("HOME"))
    {
        qputenv("HOME", folder_.path().toLocal8Bit());
    }
    ~HomeFolder() { qputenv("HOME", previous_); }
    QString path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    QByteArray previous_;
};

// ---- program change 127 to the new selection

void BM_NextSongToSelection(benchmark::State& state)
{
    constexpr int setlistSongs = 300;
    PrivateJackServer server(int(state.range(0)));
    if (!server.isRunning()) {
        state.SkipWithError("no JACK server");
        return;
    }
    HomeFolder home;
    seedStore(setlistSongs, setlistSongs);
    MidiSystem::installBackend(std::make_unique<JackBackend>(MainMidi::clientName));
    ScriptedModalResponder responder;
    std::vector<double> micros;
    int wrongRows = 0;
    int lost = 0;
    jack_nframes_t period = 0;
    double sampleRate = 0;
    {
        MainInterface interface;
        interface.launch();
        SetlistTableView* runningOrder = interface.setlistTableView();
        interface.setlistsTable()->selectRowIndexes({0}, false);
        pumpEventsUntil([&] { return interface.currentSetlistArrayController()->arrangedObjects().size() == setlistSongs; });
        runningOrder->selectRowIndexes({0}, false);

        SenderClient sender("bench-sender", "bench next song");
        if (!sender.isOpen() || !pumpEventsUntil([&] { return jack_port_by_name(sender.client(), kVirtualInput); })
            || !connectPorts(sender.client(), sender.portName(), kVirtualInput)) {
            state.SkipWithError("could not connect to the virtual input");
            return;
        }
        period = sender.period();
        sampleRate = jack_get_sample_rate(sender.client());

        std::atomic<int> commands {0};
        std::atomic<jack_time_t> selectedAt {0};
        std::atomic<long> selectedRow {-1};
        const ObserverToken observer = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("ProgChangeNumber"), [&](const Notification&) {
                // Posted on the main thread right after the running order's selection moved.
                selectedAt.store(jack_get_time());
                selectedRow.store(runningOrder->selectedRow());
                ++commands;
            });

        const int samples = settingFromEnvironment("VELMARA_BENCH_SAMPLES", 1000) / 4;
        std::mt19937 random(777);
        for (auto _ : state) {
            for (int i = 0; i < samples; ++i) {
                if (runningOrder->selectedRow() >= setlistSongs - 1)
                    runningOrder->selectRowIndexes({0}, false);
                const long row = runningOrder->selectedRow();
                const int before = commands.load();
                sender.queue({0xC0, 127, 0}, 2, random() % period);
                if (!pumpEventsUntil([&] { return commands.load() > before; }, 2000) || !sender.wasSent()) {
                    ++lost;
                    continue;
                }
                micros.push_back(double(selectedAt.load()) - double(sender.sentMicros()));
                wrongRows += selectedRow.load() != row + 1;
                pumpEventsFor(2 + int(random() % 8));
            }
        }
        NotificationCenter::defaultCenter().removeObserver(observer);
    }
    MidiSystem::installBackend(std::make_unique<JackBackend>(MainMidi::clientName));
    state.counters["period_us"] = period / sampleRate * 1e6;
    state.counters["samples"] = double(micros.size());
    state.counters["lost"] = lost;
    state.counters["wrong_rows"] = wrongRows;
    state.counters["median_us"] = quantile(micros, 0.5);
    state.counters["p99_us"] = quantile(micros, 0.99);
    state.counters["max_us"] = quantile(micros, 1.0);
}

// ---- start-up

// Launches `program` with `arguments` in the environment as it stands and returns the time from the
// launch to the first shown window it reports, in milliseconds; none when it reported nothing.
std::optional<double> timeToFirstShownWindow(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const auto launched = std::chrono::steady_clock::now().time_since_epoch();
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    const QByteArray output = process.readAllStandardOutput();
    const qsizetype at = output.lastIndexOf("shown ");
    if (at < 0)
        return std::nullopt;
    const long long shown = output.mid(at + 6).trimmed().toLongLong();
    return (double(shown) - double(std::chrono::nanoseconds(launched).count())) / 1e6;
}

void reportLaunches(benchmark::State& state, const std::vector<double>& ms, int failed)
{
    state.counters["launches"] = double(ms.size());
    state.counters["failed"] = failed;
    state.counters["median_ms"] = quantile(ms, 0.5);
    state.counters["p90_ms"] = quantile(ms, 0.9);
    state.counters["min_ms"] = quantile(ms, 0.0);
}

void measureLaunches(benchmark::State& state, const QString& program, const QStringList& arguments,
    const std::function<void()>& beforeEachLaunch = {})
{
    PrivateJackServer server(kStartupPeriod);
    const int launches = settingFromEnvironment("VELMARA_BENCH_LAUNCHES", 10);
    std::vector<double> ms;
    int failed = 0;
    for (auto _ : state) {
        for (int i = 0; i < launches; ++i) {
            if (beforeEachLaunch)
                beforeEachLaunch();
            if (const std::optional<double> time = timeToFirstShownWindow(program, arguments))
                ms.push_back(*time);
            else
                ++failed;
        }
    }
    reportLaunches(state, ms, failed);
}

QString siblingProgram(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

void BM_StartupBareWindow(benchmark::State& state)
{
    HomeFolder home;
    measureLaunches(state, siblingProgram(QStringLiteral("bench_barewindow")), {});
}

void BM_StartupEmptyLibrary(benchmark::State& state)
{
    // A new home for every launch: a first start with nothing stored.
    std::unique_ptr<HomeFolder> home;
    measureLaunches(state, QCoreApplication::applicationFilePath(), {QString::fromLatin1(kStartupChildArgument)},
        [&] {
            home.reset();
            home = std::make_unique<HomeFolder>();
        });
}

void BM_Startup10000Songs(benchmark::State& state)
{
    HomeFolder home;
    seedStore(10000, 0);
    measureLaunches(state, QCoreApplication::applicationFilePath(), {QString::fromLatin1(kStartupChildArgument)});
}

// The store stack alone opening the 10,000-song store and fetching its songs.
void BM_StoreOpen10000Songs(benchmark::State& state)
{
    HomeFolder home;
    seedStore(10000, 0);
    std::vector<double> ms;
    qsizetype songs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        StoreStack stack;
        ManagedObjectContext* context = stack.managedObjectContext();
        FetchRequest request;
        request.entityName = QStringLiteral("Song");
        songs = context ? context->executeFetchRequest(request, nullptr).size() : 0;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["songs"] = double(songs);
    state.counters["median_ms"] = quantile(ms, 0.5);
    state.counters["p90_ms"] = quantile(ms, 0.9);
}

BENCHMARK(BM_NextSongToSelection)->Arg(256)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StartupBareWindow)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StartupEmptyLibrary)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Startup10000Songs)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StoreOpen10000Songs)->Iterations(10)->Unit(benchmark::kMillisecond);

// The application started as its program entry starts it, reporting its first shown main window.
int runStartupChild(int argc, char** argv)
{
    MidiSystem::installBackend(std::make_unique<JackBackend>(MainMidi::clientName));
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    FirstExposeReporter reporter;
    MainInterface interface;
    reporter.watch(interface.mainWindow());
    interface.launch();
    return application.exec();
}

void ignoreJackMessage(const char*)
{
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && qstrcmp(argv[1], kStartupChildArgument) == 0)
        return runStartupChild(argc, argv);
    // libjack reports every refused connection while a private server starts.
    jack_set_error_function(ignoreJackMessage);
    jack_set_info_function(ignoreJackMessage);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

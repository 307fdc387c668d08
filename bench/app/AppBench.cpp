// The application on a JACK server: from a program change 127 at "Velmara Virtual Input" to the running
// order's new selection on the main thread; and start-up to the first shown main window, with an empty
// library and with 10,000 songs, beside the same window with the MIDI system in the process (no JACK
// client) started the same way, and the store's own open time with 10,000 songs.
#include "bench/support/BenchJackServer.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/EventPump.h"
#include "bench/support/FirstExposeReporter.h"
#include "bench/support/Quantile.h"

#include "app/CommandNotifications.h"
#include "app/FirstExposure.h"
#include "app/MainInterface.h"
#include "editors/SetlistTableView.h"
#include "editors/TopListOfSetlistsTableView.h"
#include "library/LibraryRecords.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/foundation/NotificationCenter.h"
#include "midi/MainMidi.h"
#include "platform/midisystem/InProcessBackend.h"
#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "platform/ui/Window.h"
#include "tests/support/JackTestClient.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <random>

namespace {

using testsupport::JackTestClient;

// As first argument, makes a new process of this same executable run as the application instead of
// as the benchmarks.
constexpr const char* kStartupChildArgument = "--startup-child";
// The same window with the MIDI system in the process: it opens no JACK client.
constexpr const char* kStartupWithoutJackArgument = "--startup-child-without-jack";
// The application until its virtual input is in the JACK graph, after the window.
constexpr const char* kStartupUntilMidiArgument = "--startup-child-until-midi";
// Printed beside the measured ratio for comparison; exceeding it does not fail the run.
constexpr double kStartupAim = 1.15;
constexpr int kStartupPeriod = 256;

// An unset, non-numeric, zero or negative setting gives the fallback.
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
    // Done before the first insertNewObject(), whose results are cast to the library's classes and
    // used without a check.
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
        // Keeps the number within MIDI's 0 to 127: song 128 gets 0 again and song 299 gets 43.
        song->setMidiIn(i % 128);
        return song;
    };
    for (int i = 0; i < librarySongs; ++i)
        makeSong(i);
    // Entries are new Song objects, not the library's own: 300 and 300 store 600 songs, while
    // 10000 and 0 leave the setlist empty.
    for (int i = 0; i < setlistSongs; ++i)
        setlist->addSongObject(makeSong(i));
    context->save(nullptr);
}

// Redirects HOME to a fresh temporary folder for as long as it lives. QDir::homePath() follows the
// variable and child processes inherit it. Lifetimes must not overlap out of order, because the
// destructor puts back whatever value it found on construction.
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
    BenchJackServer server(int(state.range(0)));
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
        // Row 0 of the running order can be selected only once the setlist's songs have arrived in
        // the array controller.
        pumpEventsUntil([&] { return interface.currentSetlistArrayController()->arrangedObjects().size() == setlistSongs; });
        runningOrder->selectRowIndexes({0}, false);

        JackTestClient sender(server.name(), QStringLiteral("bench-sender"));
        const JackTestClient::PortId nextSong = sender.addOutput(QStringLiteral("bench next song"));
        const QString virtualInput = MainMidi::clientName + QLatin1Char(':') + MainMidi::virtualInputName;
        // The order matters: the own port first, then the wait for the application's port, then
        // the connection between them.
        if (nextSong < 0 || !pumpEventsUntil([&] { return sender.portExists(virtualInput); })
            || !sender.connect(sender.fullName(nextSong), virtualInput)) {
            state.SkipWithError("could not connect to the virtual input");
            return;
        }
        period = sender.bufferSize();
        sampleRate = sender.sampleRate();

        std::atomic<int> commands {0};
        std::atomic<jack_time_t> selectedAt {0};
        std::atomic<long> selectedRow {-1};
        const ObserverToken observer = NotificationCenter::defaultCenter().addObserver(
            ProgChangeNumberNotification, [&](const Notification&) {
                // Posted on the main thread right after the running order's selection moved.
                selectedAt.store(jack_get_time());
                selectedRow.store(runningOrder->selectedRow());
                // Raised last, so that a wait which sees the new count also finds the time and row
                // of that command stored.
                ++commands;
            });

        // Integer division: the default of 1000 gives 250 sends, and a setting below 4 gives none.
        const int samples = settingFromEnvironment("VELMARA_BENCH_SAMPLES", 1000) / 4;
        // The fixed seed repeats the same offsets and pauses in each run, which keeps runs
        // comparable.
        std::mt19937 random(777);
        for (auto _ : state) {
            for (int i = 0; i < samples; ++i) {
                // The last row, 299, has no next song, so the selection returns to the top before
                // the command is sent.
                if (runningOrder->selectedRow() >= setlistSongs - 1)
                    runningOrder->selectRowIndexes({0}, false);
                const long row = runningOrder->selectedRow();
                // Read before sending, since the wait below looks for a count above this one.
                const int before = commands.load();
                // The last argument varies from 0 to period - 1, so the sends do not all share one
                // position in the cycle.
                sender.send(nextSong, {{0xC0, 127}}, random() % period);
                if (!pumpEventsUntil([&] { return commands.load() > before; }, 2000) || !sender.allSent()) {
                    // A command that is not seen within two seconds, or an event not fully sent,
                    // counts as lost and adds no time to the quantiles.
                    ++lost;
                    continue;
                }
                // Both times come from JACK's microsecond clock. They are converted before
                // subtracting because jack_time_t is unsigned and a negative difference would
                // wrap.
                micros.push_back(double(selectedAt.load()) - double(sender.lastDeparture(nextSong)->micros));
                // Adds 1 unless the selection moved by exactly one row, for example from 4 to 5.
                wrongRows += selectedRow.load() != row + 1;
                // A pause of 2 to 9 ms keeps the sends from falling into step with the server's
                // cycles.
                pumpEventsFor(2 + int(random() % 8));
            }
        }
        // The observer refers to local variables of this block, so it has to go before they do.
        NotificationCenter::defaultCenter().removeObserver(observer);
    }
    // Replaces the backend used for the run after the interface has gone and before the server
    // stops at the end of the function.
    MidiSystem::installBackend(std::make_unique<JackBackend>(MainMidi::clientName));
    // Frames over frames per second, in microseconds: 256 frames at 48000 Hz are about 5333.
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
// launch to the report `what` ("shown": the first shown window), in milliseconds; none when it reported
// nothing.
std::optional<double> timeToFirstShownWindow(const QString& program, const QStringList& arguments,
    const QByteArray& what = "shown")
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Taken before start(), so creating the process is part of the result. The child's report is
    // subtracted as nanoseconds of the same clock, which works across processes because
    // steady_clock on Linux is the machine's monotonic clock.
    const auto launched = std::chrono::steady_clock::now().time_since_epoch();
    process.start(program, arguments);
    // The child is expected to exit by itself after its report. A program that cannot be started
    // ends up here too, and so counts as no result.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    const QByteArray output = process.readAllStandardOutput();
    // The last report wins if there are several. In "shown 5000000" the number begins at 5 + 1 =
    // 6; with a launch at 2000000 the result is 3 ms.
    const qsizetype at = output.lastIndexOf(what + ' ');
    if (at < 0)
        return std::nullopt;
    const long long shown = output.mid(at + what.size() + 1).split('\n').value(0).trimmed().toLongLong();
    return (double(shown) - double(std::chrono::nanoseconds(launched).count())) / 1e6;
}

void reportLaunches(benchmark::State& state, const std::vector<double>& ms, int failed)
{
    state.counters["launches"] = double(ms.size());
    state.counters["failed"] = failed;
    state.counters["median_ms"] = quantile(ms, 0.5);
    state.counters["p90_ms"] = quantile(ms, 0.9);
    // The 0.0 quantile is the fastest launch.
    state.counters["min_ms"] = quantile(ms, 0.0);
}

void measureLaunches(benchmark::State& state, const QString& program, const QStringList& arguments,
    const std::function<void()>& beforeEachLaunch = {})
{
    // One server serves all launches and is up before the first, so its own start is not in the
    // times.
    BenchJackServer server(kStartupPeriod);
    const int launches = settingFromEnvironment("VELMARA_BENCH_LAUNCHES", 10);
    std::vector<double> ms;
    int failed = 0;
    for (auto _ : state) {
        for (int i = 0; i < launches; ++i) {
            // Runs outside the timed span, so preparing a home folder does not count as start-up.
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

// The baseline. A server runs here as well, although the child does not use it, so that the
// machine carries the same background load.
void BM_StartupWithoutJack(benchmark::State& state)
{
    std::unique_ptr<HomeFolder> home;
    measureLaunches(state, QCoreApplication::applicationFilePath(), {QString::fromLatin1(kStartupWithoutJackArgument)},
        [&] {
            // The old folder must go first. A plain assignment would build the new one and then
            // destroy the old, whose destructor would set HOME back to the value from before both.
            home.reset();
            home = std::make_unique<HomeFolder>();
        });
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

// From launch to the application's virtual input in the JACK graph, the client opened after the window.
void BM_StartupUntilMidi(benchmark::State& state)
{
    BenchJackServer server(kStartupPeriod);
    const int launches = settingFromEnvironment("VELMARA_BENCH_LAUNCHES", 10);
    std::vector<double> shown, midi;
    int failed = 0;
    for (auto _ : state) {
        for (int i = 0; i < launches; ++i) {
            // Declared before the child, so the folder outlives the process object that uses it.
            HomeFolder home;
            QProcess child;
            const auto launched = std::chrono::steady_clock::now().time_since_epoch();
            child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kStartupUntilMidiArgument)});
            if (!child.waitForFinished(30000)) {
                child.kill();
                child.waitForFinished();
                ++failed;
                continue;
            }
            const QByteArray output = child.readAllStandardOutput();
            // Milliseconds from the launch to the named report, or -1 when the output lacks it.
            const auto since = [&](const QByteArray& what) {
                const qsizetype at = output.lastIndexOf(what + ' ');
                return at < 0 ? -1.0
                              : (output.mid(at + what.size() + 1).split('\n').value(0).trimmed().toDouble()
                                  - double(std::chrono::nanoseconds(launched).count())) / 1e6;
            };
            // Both reports must be there; otherwise the launch is dropped from both lists, so that
            // the two medians describe the same launches.
            if (since("shown") < 0 || since("midi") < 0) {
                ++failed;
                continue;
            }
            shown.push_back(since("shown"));
            midi.push_back(since("midi"));
        }
    }
    state.counters["failed"] = failed;
    state.counters["shown_median_ms"] = quantile(shown, 0.5);
    state.counters["midi_median_ms"] = quantile(midi, 0.5);
    std::printf("window shown after %.1f ms, virtual input in the JACK graph after %.1f ms (medians)\n",
        quantile(shown, 0.5), quantile(midi, 0.5));
}

// The empty start beside the same window without JACK, launched in turn, the ratio taken pair by pair so
// that a drift of the machine's speed moves both.
void BM_StartupEmptyLibraryBesideTheSameWindowWithoutJack(benchmark::State& state)
{
    BenchJackServer server(kStartupPeriod);
    const int pairs = settingFromEnvironment("VELMARA_BENCH_LAUNCHES", 10);
    std::vector<double> withJack, withoutJack, ratios;
    int failed = 0;
    const QString program = QCoreApplication::applicationFilePath();
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            std::optional<double> times[2];
            // Side 0 is with JACK and side 1 without. The home folder lives for one side, so
            // neither start finds what the other stored.
            for (int side = 0; side < 2; ++side) {
                HomeFolder home;
                times[side] = timeToFirstShownWindow(
                    program, {QString::fromLatin1(side == 0 ? kStartupChildArgument : kStartupWithoutJackArgument)});
            }
            // If one side fails, the other's time is dropped too, because a ratio needs both.
            if (!times[0] || !times[1]) {
                ++failed;
                continue;
            }
            withJack.push_back(*times[0]);
            withoutJack.push_back(*times[1]);
            // For example 460 ms over 400 ms gives 1.15, just at the aim. The median is later
            // taken of these ratios, not of the two times separately.
            ratios.push_back(*times[0] / *times[1]);
        }
    }
    state.counters["pairs"] = double(ratios.size());
    state.counters["failed"] = failed;
    state.counters["with_jack_median_ms"] = quantile(withJack, 0.5);
    state.counters["without_jack_median_ms"] = quantile(withoutJack, 0.5);
    state.counters["ratio_median"] = quantile(ratios, 0.5);
    state.counters["ratio_p90"] = quantile(ratios, 0.9);
    std::printf("empty start / the same window without JACK: median %.3f x (aim: within %.2f x)\n",
        quantile(ratios, 0.5), kStartupAim);
}

void BM_Startup10000Songs(benchmark::State& state)
{
    // One home, seeded once, serves all launches: the store must already exist when the child
    // starts, so there is no step before each launch.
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
        // Covers building the stack, opening the store and fetching. The time is taken before the
        // stack is destroyed at the end of the iteration, so closing is left out.
        const auto start = std::chrono::steady_clock::now();
        StoreStack stack;
        ManagedObjectContext* context = stack.managedObjectContext();
        FetchRequest request;
        request.entityName = QStringLiteral("Song");
        // An unopened store shows up as a count of 0 in the "songs" counter, although its time is
        // still recorded.
        songs = context ? context->executeFetchRequest(request, nullptr).size() : 0;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["songs"] = double(songs);
    state.counters["median_ms"] = quantile(ms, 0.5);
    state.counters["p90_ms"] = quantile(ms, 0.9);
}

// A single iteration, because the function loops over its own samples; the counters hold the
// results, while the framework's time is that of the whole loop. The 256 reaches the server
// through state.range(0).
BENCHMARK(BM_NextSongToSelection)->Arg(256)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StartupWithoutJack)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StartupEmptyLibrary)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StartupEmptyLibraryBesideTheSameWindowWithoutJack)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StartupUntilMidi)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Startup10000Songs)->Iterations(1)->Unit(benchmark::kSecond);
// Here each iteration is one sample, so ten of them feed the quantiles.
BENCHMARK(BM_StoreOpen10000Songs)->Iterations(10)->Unit(benchmark::kMillisecond);

// The application started as its program entry starts it, reporting its first shown main window; or
// the same with the MIDI system in the process.
int runStartupChild(int argc, char** argv, bool withJack, bool untilMidi = false)
{
    JackBackend* jack = nullptr;
    if (withJack) {
        // With whenAsked the client is not opened at start-up but by openNow() below, once the
        // window has been shown.
        auto backend = std::make_unique<JackBackend>(MainMidi::clientName, JackBackend::Opening::whenAsked);
        // Kept before the move hands the backend to MidiSystem; the callback below needs the
        // concrete type.
        jack = backend.get();
        MidiSystem::installBackend(std::move(backend));
    } else {
        MidiSystem::installBackend(std::make_unique<InProcessBackend>());
    }
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    // When the MIDI report is wanted too, the window's report must not be the end of the process,
    // as the parent reads both lines after the child has exited.
    FirstExposeReporter reporter(!untilMidi);
    MainInterface interface;
    // Set up before launch() shows the window, so that the first exposure is not missed.
    reporter.watch(interface.mainWindow());
    QTimer midiWatch;
    if (untilMidi) {
        // Polls once a millisecond, which also limits how finely the "midi" time is resolved. An
        // id lookup of 0 means the input is not there yet.
        QObject::connect(&midiWatch, &QTimer::timeout, [] {
            if (MidiSystem::findByUniqueID(MainMidi::virtualInputUniqueID) != 0)
                FirstExposeReporter::report("midi", true);
        });
        midiWatch.start(1);
    }
    // Registered before launch() for the same reason as the reporter. Opening the client
    // afterwards keeps its cost out of the "shown" time.
    if (jack)
        FirstExposure::whenShown(interface.mainWindow(), [jack] { jack->openNow(); });
    interface.launch();
    return application.exec();
}

void ignoreJackMessage(const char*)
{
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before a QApplication exists. A platform chosen by the user is kept, and the
    // launched children inherit the setting.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The child roles are decided first, so a child neither runs benchmarks nor silences JACK's
    // messages.
    if (argc > 1 && qstrcmp(argv[1], kStartupChildArgument) == 0)
        return runStartupChild(argc, argv, true);
    if (argc > 1 && qstrcmp(argv[1], kStartupWithoutJackArgument) == 0)
        return runStartupChild(argc, argv, false);
    if (argc > 1 && qstrcmp(argv[1], kStartupUntilMidiArgument) == 0)
        return runStartupChild(argc, argv, true, true);
    // libjack reports every refused connection while a private server starts.
    jack_set_error_function(ignoreJackMessage);
    jack_set_info_function(ignoreJackMessage);
    // The start-up benchmarks need this object, since applicationFilePath() works only while an
    // application object exists.
    QApplication application(argc, argv);
    return runBenchmarks(argc, argv);
}

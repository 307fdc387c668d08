// A broken device floods the input with next-song commands, thousands in one period: how long the main
// thread takes to run them all, and the longest time in that span during which the event loop took no
// turn (what the window's user waits at worst). The application runs on the in-process MIDI system, in a
// temporary home whose store holds a running order of "logicx" packages that exist, with the
// application's own workstation script and no workstation entry.
#include "app/AppDelegate.h"
#include "app/CommandNotifications.h"
#include "app/MainInterface.h"
#include "bench/support/BenchmarkMain.h"
#include "editors/SetlistTableView.h"
#include "library/LibraryRecords.h"
#include "library/Prefs.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/midisystem/InProcessBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TemporaryHome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr int32_t kKeysUniqueID = 99;

void seedRunningOrder(const QString& home, int songs)
{
    registerLibraryRecordClasses();
    StoreStack stack;
    ManagedObjectContext* context = stack.managedObjectContext();
    auto* setlist = dynamic_cast<Setlist*>(context->insertNewObject(QStringLiteral("Setlist")));
    setlist->setName(QStringLiteral("Show"));
    for (int i = 0; i < songs; ++i) {
        const QString path = home + QStringLiteral("/Songs/song-%1.logicx").arg(i);
        QDir().mkpath(path);
        for (bool entry : {false, true}) {
            auto* song = dynamic_cast<Song*>(context->insertNewObject(QStringLiteral("Song")));
            song->setTitle(QStringLiteral("Song %1").arg(i));
            song->setPath(path);
            song->setMidiIn(i + 1);
            if (entry)
                setlist->addSongObject(song);
        }
    }
    context->save(nullptr);
}

void BM_NextSongFlood(benchmark::State& state)
{
    const int commands = int(state.range(0));
    testsupport::TemporaryHome home;
    auto backend = std::make_unique<InProcessBackend>();
    InProcessBackend* devices = backend.get();
    MidiSystem::installBackend(std::move(backend));
    const auto keys = devices->addSource({QStringLiteral("Keys"), {}, {}, kKeysUniqueID});
    seedRunningOrder(home.path(), commands + 1);
    ScriptedModalResponder responder;
    MainInterface interface;
    interface.launch();
    interface.prefs().setPrefsSelectedMidiDeviceUniqueID(kKeysUniqueID);
    interface.appDelegate().midiDevicePopUpAction();

    std::vector<uint8_t> flood;
    for (int i = 0; i < commands; ++i)
        flood.insert(flood.end(), {uint8_t(0xC0 | (i % 16)), 126});
    double longestStallMs = 0;
    for (auto _ : state) {
        interface.setlistTableView()->selectRowIndexes({0}, false);
        std::atomic<int> ran {0};
        const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
            ProgChangeNumberNotification, [&](const Notification&) { ++ran; });
        QElapsedTimer sinceLastTurn;
        QTimer turns;
        QObject::connect(&turns, &QTimer::timeout, [&] {
            longestStallMs = std::max(longestStallMs, sinceLastTurn.nsecsElapsed() / 1e6);
            sinceLastTurn.restart();
        });
        turns.start(1);
        sinceLastTurn.start();
        QElapsedTimer clock;
        clock.start();
        devices->sendFromSource(keys, MidiPacketList::single(flood));
        testsupport::runEventLoopUntil([&] { return ran.load() >= commands; }, 600000);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        NotificationCenter::defaultCenter().removeObserver(token);
        turns.stop();
        testsupport::runEventLoopUntilIdle(60000);
    }
    state.counters["longest_stall_ms"] = longestStallMs;
}

} // namespace

BENCHMARK(BM_NextSongFlood)->Arg(2727)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return runBenchmarks(argc, argv);
}

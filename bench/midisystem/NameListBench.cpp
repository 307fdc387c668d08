// The engine's source and destination name lists with 10, 100 and 500 devices of another JACK client:
// a fill between two graph changes, and a fill right after one (the endpoints are listed again once).
// Aim: both grow linearly with the number of ports (the fitted complexity is O(N); the time per port
// stays about the same from 10 to 500).
#include "bench/support/BenchJackServer.h"

#include "midi/MainMidi.h"
#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiSystem.h"

#include <benchmark/benchmark.h>

#include <jack/jack.h>

#include <QString>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// `count` MIDI output and `count` MIDI input ports of a client of their own, every name unique.
class Devices {
public:
    explicit Devices(int count)
    {
        jack_status_t status;
        client_ = jack_client_open("bench-devices", JackNoStartServer, &status);
        if (!client_)
            return;
        for (int i = 0; i < count; ++i) {
            const std::string number = std::to_string(i);
            jack_port_register(client_, ("out-" + number).c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
            jack_port_register(client_, ("in-" + number).c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        }
        jack_activate(client_);
    }
    ~Devices()
    {
        if (client_)
            jack_client_close(client_);
    }
    bool isOpen() const { return client_ != nullptr; }

private:
    jack_client_t* client_ = nullptr;
};

// One server, backend and engine for the whole run (libjack serves one server a process), opened as at
// start-up; the devices made again for each count.
class Stage {
public:
    static Stage& with(int count)
    {
        static Stage stage;
        if (stage.count_ != count) {
            stage.devices_.reset();
            stage.devices_ = std::make_unique<Devices>(count);
            stage.count_ = count;
            for (int tries = 0; tries < 500 && !stage.ready(); ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return stage;
    }
    bool ready() const
    {
        return devices_ && devices_->isOpen() && MidiSystem::numberOfSources() == std::size_t(count_) + 1; // + our own
    }
    MainMidi& engine() { return *engine_; }

private:
    Stage()
        : server_(256)
    {
        MidiSystem::installBackend(std::make_unique<JackBackend>(MainMidi::clientName));
        engine_ = std::make_unique<MainMidi>();
        engine_->createMidiPort();
    }

    BenchJackServer server_;
    std::unique_ptr<MainMidi> engine_;
    std::unique_ptr<Devices> devices_;
    int count_ = -1;
};

void fillLists(benchmark::State& state, bool afterGraphChange)
{
    const int count = int(state.range(0));
    Stage& stage = Stage::with(count);
    if (!stage.ready()) {
        state.SkipWithError("no JACK server, or the devices did not come");
        return;
    }
    MainMidi& engine = stage.engine();
    for (auto _ : state) {
        if (afterGraphChange) {
            // A change of our own virtual endpoint makes the next lookup list the graph again.
            MidiSystem::setStringProperty(engine.destVirtualsrc(), MidiProperty::model, QStringLiteral("Nortig Software"));
        }
        engine.populateNameCopyArray();
        engine.populateNameCopyArrayForDestination();
        benchmark::DoNotOptimize(engine.mNameCopyArray().size());
    }
    state.SetComplexityN(count);
    // Seconds per port and fill: about the same at every count when the growth is linear.
    state.counters["per_port"] = benchmark::Counter(double(count) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_NameLists(benchmark::State& state)
{
    fillLists(state, false);
}

void BM_NameListsAfterAGraphChange(benchmark::State& state)
{
    fillLists(state, true);
}

} // namespace

BENCHMARK(BM_NameLists)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_NameListsAfterAGraphChange)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

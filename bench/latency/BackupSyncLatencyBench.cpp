// Backup sync on a JACK server: how many frames pass from a request entering the input device's port
// to the immediate answer leaving "Velmara Virtual Output", beside a minimal client that answers inside
// its process callback; and how close the delayed answers come to the backup delay.
#include "EventPump.h"
#include "JackProbes.h"
#include "PrivateJackServer.h"

#include "app/AppDelegate.h"
#include "bench/support/BenchmarkMain.h"
#include "library/Prefs.h"
#include "midi/MainMidi.h"
#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/ui/ScriptedModalResponder.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>

namespace {

using namespace jackprobes;

constexpr const char* kRequestPortName = "bench request";
constexpr const char* kVirtualOutput = "Velmara Midi:Velmara Virtual Output";
constexpr uint8_t kProgramChange = 0xC0;
constexpr int kFromMinimal = 0;
constexpr int kFromVelmara = 1;

int samplesFromEnvironment(int fallback)
{
    const int value = qEnvironmentVariableIntValue("VELMARA_BENCH_SAMPLES");
    return value > 0 ? value : fallback;
}

// The engine as the application runs it, with the sender chosen as its input device, the minimal
// client fed from the same sender, and one receiver listening to both answers.
class BackupSyncRig {
public:
    BackupSyncRig(int period, float backupDelay)
        : server_(period)
    {
        if (!server_.isRunning()) {
            error_ = "no JACK server";
            return;
        }
        MidiSystem::installBackend(std::make_unique<JackBackend>(MainMidi::clientName));
        prefs_ = std::make_unique<Prefs>();
        prefs_->setPrefsBackupDelay(backupDelay);
        delegate_ = std::make_unique<AppDelegate>();
        delegate_->setSharedPrefs(prefs_.get());
        engine_ = std::make_unique<MainMidi>();
        delegate_->setMainMidiObject(engine_.get());
        engine_->createMidiPort();

        sender_ = std::make_unique<SenderClient>("bench-sender", kRequestPortName);
        minimal_ = std::make_unique<MinimalAnsweringClient>("bench-minimal");
        receiver_ = std::make_unique<ReceiverClient>("bench-receiver", 2);
        if (!sender_->isOpen() || !minimal_->isOpen() || !receiver_->isOpen()) {
            error_ = "could not open the probe clients";
            return;
        }
        if (!connectPorts(sender_->client(), sender_->portName(), minimal_->inputName())
            || !connectPorts(sender_->client(), minimal_->outputName(), receiver_->portName(kFromMinimal))
            || !connectPorts(sender_->client(), kVirtualOutput, receiver_->portName(kFromVelmara))) {
            error_ = "could not connect the probe clients";
            return;
        }
        if (!chooseSenderAsInputDevice())
            error_ = "the engine did not connect the sender as its input device";
    }

    ~BackupSyncRig()
    {
        if (engine_)
            engine_->disconnectAllMidi();
        engine_.reset();
        delegate_.reset();
        sender_.reset();
        minimal_.reset();
        receiver_.reset();
        // Closes the engine's client before the server goes.
        MidiSystem::installBackend(std::make_unique<JackBackend>(MainMidi::clientName));
    }

    const std::string& error() const { return error_; }
    SenderClient& sender() { return *sender_; }
    const ReceiverClient& receiver() const { return *receiver_; }
    double sampleRate() const { return jack_get_sample_rate(sender_->client()); }

    // Sends one program change and pumps the main thread until it went out.
    bool sendProgramChange(uint8_t program, jack_nframes_t offset)
    {
        sender_->queue({kProgramChange, program, 0}, 2, offset);
        return pumpEventsUntil([&] { return sender_->wasSent(); }, 2000);
    }

    // Index of the first event from `port` at or after `from` carrying program `program`, or -1.
    long findAnswer(std::size_t from, int port, uint8_t program) const
    {
        for (std::size_t i = from; i < receiver_->count(); ++i) {
            const ReceivedEvent& e = receiver_->event(i);
            if (e.port == port && e.status == kProgramChange && e.data1 == program)
                return long(i);
        }
        return -1;
    }

private:
    bool chooseSenderAsInputDevice()
    {
        int32_t uniqueID = 0;
        const bool visible = pumpEventsUntil([&] {
            for (std::size_t i = 0; i < MidiSystem::numberOfSources(); ++i) {
                const MidiEndpointRef source = MidiSystem::source(i);
                if (MidiSystem::stringProperty(source, MidiProperty::name) == QLatin1String(kRequestPortName)) {
                    uniqueID = MidiSystem::integerProperty(source, MidiProperty::uniqueID).value_or(0);
                    return true;
                }
            }
            return false;
        });
        if (!visible)
            return false;
        prefs_->setPrefsSelectedMidiDeviceUniqueID(uniqueID);
        engine_->connectToMidiSourceWithUniqueID();
        jack_port_t* port = jack_port_by_name(sender_->client(), sender_->portName().c_str());
        // The minimal client and the engine's input port.
        return waitFor([&] { return jack_port_connected(port) >= 2; });
    }

    PrivateJackServer server_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<MainMidi> engine_;
    std::unique_ptr<SenderClient> sender_;
    std::unique_ptr<MinimalAnsweringClient> minimal_;
    std::unique_ptr<ReceiverClient> receiver_;
    std::string error_;
};

int32_t framesBetween(jack_nframes_t from, jack_nframes_t to)
{
    return int32_t(to - from);
}

double millisecondsBetween(jack_time_t from, jack_time_t to)
{
    return (double(to) - double(from)) / 1000.0;
}

// Deviation (ms) from `delayMs` of the answer in `answers` nearest to `immediate` + `delayMs`; none when
// no answer lies within 25 ms of it.
std::optional<double> nearestDeviation(jack_time_t immediate, const std::vector<jack_time_t>& answers, double delayMs)
{
    std::optional<double> nearest;
    for (const jack_time_t answer : answers) {
        const double deviation = millisecondsBetween(immediate, answer) - delayMs;
        if (!nearest || std::fabs(deviation) < std::fabs(*nearest))
            nearest = deviation;
    }
    if (nearest && std::fabs(*nearest) > 25)
        return std::nullopt;
    return nearest;
}

// Program 101 (stored as 102) from the input device; C0 68 on the virtual output. Arg: JACK period.
void BM_BackupSyncLatency(benchmark::State& state)
{
    const int period = int(state.range(0));
    BackupSyncRig rig(period, 1.0f);
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    const int samples = samplesFromEnvironment(1000);
    const jack_nframes_t actualPeriod = rig.sender().period();
    std::mt19937 random(12345);
    std::vector<double> minimal;
    std::vector<double> velmara;
    int unsent = 0;
    int lostMinimal = 0;
    int lostVelmara = 0;
    const int xrunsBefore = rig.receiver().xruns();
    for (auto _ : state) {
        for (int i = 0; i < samples; ++i) {
            const std::size_t from = rig.receiver().count();
            if (!rig.sendProgramChange(101, random() % actualPeriod)) {
                ++unsent;
                continue;
            }
            long fromMinimal = -1;
            long fromVelmara = -1;
            pumpEventsUntil([&] {
                fromMinimal = rig.findAnswer(from, kFromMinimal, 104);
                fromVelmara = rig.findAnswer(from, kFromVelmara, 104);
                return fromMinimal >= 0 && fromVelmara >= 0;
            }, 2000);
            lostMinimal += fromMinimal < 0;
            lostVelmara += fromVelmara < 0;
            if (fromMinimal < 0 || fromVelmara < 0)
                continue;
            const jack_nframes_t sent = rig.sender().sentFrame();
            minimal.push_back(framesBetween(sent, rig.receiver().event(fromMinimal).frame));
            velmara.push_back(framesBetween(sent, rig.receiver().event(fromVelmara).frame));
            pumpEventsFor(int(random() % 4));
        }
    }
    // Tells answers that came late from answers that never came.
    pumpEventsFor(3000);
    int answered = 0;
    for (std::size_t i = 0; i < rig.receiver().count(); ++i)
        answered += rig.receiver().event(i).port == kFromVelmara && rig.receiver().event(i).data1 == 104;
    const double velmaraP99 = quantile(velmara, 0.99);
    const double minimalP99 = quantile(minimal, 0.99);
    state.counters["period_frames"] = actualPeriod;
    state.counters["samples"] = double(velmara.size());
    state.counters["unsent"] = unsent;
    state.counters["lost_minimal"] = lostMinimal;
    state.counters["lost_velmara"] = lostVelmara;
    state.counters["never_answered_velmara"] = samples - unsent - answered;
    state.counters["xruns"] = rig.receiver().xruns() - xrunsBefore;
    state.counters["minimal_median_frames"] = quantile(minimal, 0.5);
    state.counters["minimal_p99_frames"] = minimalP99;
    state.counters["velmara_median_frames"] = quantile(velmara, 0.5);
    state.counters["velmara_p99_frames"] = velmaraP99;
    state.counters["velmara_max_frames"] = quantile(velmara, 1.0);
    state.counters["p99_excess_periods"] = (velmaraP99 - minimalP99) / actualPeriod;
}

// Program 100 (stored as 101) from the input device: 106 at once, 105 after the delay, 107 after twice
// the delay. The deviation is taken between the immediate and each delayed answer on the virtual
// output, so both carry the same cycle quantisation, on JACK's microsecond clock of the receiving
// cycles (the dummy driver's frame count may lag the wall clock that the timers run on). Arg: JACK period.
void BM_BackupTimerAccuracy(benchmark::State& state)
{
    const int period = int(state.range(0));
    constexpr double delaySeconds = 0.25;
    BackupSyncRig rig(period, float(delaySeconds));
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    const int requests = samplesFromEnvironment(1000) / 5;
    const double framesPerMs = rig.sampleRate() / 1000.0;
    std::mt19937 random(54321);
    std::vector<double> deviation105;
    std::vector<double> deviation107;
    const int xrunsBefore = rig.receiver().xruns();
    int missing105 = 0;
    int missing106 = 0;
    int missing107 = 0;
    for (auto _ : state) {
        const std::size_t from = rig.receiver().count();
        for (int i = 0; i < requests; ++i) {
            rig.sendProgramChange(100, random() % rig.sender().period());
            pumpEventsFor(50 + int(random() % 40));
        }
        auto countOf = [&](uint8_t program) {
            int n = 0;
            for (std::size_t i = from; i < rig.receiver().count(); ++i)
                n += rig.receiver().event(i).port == kFromVelmara && rig.receiver().event(i).data1 == program;
            return n;
        };
        pumpEventsUntil([&] { return countOf(107) >= requests; }, int(4000 * delaySeconds) + 5000);
        std::vector<jack_time_t> at106;
        std::vector<jack_time_t> at105;
        std::vector<jack_time_t> at107;
        for (std::size_t i = from; i < rig.receiver().count(); ++i) {
            const ReceivedEvent& e = rig.receiver().event(i);
            if (e.port != kFromVelmara || e.status != kProgramChange)
                continue;
            (e.data1 == 106 ? at106 : e.data1 == 105 ? at105 : at107).push_back(e.micros);
        }
        // Requests are at least 50 ms apart, so the delayed answer nearest to its due time is its own.
        for (const jack_time_t immediate : at106) {
            const std::optional<double> late105 = nearestDeviation(immediate, at105, delaySeconds * 1000);
            const std::optional<double> late107 = nearestDeviation(immediate, at107, 2 * delaySeconds * 1000);
            late105 ? deviation105.push_back(*late105) : void(++missing105);
            late107 ? deviation107.push_back(*late107) : void(++missing107);
        }
        missing106 += requests - int(at106.size());
    }
    auto absolute = [](std::vector<double> values) {
        for (double& v : values)
            v = std::fabs(v);
        return values;
    };
    state.counters["period_ms"] = rig.sender().period() / framesPerMs;
    state.counters["delay_ms"] = delaySeconds * 1000;
    state.counters["requests"] = requests;
    state.counters["xruns"] = rig.receiver().xruns() - xrunsBefore;
    state.counters["missing106"] = missing106;
    state.counters["missing105"] = missing105;
    state.counters["missing107"] = missing107;
    state.counters["dev105_median_ms"] = quantile(deviation105, 0.5);
    state.counters["dev105_abs_p99_ms"] = quantile(absolute(deviation105), 0.99);
    state.counters["dev107_median_ms"] = quantile(deviation107, 0.5);
    state.counters["dev107_abs_p99_ms"] = quantile(absolute(deviation107), 0.99);
}

BENCHMARK(BM_BackupSyncLatency)->Arg(256)->Arg(64)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BackupTimerAccuracy)->Arg(32)->Arg(256)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

void ignoreJackMessage(const char*)
{
}

int main(int argc, char** argv)
{
    // libjack reports every refused connection while a private server starts.
    jack_set_error_function(ignoreJackMessage);
    jack_set_info_function(ignoreJackMessage);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QApplication application(argc, argv);
    // Device alerts are answered with their default button instead of waiting for a user.
    ScriptedModalResponder responder;
    return runBenchmarks(argc, argv);
}

// Backup sync on a JACK server: how many frames pass from a request entering the input device's port
// to the immediate answer leaving "Velmara Virtual Output", beside a minimal client that answers inside
// its process callback; and how close the delayed answers come to the backup delay.
#include "app/AppDelegate.h"
#include "bench/support/BenchJackServer.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/EventPump.h"
#include "bench/support/Quantile.h"
#include "library/Prefs.h"
#include "midi/MainMidi.h"
#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/JackTestClient.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>

namespace {

using testsupport::JackTestClient;

const QString kRequestPortName = QStringLiteral("bench request");
constexpr uint8_t kProgramChange = 0xC0;

int samplesFromEnvironment(int fallback)
{
    const int value = qEnvironmentVariableIntValue("VELMARA_BENCH_SAMPLES");
    return value > 0 ? value : fallback;
}

// The engine as the application runs it, with the sender chosen as its input device; a minimal client
// fed from the same sender, which answers in its process callback (program 101 with 104, 100 with 106,
// in the same cycle at the same frame: the structural limit); and a receiver listening to both answers.
class BackupSyncRig {
public:
    // The receiver's input ports.
    enum From { FromMinimal, FromVelmara };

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

        sender_ = std::make_unique<JackTestClient>(server_.name(), QStringLiteral("bench-sender"));
        minimal_ = std::make_unique<JackTestClient>(server_.name(), QStringLiteral("bench-minimal"));
        receiver_ = std::make_unique<JackTestClient>(server_.name(), QStringLiteral("bench-receiver"));
        request_ = sender_->addOutput(kRequestPortName);
        const auto minimalIn = minimal_->addInput(QStringLiteral("in"));
        const auto minimalOut = minimal_->addOutput(QStringLiteral("out"));
        answers_[FromMinimal] = receiver_->addInput(QStringLiteral("in0"));
        answers_[FromVelmara] = receiver_->addInput(QStringLiteral("in1"));
        if (request_ < 0 || minimalIn < 0 || minimalOut < 0 || answers_[FromMinimal] < 0 || answers_[FromVelmara] < 0) {
            error_ = "could not open the probe clients";
            return;
        }
        minimal_->answer(minimalIn, minimalOut, {{{kProgramChange, 101}, {kProgramChange, 104}},
                                                    {{kProgramChange, 100}, {kProgramChange, 106}}});
        const QString virtualOutput = MainMidi::clientName + QLatin1Char(':') + MainMidi::virtualOutputName;
        if (!sender_->connect(sender_->fullName(request_), minimal_->fullName(minimalIn))
            || !minimal_->connect(minimal_->fullName(minimalOut), receiver_->fullName(answers_[FromMinimal]))
            || !receiver_->connect(virtualOutput, receiver_->fullName(answers_[FromVelmara]))) {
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
    jack_nframes_t period() const { return sender_->bufferSize(); }
    double sampleRate() const { return sender_->sampleRate(); }
    long long xruns() const { return receiver_->xruns(); }
    // The frame at which the last request entered the graph.
    jack_nframes_t sentFrame() const { return sender_->lastDeparture(request_).value_or(JackTestClient::Departure {}).frame; }

    // Sends one program change and pumps the main thread until it went out.
    bool sendProgramChange(uint8_t program, jack_nframes_t offset)
    {
        return sender_->send(request_, {{kProgramChange, program}}, offset)
            && pumpEventsUntil([&] { return sender_->allSent(); }, 2000);
    }

    std::size_t answerCount(From from) { return receiver_->arrivalCount(answers_[from]); }
    JackTestClient::Arrival answer(From from, std::size_t index) { return receiver_->arrival(answers_[from], index); }
    static bool carries(const JackTestClient::Arrival& arrival, uint8_t program)
    {
        return arrival.bytes.size() >= 2 && arrival.bytes[0] == kProgramChange && arrival.bytes[1] == program;
    }

    // Index of the first answer from `from` at or after `start` carrying program `program`, or -1.
    long findAnswer(std::size_t start, From from, uint8_t program)
    {
        for (std::size_t i = start; i < answerCount(from); ++i)
            if (carries(answer(from, i), program))
                return long(i);
        return -1;
    }

private:
    bool chooseSenderAsInputDevice()
    {
        int32_t uniqueID = 0;
        const bool visible = pumpEventsUntil([&] {
            for (std::size_t i = 0; i < MidiSystem::numberOfSources(); ++i) {
                const MidiEndpointRef source = MidiSystem::source(i);
                if (MidiSystem::stringProperty(source, MidiProperty::name) == kRequestPortName) {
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
        // The minimal client and the engine's input port.
        return pumpEventsUntil([&] { return sender_->connections(sender_->fullName(request_)).size() >= 2; });
    }

    BenchJackServer server_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<MainMidi> engine_;
    std::unique_ptr<JackTestClient> sender_;
    std::unique_ptr<JackTestClient> minimal_;
    std::unique_ptr<JackTestClient> receiver_;
    JackTestClient::PortId request_ = -1;
    JackTestClient::PortId answers_[2] = {-1, -1};
    std::string error_;
};

int32_t framesBetween(jack_nframes_t from, jack_nframes_t to)
{
    return int32_t(to - from);
}

using TimePoint = std::chrono::steady_clock::time_point;

double millisecondsBetween(TimePoint from, TimePoint to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Deviation (ms) from `delayMs` of the answer in `answers` nearest to `immediate` + `delayMs`; none when
// no answer lies within 25 ms of it.
std::optional<double> nearestDeviation(TimePoint immediate, const std::vector<TimePoint>& answers, double delayMs)
{
    std::optional<double> nearest;
    for (const TimePoint answer : answers) {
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
    const jack_nframes_t actualPeriod = rig.period();
    std::mt19937 random(12345);
    std::vector<double> minimal;
    std::vector<double> velmara;
    int unsent = 0;
    int lostMinimal = 0;
    int lostVelmara = 0;
    const long long xrunsBefore = rig.xruns();
    using From = BackupSyncRig::From;
    for (auto _ : state) {
        for (int i = 0; i < samples; ++i) {
            const std::size_t minimalFrom = rig.answerCount(From::FromMinimal);
            const std::size_t velmaraFrom = rig.answerCount(From::FromVelmara);
            if (!rig.sendProgramChange(101, random() % actualPeriod)) {
                ++unsent;
                continue;
            }
            long fromMinimal = -1;
            long fromVelmara = -1;
            pumpEventsUntil([&] {
                fromMinimal = rig.findAnswer(minimalFrom, From::FromMinimal, 104);
                fromVelmara = rig.findAnswer(velmaraFrom, From::FromVelmara, 104);
                return fromMinimal >= 0 && fromVelmara >= 0;
            }, 2000);
            lostMinimal += fromMinimal < 0;
            lostVelmara += fromVelmara < 0;
            if (fromMinimal < 0 || fromVelmara < 0)
                continue;
            const jack_nframes_t sent = rig.sentFrame();
            minimal.push_back(framesBetween(sent, rig.answer(From::FromMinimal, fromMinimal).frame));
            velmara.push_back(framesBetween(sent, rig.answer(From::FromVelmara, fromVelmara).frame));
            pumpEventsFor(int(random() % 4));
        }
    }
    // Tells answers that came late from answers that never came.
    pumpEventsFor(3000);
    int answered = 0;
    for (std::size_t i = 0; i < rig.answerCount(From::FromVelmara); ++i)
        answered += BackupSyncRig::carries(rig.answer(From::FromVelmara, i), 104);
    const double velmaraP99 = quantile(velmara, 0.99);
    const double minimalP99 = quantile(minimal, 0.99);
    state.counters["period_frames"] = actualPeriod;
    state.counters["samples"] = double(velmara.size());
    state.counters["unsent"] = unsent;
    state.counters["lost_minimal"] = lostMinimal;
    state.counters["lost_velmara"] = lostVelmara;
    state.counters["never_answered_velmara"] = samples - unsent - answered;
    state.counters["xruns"] = double(rig.xruns() - xrunsBefore);
    state.counters["minimal_median_frames"] = quantile(minimal, 0.5);
    state.counters["minimal_p99_frames"] = minimalP99;
    state.counters["velmara_median_frames"] = quantile(velmara, 0.5);
    state.counters["velmara_p99_frames"] = velmaraP99;
    state.counters["velmara_max_frames"] = quantile(velmara, 1.0);
    state.counters["p99_excess_periods"] = (velmaraP99 - minimalP99) / actualPeriod;
}

// Program 100 (stored as 101) from the input device: 106 at once, 105 after the delay, 107 after twice
// the delay. The deviation is taken between the immediate and each delayed answer on the virtual
// output, so both carry the same cycle quantisation, on the monotonic clock read in the receiving cycles
// (the dummy driver's frame count may lag the wall clock that the timers run on). Arg: JACK period.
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
    const long long xrunsBefore = rig.xruns();
    int missing105 = 0;
    int missing106 = 0;
    int missing107 = 0;
    constexpr auto fromVelmara = BackupSyncRig::From::FromVelmara;
    for (auto _ : state) {
        const std::size_t from = rig.answerCount(fromVelmara);
        for (int i = 0; i < requests; ++i) {
            rig.sendProgramChange(100, random() % rig.period());
            pumpEventsFor(50 + int(random() % 40));
        }
        auto countOf = [&](uint8_t program) {
            int n = 0;
            for (std::size_t i = from; i < rig.answerCount(fromVelmara); ++i)
                n += BackupSyncRig::carries(rig.answer(fromVelmara, i), program);
            return n;
        };
        pumpEventsUntil([&] { return countOf(107) >= requests; }, int(4000 * delaySeconds) + 5000);
        std::vector<TimePoint> at106;
        std::vector<TimePoint> at105;
        std::vector<TimePoint> at107;
        for (std::size_t i = from; i < rig.answerCount(fromVelmara); ++i) {
            const JackTestClient::Arrival arrival = rig.answer(fromVelmara, i);
            if (arrival.bytes.size() < 2 || arrival.bytes[0] != kProgramChange)
                continue;
            const uint8_t program = arrival.bytes[1];
            (program == 106 ? at106 : program == 105 ? at105 : at107).push_back(arrival.at);
        }
        // Requests are at least 50 ms apart, so the delayed answer nearest to its due time is its own.
        for (const TimePoint immediate : at106) {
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
    state.counters["period_ms"] = rig.period() / framesPerMs;
    state.counters["delay_ms"] = delaySeconds * 1000;
    state.counters["requests"] = requests;
    state.counters["xruns"] = double(rig.xruns() - xrunsBefore);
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

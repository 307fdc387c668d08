/*
 * Tests install this controller as the application delegate and then compare what it recorded. The
 * four notification methods go through one private function that appends a call under a mutex,
 * while calls, countOf and clear take the same mutex from the test's side. The two getters only
 * hand back the pointers given by the test and are not recorded.
 */
#pragma once
// A stand-in for the application controller: records every call with the last-message record as the
// call found it. Thread-safe (checkMidi runs on the MIDI receive thread).
#include "midi/LastMidiMessage.h"
#include "midi/MidiController.h"

#include <QString>

#include <algorithm>
#include <ostream>

#include <mutex>
#include <vector>

struct RecordedCall {
    QString name;
    long long status = 0;
    long long number = 0;
    long long value = 0;
    // Compares all four fields, so whole vectors of calls can be checked with one EXPECT_EQ.
    bool operator==(const RecordedCall&) const = default;
};

// GoogleTest prints a call with this when a comparison fails. Only the status is in hexadecimal;
// the stream is set back to decimal after it.
inline std::ostream& operator<<(std::ostream& out, const RecordedCall& call)
{
    return out << call.name.toStdString() << "(" << std::hex << call.status << std::dec << ", " << call.number
               << ", " << call.value << ")";
}

class RecordingMidiController : public MidiController {
public:
    RecordingMidiController(Prefs* prefs = nullptr, MainMidi* engine = nullptr)
        : prefs_(prefs)
        , engine_(engine)
    {
    }

    void checkMidi() override { record(QStringLiteral("checkMidi")); }
    void checkMidiSpacebar() override { record(QStringLiteral("checkMidiSpacebar")); }
    void controllerMidiDeviceChangeAlert() override { record(QStringLiteral("changeAlert")); }
    void controllerMidiDeviceInitialSetAlert() override { record(QStringLiteral("initialSetAlert")); }
    Prefs* sharedPrefs() override { return prefs_; }
    MainMidi* mainMidiObject() override { return engine_; }

    void setPrefs(Prefs* prefs) { prefs_ = prefs; }
    void setEngine(MainMidi* engine) { engine_ = engine; }

    // Returns a copy, so the caller can go through it while the receive thread adds more calls.
    std::vector<RecordedCall> calls() const
    {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    std::size_t countOf(const QString& name) const
    {
        std::lock_guard guard(mutex_);
        return static_cast<std::size_t>(
            std::count_if(calls_.begin(), calls_.end(), [&](const RecordedCall& call) { return call.name == name; }));
    }
    void clear()
    {
        std::lock_guard guard(mutex_);
        calls_.clear();
    }

private:
    // Copies the global record at the moment of the call, since a later message overwrites it.
    void record(const QString& name)
    {
        std::lock_guard guard(mutex_);
        calls_.push_back({name, lastMidiStatus, lastMidiNumber, lastMidiValue});
    }

    // Neither pointer is owned, and either may be null; the mutex guards calls_ only.
    Prefs* prefs_;
    MainMidi* engine_;
    mutable std::mutex mutex_;
    std::vector<RecordedCall> calls_;
};

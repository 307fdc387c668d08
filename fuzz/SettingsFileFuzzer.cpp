// The settings file as the application reads it when it starts: any bytes in the file's place go through
// the keyed unarchiver into a Storage and into Prefs. What was read is saved and read again and must come
// back equal, and the reading stays within its time and memory budget.
#include "fuzz/DecodingBudget.h"
#include "fuzz/FuzzSupport.h"
#include "library/Prefs.h"

#include <QFile>

#include <bit>
#include <cstdint>
#include <optional>

namespace {

QString text(std::optional<long long> number)
{
    return number ? QString::number(*number) : QStringLiteral("none");
}

// A float by its bits, so that a NaN read back equals itself and -0 differs from 0.
QString text(float real)
{
    return QStringLiteral("%1 (0x%2)").arg(real).arg(std::bit_cast<uint32_t>(real), 8, 16, QLatin1Char('0'));
}

QString text(int32_t integer)
{
    return QString::number(integer);
}

QString text(bool flag)
{
    return flag ? QStringLiteral("YES") : QStringLiteral("NO");
}

// The fifteen persisted settings, one line each.
QStringList persistedSettings(const Prefs& prefs)
{
    return {
        text(prefs.prefsSelectedMidiDevice()),
        text(prefs.prefsSelectedMidiOutDevice()),
        text(prefs.prefsSelectedMidiChannel()),
        text(prefs.prefsSelectedDAW()),
        text(prefs.prefsSelectedDAWDelay()),
        text(prefs.prefsBackupDelay()),
        text(prefs.prefsSelectedMidiDeviceUniqueID()),
        text(prefs.prefsSelectedMidiDeviceDestinationUniqueID()),
        text(prefs.prefsCreateVirtualPort()),
        text(prefs.spacebarMidiTrigger()),
        text(prefs.prefsSelectedSpacebarMidiDevice()),
        text(prefs.prefsSelectedSpacebarMidiDeviceUniqueID()),
        text(prefs.prefsSelectedSpacebarMidiNote()),
        text(prefs.prefsSelectedSpacebarMidiChannel()),
        text(prefs.prefsActive()),
    };
}

void replaceSettingsFile(const QByteArray& bytes)
{
    QFile file(Prefs::dataFilePath());
    fuzzing::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
        "cannot write the settings file", [&] { return file.errorString(); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::usePrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    replaceSettingsFile(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    std::optional<Prefs> read;
    withinBudget("reading the settings file", [&] { read.emplace(); });
    const QStringList first = persistedSettings(*read);
    read->saveDataToDisk();
    const Prefs again;
    const QStringList second = persistedSettings(again);
    fuzzing::require(second == first, "settings saved and read again differ", [&] {
        return QStringLiteral("read:  %1\nagain: %2")
            .arg(first.join(QStringLiteral(", ")), second.join(QStringLiteral(", ")));
    });
    return 0;
}

// Device identity: unique IDs and positions of endpoints, the stored devices, and the name lists.
#include "midi/MainMidi.h"

#include "library/Prefs.h"
#include "midi/MidiController.h"
#include "midi/MidiNotifications.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdio>

namespace {

const QString noDevice = QStringLiteral("No Device");
const QString noServer = QStringLiteral("No Device (no JACK server is running)");
const QString unnamedSource = QStringLiteral("Midi In");
const QString unnamedDestination = QStringLiteral("Midi Out");
const QString unnamedSelectedDevice = QStringLiteral("Selected Device");
// The two limits count different units: this one UTF-16 code units of a list entry, the next one
// UTF-8 bytes of the name uniqueIDDevice returns.
constexpr qsizetype listNameLength = 63;
constexpr qsizetype alertNameBytes = 254;

// Empty when the endpoint reports no unique ID. Callers that store the result turn that into 0;
// callers that search compare the optional itself, so an endpoint without an ID matches no number,
// not even 0.
std::optional<int32_t> uniqueIDOf(MidiEndpointRef endpoint)
{
    return MidiSystem::integerProperty(endpoint, MidiProperty::uniqueID);
}

// The display name alone decides, so another client's destination with the same display name is
// taken for ours as well. A destination without a name compares unequal and is kept.
bool isOwnVirtualInput(MidiEndpointRef destination)
{
    return MidiSystem::stringProperty(destination, MidiProperty::displayName) == MainMidi::virtualInputName;
}

// At most `length` characters, never splitting a surrogate pair.
QString leftCharacters(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    // With length 63, a high surrogate at index 62 has its other half at index 63, just past the
    // cut; 62 units are returned then.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// At most `bytes` bytes of UTF-8, ending on a whole character.
QString leftUtf8Bytes(const QString& text, qsizetype bytes)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= bytes)
        return text;
    qsizetype end = bytes;
    // Bytes of the form 10xxxxxx continue a character, so a cut in front of one would split it.
    // With a limit of 254 and a three-byte character at bytes 253 to 255, end steps back from 254
    // to 253, the lead byte, and the whole character is dropped.
    while (end > 0 && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(utf8.left(end));
}

// The replacement stands in only for a missing name; a name that is present but empty stays empty.
QString listName(MidiEndpointRef endpoint, const QString& unnamed)
{
    const std::optional<QString> name = MidiSystem::stringProperty(endpoint, MidiProperty::displayName);
    return name ? leftCharacters(*name, listNameLength) : unnamed;
}

void printDiagnosticLine(int32_t uniqueID)
{
    std::printf("  unique ID ?? %d\n", uniqueID);
    // Flushed so that the line appears at once even when standard output is a pipe or a file,
    // where it would otherwise wait in the buffer.
    std::fflush(stdout);
}

// Destinations in the system's order, without our own virtual input: position p is entry p.
std::vector<MidiEndpointRef> positionedDestinations(long long count)
{
    std::vector<MidiEndpointRef> positioned;
    // The index runs over the system's own numbering, the result over ours: with destinations A,
    // our virtual input and B, A has position 0 and B position 1, though the system has B at 2.
    for (long long index = 0; index < count; ++index) {
        const MidiEndpointRef destination = MidiSystem::destination(static_cast<std::size_t>(index));
        if (!isOwnVirtualInput(destination))
            positioned.push_back(destination);
    }
    return positioned;
}

} // namespace

// Returns endpoint 0 for a position outside the list. The destinations are counted anew first,
// because the position is only meaningful against the present list.
MidiEndpointRef MainMidi::destinationAtPosition(int32_t position)
{
    mainMidiGetNumberOfDestinations();
    const std::vector<MidiEndpointRef> positioned = positionedDestinations(nDst_);
    if (position < 0 || static_cast<std::size_t>(position) >= positioned.size())
        return 0;
    return positioned[static_cast<std::size_t>(position)];
}

int32_t MainMidi::storeUniqueIDOfSource(int32_t position)
{
    // A negative position, such as one for no selection, becomes endpoint 0 here; the cast would
    // otherwise turn it into a huge index.
    const MidiEndpointRef source = position < 0 ? 0 : MidiSystem::source(static_cast<std::size_t>(position));
    const int32_t uniqueID = uniqueIDOf(source).value_or(0);
    printDiagnosticLine(uniqueID);
    return uniqueID;
}

// Only the unique ID is written, and saved to disk at once; the stored position is left to the
// methods that align it. An ID of 0, from a source without one, later counts as a device never
// chosen.
void MainMidi::grabAndStoreMidiSourceAsUniqueID(int32_t position)
{
    const int32_t uniqueID = storeUniqueIDOfSource(position);
    if (Prefs* settings = prefs()) {
        settings->setPrefsSelectedMidiDeviceUniqueID(uniqueID);
        settings->saveDataToDisk();
    }
}

void MainMidi::grabAndStoreMidiSpacebarSourceAsUniqueID(int32_t position)
{
    const int32_t uniqueID = storeUniqueIDOfSource(position);
    if (Prefs* settings = prefs()) {
        settings->setPrefsSelectedSpacebarMidiDeviceUniqueID(uniqueID);
        settings->saveDataToDisk();
    }
}

// Opens no connection: the chosen destination is remembered by its ID, which sendLogicXMidiMessage
// reads from the settings for each message. The position must count destinations without our
// virtual input.
void MainMidi::newConnectToMidiDestination(int32_t position)
{
    const int32_t uniqueID = getUniqueIDOfMidiDestination(position);
    if (Prefs* settings = prefs()) {
        settings->setPrefsSelectedMidiDeviceDestinationUniqueID(uniqueID);
        settings->saveDataToDisk();
    }
}

int32_t MainMidi::getUniqueIDOfMidiDestination(int32_t position)
{
    return uniqueIDOf(destinationAtPosition(position)).value_or(0);
}

// The first match wins here, while lastDestinationPositionWithUniqueID takes the last; the two
// differ only when several destinations carry the same ID.
int32_t MainMidi::returnMidiDeviceForDestinationUsingUniqueID(int32_t uniqueID)
{
    mainMidiGetNumberOfDestinations();
    const std::vector<MidiEndpointRef> positioned = positionedDestinations(nDst_);
    for (std::size_t position = 0; position < positioned.size(); ++position) {
        if (uniqueIDOf(positioned[position]) == uniqueID)
            return static_cast<int32_t>(position);
    }
    return noDestinationPosition;
}

// The position of the last source that carries `uniqueID`, after a fresh count.
std::optional<long long> MainMidi::lastSourcePositionWithUniqueID(int32_t uniqueID)
{
    mainMidiGetNumberOfSources();
    std::optional<long long> found;
    // The loop runs to the end instead of stopping at a match, so with the same ID at positions 1
    // and 3 the result is 3.
    for (long long position = 0; position < nSrcs_; ++position) {
        if (uniqueIDOf(MidiSystem::source(static_cast<std::size_t>(position))) == uniqueID)
            found = position;
    }
    return found;
}

std::optional<long long> MainMidi::lastDestinationPositionWithUniqueID(int32_t uniqueID)
{
    mainMidiGetNumberOfDestinations();
    const std::vector<MidiEndpointRef> positioned = positionedDestinations(nDst_);
    std::optional<long long> found;
    for (std::size_t position = 0; position < positioned.size(); ++position) {
        if (uniqueIDOf(positioned[position]) == uniqueID)
            found = static_cast<long long>(position);
    }
    return found;
}

// Writes the found position; with none found, a stored device that has gone loses its position (after
// the alert, when one is asked for), and a device never chosen keeps it (the initial-set alert instead).
void MainMidi::alignPositionSetting(Prefs& settings, std::optional<long long> found, int32_t uniqueID,
                                    void (Prefs::*setPosition)(std::optional<long long>), bool withAlerts)
{
    if (found) {
        (settings.*setPosition)(found);
        return;
    }
    MidiController* controller = MidiController::applicationDelegate();
    // An ID of 0 marks a device never chosen; any other ID without a position belongs to a device
    // that was stored and is now absent.
    if (uniqueID != 0) {
        if (withAlerts)
            controller->controllerMidiDeviceChangeAlert();
        (settings.*setPosition)(std::nullopt);
    } else if (withAlerts) {
        controller->controllerMidiDeviceInitialSetAlert();
    }
}

void MainMidi::updateMidiDevicePopupSelection()
{
    if (Prefs* settings = prefs()) {
        const int32_t uniqueID = settings->prefsSelectedMidiDeviceUniqueID();
        alignPositionSetting(*settings, lastSourcePositionWithUniqueID(uniqueID), uniqueID,
                             &Prefs::setPrefsSelectedMidiDevice, true);
    }
}

// Works like the input device's update but without alerts: a space-bar device that has gone just
// loses its position.
void MainMidi::updateSpacebarMidiTriggerDevicePopupSelection()
{
    if (Prefs* settings = prefs()) {
        const int32_t uniqueID = settings->prefsSelectedSpacebarMidiDeviceUniqueID();
        alignPositionSetting(*settings, lastSourcePositionWithUniqueID(uniqueID), uniqueID,
                             &Prefs::setPrefsSelectedSpacebarMidiDevice, false);
    }
}

void MainMidi::updateMidiDeviceForDestinationPopupSelection()
{
    if (Prefs* settings = prefs()) {
        const int32_t uniqueID = settings->prefsSelectedMidiDeviceDestinationUniqueID();
        alignPositionSetting(*settings, lastDestinationPositionWithUniqueID(uniqueID), uniqueID,
                             &Prefs::setPrefsSelectedMidiOutDevice, true);
    }
}

// Reached from midiNotifyProc after an object was removed or a property changed. The unique ID
// stays stored in either case, so a device that comes back can be found again. Unlike
// alignPositionSetting, it treats an ID of 0 with no match like a lost device and clears the
// position.
void MainMidi::checkIfSelectedDeviceRemoved()
{
    Prefs* settings = prefs();
    if (!settings)
        return;
    if (const std::optional<long long> position =
            lastSourcePositionWithUniqueID(settings->prefsSelectedMidiDeviceUniqueID())) {
        settings->setPrefsSelectedMidiDevice(position);
        return;
    }
    // Delivered at once, so observers run before the next line and still read the old position
    // from the settings.
    NotificationCenter::defaultCenter().postNotification(MidiDeviceChangedNotification);
    settings->setPrefsSelectedMidiDevice(std::nullopt);
}

QString MainMidi::uniqueIDDevice()
{
    Prefs* settings = prefs();
    const int32_t uniqueID = settings ? settings->prefsSelectedMidiDeviceUniqueID() : 0;
    // Looked up by ID rather than by stored position, which may be out of date after devices come
    // or go.
    const MidiEndpointRef device = MidiSystem::findByUniqueID(uniqueID);
    const std::optional<QString> name = MidiSystem::stringProperty(device, MidiProperty::displayName);
    return name ? leftUtf8Bytes(*name, alertNameBytes) : unnamedSelectedDevice;
}

// The pop-ups show the stored positions of the input and space-bar devices, and a source that has
// come since they were last written (of which no notification tells) moves the devices after it on: the
// positions are written again from the unique IDs with every new list, without alerts.
void MainMidi::populateNameCopyArray()
{
    mainMidiGetNumberOfSources();
    QStringList names;
    for (long long position = 0; position < nSrcs_; ++position)
        names.append(listName(MidiSystem::source(static_cast<std::size_t>(position)), unnamedSource));
    // With no sources the list holds one placeholder entry, which stands for no endpoint.
    if (nSrcs_ == 0)
        names = {noDeviceName()};
    mNameCopyArray_ = names;
    if (Prefs* settings = prefs()) {
        const int32_t input = settings->prefsSelectedMidiDeviceUniqueID();
        alignPositionSetting(*settings, lastSourcePositionWithUniqueID(input), input,
                             &Prefs::setPrefsSelectedMidiDevice, false);
        const int32_t spacebar = settings->prefsSelectedSpacebarMidiDeviceUniqueID();
        alignPositionSetting(*settings, lastSourcePositionWithUniqueID(spacebar), spacebar,
                             &Prefs::setPrefsSelectedSpacebarMidiDevice, false);
    }
}

void MainMidi::populateNameCopyArrayForDestination()
{
    mainMidiGetNumberOfDestinations();
    QStringList names;
    for (long long index = 0; index < nDst_; ++index) {
        const QString name = listName(MidiSystem::destination(static_cast<std::size_t>(index)), unnamedDestination);
        // Leaving out our own input keeps entry p of this list in step with position p in
        // positionedDestinations, which the selection methods use.
        if (name != virtualInputName)
            names.append(name);
    }
    if (nDst_ == 0)
        names = {noDeviceName()};
    mNameCopyArrayForDest_ = names;
}

QString MainMidi::noDeviceName()
{
    // Decided when a list is built, so an entry already stored keeps its wording until the list is
    // filled again.
    return MidiSystem::isConnected() ? noDevice : noServer;
}

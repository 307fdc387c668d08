// Writes the seed corpora of the fuzz targets into <folder>/<target>/: small files as the application
// writes them (through Prefs, the store and the archivers themselves) and a few damaged copies.
//   fuzz_seed_writer fuzz/corpus
#include "fuzz/DragPayloadInput.h"
#include "fuzz/PacketListInput.h"
#include "library/MidiMessage.h"
#include "library/Prefs.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "library/Storage.h"
#include "library/StoreStack.h"
#include "platform/midisystem/PacketList.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/Pasteboard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// Set once in main before a writer runs; write() resolves each target folder and file name against
// it.
QDir corpus;

// Replaces a file of the same name. A failed open or a short write ends the whole program with
// status 1, and the seeds written before it stay.
void write(const QString& target, const QString& name, const QByteArray& bytes)
{
    // QFile::open makes no folders, so the target's folder has to exist first; if it cannot be
    // made, the open below fails and reports it.
    corpus.mkpath(target);
    QFile file(corpus.filePath(target + QLatin1Char('/') + name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Works on its own copy, so the caller's bytes stay whole for further seeds. The position must lie
// inside the array. XOR with 0xff inverts all eight bits, so the byte is sure to change: 0x3c
// becomes 0xc3.
QByteArray withByteFlipped(QByteArray bytes, qsizetype position)
{
    bytes[position] = static_cast<char>(bytes[position] ^ 0xff);
    return bytes;
}

// Each in a home of its own, as a fresh start of the application would leave it.
class FreshHome {
public:
    // HOME is not put back afterwards: it names a removed folder until the next FreshHome, so
    // files must be read while the object lives.
    FreshHome() { qputenv("HOME", dir_.path().toUtf8()); }

private:
    // Deletes the folder and its content when the FreshHome goes out of scope.
    QTemporaryDir dir_;
};

void writeSettingsSeeds()
{
    const QString target = QStringLiteral("settings_file");
    {
        FreshHome home;
        // Nothing is saved explicitly here: the seed relies on constructing Prefs to put the
        // defaults file in the new home.
        const Prefs prefs;
        const QByteArray defaults = contentOf(Prefs::dataFilePath());
        write(target, QStringLiteral("defaults.velmaraprefs"), defaults);
        write(target, QStringLiteral("damaged-truncated.velmaraprefs"), defaults.chopped(9));
        write(target, QStringLiteral("damaged-byte.velmaraprefs"), withByteFlipped(defaults, defaults.size() / 2));
    }
    {
        FreshHome home;
        Prefs prefs;
        // Covers a setting with no number, while the unique ID below covers a negative one.
        prefs.setPrefsSelectedMidiDevice(std::nullopt);
        prefs.setPrefsSelectedMidiOutDevice(3);
        prefs.setPrefsSelectedMidiChannel(16);
        prefs.setPrefsSelectedDAW(2);
        prefs.setPrefsSelectedDAWDelay(0.35f);
        prefs.setPrefsBackupDelay(2.5f);
        prefs.setPrefsSelectedMidiDeviceUniqueID(-1986359817);
        prefs.setPrefsSelectedMidiDeviceDestinationUniqueID(19731973);
        prefs.setPrefsCreateVirtualPort(true);
        prefs.setSpacebarMidiTrigger(true);
        prefs.setPrefsSelectedSpacebarMidiDevice(1);
        prefs.setPrefsSelectedSpacebarMidiDeviceUniqueID(123456);
        prefs.setPrefsSelectedSpacebarMidiChannel(10);
        prefs.setPrefsActive(false);
        prefs.saveDataToDisk();
        write(target, QStringLiteral("chosen-devices.velmaraprefs"), contentOf(Prefs::dataFilePath()));
    }
    // Archived in memory directly under the key "root", without Prefs or a file, so this seed
    // needs no home.
    Storage storage;
    KeyedArchiver archiver;
    archiver.encodeObject(&storage, QStringLiteral("root"));
    write(target, QStringLiteral("storage-not-under-data.velmaraprefs"), archiver.encodedData());
}

// The path is built from the title: "Opening" gives /Users/me/Music/Opening.logicx. The record is
// inserted but not saved; that is left to the caller's save().
Song* newSong(ManagedObjectContext& context, const QString& title, long long midiIn)
{
    auto* song = dynamic_cast<Song*>(context.insertNewObject(QStringLiteral("Song")));
    song->setTitle(title);
    song->setPath(QStringLiteral("/Users/me/Music/%1.logicx").arg(title));
    song->setMidiIn(midiIn);
    return song;
}

void writeStoreSeeds()
{
    const QString target = QStringLiteral("store_file");
    {
        // Declared before the stack, so that HOME is set when the stack is made and the folder
        // outlives it.
        FreshHome home;
        StoreStack stack;
        ManagedObjectContext& context = *stack.managedObjectContext();
        // Inserting, saving, deleting and saving again leaves a file that the store itself wrote
        // with no record remaining.
        ManagedObject* install = context.insertNewObject(QStringLiteral("Install"));
        context.save();
        context.deleteObject(install);
        context.save();
        write(target, QStringLiteral("empty.storedata"), contentOf(stack.storeFilePath()));
    }
    FreshHome home;
    StoreStack stack;
    ManagedObjectContext& context = *stack.managedObjectContext();
    auto* setlist = dynamic_cast<Setlist*>(context.insertNewObject(QStringLiteral("Setlist")));
    // The quotes, ampersand and angle brackets have a meaning in XML, so the store must escape
    // them; the tab and the note sign in the titles below test other characters.
    setlist->setName(QStringLiteral("Friday \"Live\" & <Loud>"));
    Song* opening = newSong(context, QStringLiteral("Opening"), 1);
    newSong(context, QStringLiteral("Ballad\tin Tab"), 2);
    newSong(context, QStringLiteral("Encore ♫"), 128);
    auto* message = dynamic_cast<MidiMessage*>(context.insertNewObject(QStringLiteral("MidiMessage")));
    message->setMMmessageType(1);
    message->setMMchannel(15);
    message->setMMprogOrCcNumber(7);
    message->setMMccValue(127);
    message->setMMinterfaceUniqueID(-5);
    opening->addMidiMessageObject(message);
    // The setlist gets Song records of its own, with the titles of library songs but midiIn 0, so
    // the store ends up with five songs, not three.
    setlist->addSongObject(newSong(context, QStringLiteral("Opening"), 0));
    setlist->addSongObject(newSong(context, QStringLiteral("Encore ♫"), 0));
    context.insertNewObject(QStringLiteral("Install"));
    context.save();
    const QByteArray library = contentOf(stack.storeFilePath());
    write(target, QStringLiteral("library.storedata"), library);
    write(target, QStringLiteral("damaged-truncated.storedata"), library.left(library.size() * 2 / 3));
    // replace() changes this copy and leaves library as it is. A list "5 6" would become "99 5 6".
    // If the store wrote the element differently, nothing would match and the seed would equal the
    // undamaged library.
    QByteArray dangling = library;
    write(target, QStringLiteral("damaged-dangling-key.storedata"),
        dangling.replace(QByteArray("<r n=\"song\">"), QByteArray("<r n=\"song\">99 ")));
}

// Lays out what the packet-list target takes apart: the reader's byte, then the raw list. Readers
// below Count survive the target's modulo unchanged.
QByteArray packetInput(PacketListReader reader, const std::vector<std::vector<uint8_t>>& packets)
{
    MidiPacketList list;
    for (const std::vector<uint8_t>& packet : packets)
        list.addPacket(0, packet);
    QByteArray bytes(1, static_cast<char>(reader));
    bytes.append(reinterpret_cast<const char*>(list.rawBytes().data()), static_cast<qsizetype>(list.rawBytes().size()));
    return bytes;
}

void writePacketSeeds()
{
    const QString target = QStringLiteral("packet_list");
    // On the plain input device these give four decisions: 0xC0 with number 127 (126 + 1), 0x90
    // with 102 and value 64, 0xC5 with 101, and 0x9F with 72 and value 0. The control change 0xB0
    // is passed over, but the program change behind it in the same packet counts.
    const std::vector<std::vector<uint8_t>> commands { { 0xC0, 126 }, { 0x90, 101, 64 }, { 0xB0, 7, 100, 0xC5, 100 },
        { 0x9F, 71, 0 } };
    // Indexed by the enumerator's value, so the names must keep the order of PacketListReader,
    // with one for each reader before Count.
    const char* names[] = { "input-device", "spacebar-device", "untagged", "other-tag", "virtual-input" };
    for (uint8_t reader = 0; reader < static_cast<uint8_t>(PacketListReader::Count); ++reader)
        write(target, QStringLiteral("%1-commands").arg(QLatin1String(names[reader])),
            packetInput(static_cast<PacketListReader>(reader), commands));
    // Expects two decisions: 0x90 with number 61 and value 64, then 0xC3 with zeros because the
    // data ends there. The pair 61, 64 has no status byte of its own and yields none.
    write(target, QStringLiteral("running-status-and-clock"),
        packetInput(PacketListReader::InputDevice, { { 0x90, 60, 64, 61, 64, 0xF8, 0xC3 } }));
    // Real-time bytes are skipped when number and value are looked up: the first packet gives 61
    // and 64, the second 127 and 0.
    write(target, QStringLiteral("clock-inside-messages"),
        packetInput(PacketListReader::InputDevice, {{0x90, 0xF8, 60, 0xFE, 64}, {0xC0, 0xF8, 126}}));
    // Even without a packet, the virtual input makes its one call after the list.
    write(target, QStringLiteral("empty-list"), packetInput(PacketListReader::VirtualInput, {}));
    QByteArray lying = packetInput(PacketListReader::InputDevice, { { 0xC0, 126, 0x90 } });
    // Index 0 is the reader's byte, so the count starts at 1 and the first length at 13, after the
    // 8-byte time stamp. Changing the lowest byte of each is enough in little-endian order.
    lying[1] = 9; // nine packets stated, one there
    lying[1 + 4 + 8] = '\xc8'; // and 200 bytes stated for its 3
    write(target, QStringLiteral("damaged-count-and-length"), lying);
}

// Puts three single bytes, kind, row and flags, before the payload. The row is signed, so it can
// hold -128 to 127.
QByteArray dropInput(DropKind kind, int8_t row, uint8_t flags, const QByteArray& payload)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(kind)).append(static_cast<char>(row)).append(static_cast<char>(flags));
    return bytes + payload;
}

QByteArray archivedRows(const std::set<long>& rows)
{
    return KeyedArchiver::archivedData(QVariant::fromValue(IndexRangeSet(rows)));
}

// Builds IDs from bare keys without opening a store, so a key needs no record behind it. The list
// keeps the given order and any duplicates.
QByteArray archivedSongs(const QList<qint64>& keys)
{
    QVariantList uris;
    for (qint64 key : keys)
        uris.append(ManagedObjectID(kDropStoreIdentifier, QStringLiteral("Song"), key).uriRepresentation());
    return KeyedArchiver::archivedData(QVariant(uris));
}

// Goes through Pasteboard, so the bytes have the form the application's own code gives to file
// names.
QByteArray uriList(const QStringList& paths)
{
    QMimeData data;
    Pasteboard(&data).setFilenames(paths);
    return data.data(Pasteboard::mimeTypeForType(NSFilenamesPboardType));
}

void writeDragSeeds()
{
    const QString target = QStringLiteral("drag_payload");
    write(target, QStringLiteral("rows-1-to-end"), dropInput(DropKind::RowsWithinSetlist, 5, 0, archivedRows({ 1 })));
    write(target, QStringLiteral("rows-1-and-4-to-3"),
        dropInput(DropKind::RowsWithinSetlist, 3, 0, archivedRows({ 1, 4 })));
    write(target, QStringLiteral("rows-3-and-4-to-0"),
        dropInput(DropKind::RowsWithinSetlist, 0, 0, archivedRows({ 3, 4 })));
    const QByteArray rows = archivedRows({ 0, 2, 3 });
    write(target, QStringLiteral("damaged-rows"), dropInput(DropKind::RowsWithinSetlist, 1, 0, rows.chopped(5)));
    // The keys are deliberately out of order, which shows whether a drop keeps the dragged
    // sequence.
    const QByteArray songs = archivedSongs({ 3, 1, 2, 99 });
    write(target, QStringLiteral("library-songs-on-setlist"), dropInput(DropKind::LibrarySongsOnSetlist, 1, 0, songs));
    write(target, QStringLiteral("library-songs-on-list-of-setlists"),
        dropInput(DropKind::LibrarySongsOnListOfSetlists, 0, DropOnRow, songs));
    write(target, QStringLiteral("damaged-library-songs"),
        dropInput(DropKind::LibrarySongsOnSetlist, 2, 0, withByteFlipped(songs, songs.size() - 20)));
    // Mixes .logicx paths with a text file, a second folder and an extension in capitals.
    const QByteArray files = uriList({ QStringLiteral("/new/P1.logicx"), QStringLiteral("/new/notes.txt"),
        QStringLiteral("/new/P2.logicx"), QStringLiteral("/songs/A.logicx"), QStringLiteral("/new/Shout.LOGICX") });
    write(target, QStringLiteral("files-on-setlist"), dropInput(DropKind::FilesOnSetlist, 40, 0, files));
    write(target, QStringLiteral("files-on-library"), dropInput(DropKind::FilesOnLibrary, 10, 0, files));
    write(target, QStringLiteral("files-with-private-types"),
        dropInput(DropKind::FilesOnSetlist, 70, AlsoAllSongTableType | AlsoSetlistTableType, files));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // A relative folder is resolved against the working directory, so the changes of HOME below do
    // not move it.
    corpus = QDir(QString::fromLocal8Bit(argv[1]));
    writeSettingsSeeds();
    writeStoreSeeds();
    writePacketSeeds();
    writeDragSeeds();
    return 0;
}

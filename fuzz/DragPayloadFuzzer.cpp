// The drag payloads the song and setlist tables accept, on the real setlist editor and library table
// controller over a small store: rows moved within the setlist (an archived index set), library songs
// dropped on the setlist or the list of setlists (an archived array of record URIs), and file lists from a
// file manager dropped on the setlist or the library (text/uri-list, through the tables' own drag events).
//
// The input's form is in DragPayloadInput.h. The payload's reading stays within the time and memory budget,
// the drop within the memory budget, and each kind of drop keeps its promise: a move only reorders the
// setlist, library copies add songs with the paths of library songs and messages of their own, drops on the
// list of setlists change nothing, file drops add only "logicx" packages no song held before; and the store
// saved afterwards reads back whole.
#include "editors/AllSongsTableView.h"
#include "editors/AllSongsTableViewController.h"
#include "editors/DragableOrderedSetTableViewDelegate.h"
#include "editors/PasteboardTypes.h"
#include "editors/SetlistTableView.h"
#include "editors/TableAutosaveNames.h"
#include "editors/TopListOfSetlistsTableView.h"
#include "editors/tests/EditorsApplication.h"
#include "fuzz/DecodingBudget.h"
#include "fuzz/DragPayloadInput.h"
#include "fuzz/FuzzSupport.h"
#include "library/LibraryArrayControllers.h"
#include "library/LibraryList.h"
#include "library/MidiMessage.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/ScriptedModalResponder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>

#include <memory>

namespace {

using Drop = DropKind;

StoredRecord record(const ObjectModel& model, const QString& entityName, qint64 key,
    const QList<std::pair<QString, QVariant>>& attributes, const QList<std::pair<QString, QList<qint64>>>& related)
{
    const EntityDescription* entity = model.entity(entityName);
    StoredRecord stored { entityName, key, std::vector<QVariant>(entity->attributes.size()),
        std::vector<QList<qint64>>(entity->relationships.size()) };
    for (const auto& [name, value] : attributes)
        stored.attributes[entity->attributeIndex(name)] = value;
    for (const auto& [name, keys] : related)
        stored.relationships[entity->relationshipIndex(name)] = keys;
    return stored;
}

// Three library songs A, B, C (A with two MIDI messages) and the setlist "Show" of five entries, written by
// the store's own writer.
QByteArray fixtureStore(const ObjectModel& model)
{
    StoreContents contents;
    contents.identifier = kDropStoreIdentifier;
    const QStringList titles { "A", "B", "C", "B", "A", "C", "B", "A" };
    for (qint64 key = 1; key <= titles.size(); ++key) {
        const QString title = titles[key - 1];
        const bool entry = key > 3;
        QList<std::pair<QString, QList<qint64>>> related;
        if (key == 1)
            related.append({ QStringLiteral("midiMessage"), { 1, 2 } });
        if (entry)
            related.append({ QStringLiteral("setlist"), { 1 } });
        contents.records.push_back(record(model, QStringLiteral("Song"), key,
            { { QStringLiteral("title"), title },
                { QStringLiteral("path"), QStringLiteral("/songs/%1.logicx").arg(title) },
                { QStringLiteral("midiIn"), entry ? 0 : key } },
            related));
    }
    for (qint64 key = 1; key <= 2; ++key)
        contents.records.push_back(record(model, QStringLiteral("MidiMessage"), key,
            { { QStringLiteral("mMmessageType"), key - 1 }, { QStringLiteral("mMprogOrCcNumber"), 10 * key } },
            { { QStringLiteral("song"), { 1 } } }));
    contents.records.push_back(record(model, QStringLiteral("Setlist"), 1,
        { { QStringLiteral("name"), QStringLiteral("Show") } }, { { QStringLiteral("song"), { 4, 5, 6, 7, 8 } } }));
    return PersistentStoreCoordinator::serialize(contents, model);
}

// What a drop may change, taken before and after it.
struct Records {
    QList<Song*> songs;
    QList<Song*> setlistEntries;
    QList<MidiMessage*> messages;
    QHash<QString, int> songsByPath;
};

// The editors wired to the fixture store as the main window wires them, the setlist "Show" selected.
class DropFixture {
public:
    DropFixture()
    {
        librarySongsTable.setAutosaveName(AllSongsTableAutosaveName);
        setlistsTable.setAutosaveName(TopListOfSetlistsTableAutosaveName);
        setlistTable.setAutosaveName(SetlistTableAutosaveName);
        setlistTable.addTableColumn(
            { QStringLiteral("title"), QStringLiteral("Title"), QStringLiteral("title"), true });
        librarySongsTable.addTableColumn({ QStringLiteral("title"), QStringLiteral("Title"), QString(), true });
        setlistTable.bindContent(&currentSetlist);
        librarySongsTable.awakeFromNib();
        setlistTable.awakeFromNib();
        setlistsTable.awakeFromNib();

        application.songs = &allSongs;
        application.context = context();
        editor.setSetlistTableView(&setlistTable);
        editor.setArrayController(&currentSetlist);
        editor.setAllSetlistsArrayController(&allSetlists);
        editor.setAllSongsArrayController(&allSongs);
        editor.aSongsTableView = &librarySongsTable;
        editor.myTopListOfSetlistsTableView = &setlistsTable;
        editor.awakeFromNib();
        setlistTable.setDataSource(&editor);
        setlistsTable.setDataSource(&editor);

        library.setAllSongsTableView(&librarySongsTable);
        library.setAllSongsArrayController(&allSongs);
        librarySongsTable.setDataSource(&library);

        for (TableView* table : { static_cast<TableView*>(&setlistTable), static_cast<TableView*>(&librarySongsTable) })
            table->resize(300, 256);
        allSetlists.fetch();
        allSetlists.setSelectionIndex(0);
    }

    ManagedObjectContext* context() { return stack.managedObjectContext(); }

    // The context of the fixture store, written before the store is first opened.
    ManagedObjectContext* openFixtureStore()
    {
        QDir().mkpath(QFileInfo(stack.storeFilePath()).path());
        QFile file(stack.storeFilePath());
        fuzzing::require(stack.managedObjectModel() && file.open(QIODevice::WriteOnly)
                && file.write(fixtureStore(*stack.managedObjectModel())) > 0,
            "cannot write the fixture store");
        file.close();
        fuzzing::require(context() != nullptr, "the fixture store does not open");
        return context();
    }

    Setlist* show() const { return dynamic_cast<Setlist*>(allSetlists.selectedObjects().value(0)); }

    Records records()
    {
        Records now;
        FetchRequest request;
        request.entityName = QStringLiteral("Song");
        now.songs = LibraryList::songsOf(context()->executeFetchRequest(request));
        for (Song* song : now.songs)
            ++now.songsByPath[song->path().value_or(QString())];
        request.entityName = QStringLiteral("MidiMessage");
        for (ManagedObject* object : context()->executeFetchRequest(request))
            now.messages.append(dynamic_cast<MidiMessage*>(object));
        if (Setlist* setlist = show())
            now.setlistEntries = setlist->song();
        return now;
    }

    ScriptedModalResponder responder;
    StoreStack stack;
    LibraryArrayControllers controllers { openFixtureStore() };
    ArrayController& allSongs = controllers.allSongs();
    ArrayController& allSetlists = controllers.allSetlists();
    ArrayController& currentSetlist = controllers.currentSetlist();
    EditorsApplication application;
    DragableOrderedSetTableViewDelegate editor { application };
    AllSongsTableViewController library { application };
    AllSongsTableView librarySongsTable;
    TopListOfSetlistsTableView setlistsTable;
    SetlistTableView setlistTable;
};

// A drag from inside the application reaches the data source as TableView's drop handling hands it on.
bool dropFromTable(TableView* destination, TableView* source, QMimeData* data, long row, DropOperation operation)
{
    DraggingInfo info { Pasteboard(data), source, {} };
    destination->setDropRow(row, operation);
    if (destination->dataSource()->validateDrop(destination, info, row, operation) == DragOperationNone)
        return false;
    return destination->dataSource()->acceptDrop(
        destination, info, destination->dropRow(), destination->dropOperation());
}

// A drag from another application: the table's own drag events at this height of its viewport.
bool dropFromOutside(TableView* destination, QMimeData* data, int y)
{
    const QPoint point(20, y);
    QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(destination->viewport(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(destination->viewport(), &move);
    QDropEvent drop(QPointF(point), Qt::CopyAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(destination->viewport(), &drop);
    return drop.isAccepted();
}

QSet<QString> pathsOf(const QList<Song*>& songs)
{
    QSet<QString> paths;
    for (Song* song : songs)
        paths.insert(song->path().value_or(QString()));
    return paths;
}

void checkMove(const Records& before, const Records& after)
{
    fuzzing::require(after.songs.size() == before.songs.size(), "a move changed the number of songs");
    const QSet<Song*> entriesBefore(before.setlistEntries.begin(), before.setlistEntries.end());
    const QSet<Song*> entriesAfter(after.setlistEntries.begin(), after.setlistEntries.end());
    fuzzing::require(after.setlistEntries.size() == before.setlistEntries.size() && entriesAfter == entriesBefore,
        "a move did more than reorder the setlist");
}

void checkLibraryCopies(const Records& before, const Records& after)
{
    const QSet<Song*> known(before.songs.begin(), before.songs.end());
    const QSet<QString> libraryPaths = pathsOf(before.songs);
    for (Song* song : after.songs) {
        if (known.contains(song))
            continue;
        fuzzing::require(libraryPaths.contains(song->path().value_or(QString())),
            "a library copy has a path no song had", [&] { return song->path().value_or(QString()); });
        for (MidiMessage* message : song->midiMessage())
            fuzzing::require(!before.messages.contains(message), "a library copy shares a message record");
    }
}

void checkNothingChanged(const Records& before, const Records& after, const char* what)
{
    fuzzing::require(after.songs == before.songs && after.messages == before.messages
            && after.setlistEntries == before.setlistEntries,
        what);
}

void checkFileDrop(const Records& before, const Records& after)
{
    const QSet<Song*> known(before.songs.begin(), before.songs.end());
    for (Song* song : after.songs) {
        if (known.contains(song))
            continue;
        const QString path = song->path().value_or(QString());
        fuzzing::require(QFileInfo(path).suffix() == QLatin1String("logicx"),
            "a file drop added what is no project package", [&] { return path; });
        fuzzing::require(!before.songsByPath.contains(path), "a file drop added a package a song already held",
            [&] { return path; });
        fuzzing::require(
            after.songsByPath.value(path) == 1, "a file drop added one package twice", [&] { return path; });
    }
}

void checkSavedStoreReadsBack(DropFixture& fixture)
{
    Error error;
    fuzzing::require(fixture.context()->save(&error), "the store cannot be saved after the drop",
        [&] { return error.localizedDescription(); });
    StoreContents contents;
    fuzzing::require(PersistentStoreCoordinator::readStoreFile(
                         fixture.stack.storeFilePath(), *fixture.stack.managedObjectModel(), &contents, &error),
        "the store saved after the drop is refused", [&] { return error.localizedFailureReason(); });
    const Records live = fixture.records();
    const size_t expected = size_t(live.songs.size() + live.messages.size()) + 1; // and the setlist
    fuzzing::require(contents.records.size() == expected, "the store saved after the drop lost records");
}

void offerPayload(Drop drop, uint8_t flags, const QByteArray& payload, DropFixture& fixture, Pasteboard& pasteboard)
{
    switch (drop) {
    case Drop::RowsWithinSetlist:
        // The row-index type is named after the entity of the setlist controller.
        pasteboard.setData(payload, fixture.currentSetlist.entityName());
        break;
    case Drop::LibrarySongsOnSetlist:
    case Drop::LibrarySongsOnListOfSetlists:
        pasteboard.setData(payload, SetlistTableViewPboardType);
        break;
    case Drop::FilesOnSetlist:
    case Drop::FilesOnLibrary:
    case Drop::Count:
        pasteboard.mimeData()->setData(Pasteboard::mimeTypeForType(NSFilenamesPboardType), payload);
        // Another application may also offer the private types, without being a table of ours.
        if (flags & AlsoAllSongTableType)
            pasteboard.setData({}, AllSongTableViewPboardType);
        if (flags & AlsoSetlistTableType)
            pasteboard.setData(payload, SetlistTableViewPboardType);
        break;
    }
}

// The payload read as the tables read it: an archive by the unarchiver, with the classes the setlist
// editor allows for it, a file list as the pasteboard gives it. The drop as a whole takes a time that
// grows with the packages it adds (it saves after each), so only this reading is bound in time.
void readPayload(Drop drop, const QByteArray& payload, const Pasteboard& pasteboard)
{
    switch (drop) {
    case Drop::RowsWithinSetlist:
        KeyedUnarchiver(payload).decodeObjectOfClasses(QStringLiteral("root"), { QStringLiteral("NSIndexSet") });
        break;
    case Drop::LibrarySongsOnSetlist:
    case Drop::LibrarySongsOnListOfSetlists:
        KeyedUnarchiver(payload).decodeObjectOfClasses(
            QStringLiteral("root"), { QStringLiteral("NSArray"), QStringLiteral("NSURL") });
        break;
    case Drop::FilesOnSetlist:
    case Drop::FilesOnLibrary:
    case Drop::Count:
        pasteboard.filenames();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::usePrivateHome();
    fuzzing::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kDropHeaderSize)
        return 0;
    const auto drop = static_cast<Drop>(data[0] % static_cast<uint8_t>(Drop::Count));
    const long row = static_cast<int8_t>(data[1]);
    const uint8_t flags = data[2];
    const QByteArray payload(
        reinterpret_cast<const char*>(data + kDropHeaderSize), static_cast<qsizetype>(size - kDropHeaderSize));

    DropFixture fixture;
    QMimeData mime;
    Pasteboard pasteboard(&mime);
    const Records before = fixture.records();
    const DropOperation operation = (flags & DropOnRow) ? DropOperation::On : DropOperation::Above;
    offerPayload(drop, flags, payload, fixture, pasteboard);
    withinBudget("reading the payload", [&] { readPayload(drop, payload, pasteboard); });
    withinMemoryBudget("the drop", [&] {
        switch (drop) {
        case Drop::RowsWithinSetlist:
            dropFromTable(&fixture.setlistTable, &fixture.setlistTable, &mime, row, operation);
            break;
        case Drop::LibrarySongsOnSetlist:
        case Drop::LibrarySongsOnListOfSetlists:
            dropFromTable(drop == Drop::LibrarySongsOnSetlist ? static_cast<TableView*>(&fixture.setlistTable)
                                                              : static_cast<TableView*>(&fixture.setlistsTable),
                &fixture.librarySongsTable, &mime, row, operation);
            break;
        case Drop::FilesOnSetlist:
        case Drop::FilesOnLibrary:
        case Drop::Count:
            dropFromOutside(drop == Drop::FilesOnLibrary ? static_cast<TableView*>(&fixture.librarySongsTable)
                                                         : static_cast<TableView*>(&fixture.setlistTable),
                &mime, data[1]);
            break;
        }
    });
    const Records after = fixture.records();
    switch (drop) {
    case Drop::RowsWithinSetlist:
        checkMove(before, after);
        break;
    case Drop::LibrarySongsOnSetlist:
        checkLibraryCopies(before, after);
        break;
    case Drop::LibrarySongsOnListOfSetlists:
        checkNothingChanged(before, after, "a drop on the list of setlists changed records");
        break;
    case Drop::FilesOnSetlist:
    case Drop::FilesOnLibrary:
    case Drop::Count:
        checkFileDrop(before, after);
        break;
    }
    fuzzing::require(fixture.responder.shown().isEmpty(), "a drop showed a dialog");
    checkSavedStoreReadsBack(fixture);
    return 0;
}

/*
 * Gives a test a message editor wired the way the application wires it, with recorded MIDI in
 * place of hardware. SetUp builds the chain from the backend up: backend, preferences, controller,
 * engine, then the application object, the two tables and the editor. A test inserts records with
 * song() and setlist(), calls showSongDetailsAndSelect() to fetch and pick one, acts through the
 * message table or the editor, and reads the outcome from the records, the cell text or the store
 * file. The MIDI backend and the controller's application delegate are process-wide, so TearDown
 * replaces both.
 */
#pragma once
// The MIDI-message editor in a small main window of its own: a real store in a temporary home, the
// in-process MIDI system with an opened engine, the three panes in a container, the song-details
// library table showing the library list and the message table with the editor as its data source.
#include "editors/AllSongsTableView.h"
#include "editors/MidiMessageTableCells.h"
#include "editors/MidiMessageTableVIew.h"
#include "editors/midiMessageTableViewController.h"
#include "editors/tests/EditorsApplication.h"
#include "library/LibraryArrayControllers.h"
#include "library/MidiMessage.h"
#include "library/Prefs.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "midi/MainMidi.h"
#include "midi/tests/RecordingMidiController.h"
#include "platform/midisystem/InProcessBackend.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "platform/ui/View.h"
#include "tests/support/TemporaryHome.h"

#include <QComboBox>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

// Rows of the library table: the library list.
class LibraryRows : public TableViewDataSource {
public:
    explicit LibraryRows(EditorsApplication& application)
        : application_(application)
    {
    }
    long numberOfRowsInTableView(TableView*) override { return long(application_.returnFilteredArray().size()); }
    QVariant objectValueForTableColumn(TableView*, const TableColumn&, long row) override
    {
        // A song without a title gives an empty string instead of an invalid variant.
        return application_.returnFilteredArray().value(row)->title().value_or(QString());
    }

private:
    EditorsApplication& application_;
};

class MidiMessageTableFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<InProcessBackend>();
        // Taken before the move, because afterwards the unique_ptr no longer leads to the backend.
        // The pointer serves until TearDown installs another backend.
        devices = backend.get();
        MidiSystem::installBackend(std::move(backend));
        prefs = std::make_unique<Prefs>();
        midiController = std::make_unique<RecordingMidiController>(prefs.get());
        MidiController::setApplicationDelegate(midiController.get());
        engine = std::make_unique<MainMidi>();
        engine->createMidiPort();

        context = stack.managedObjectContext();
        // A fatal failure here skips the test body, but googletest still runs TearDown, which
        // needs the engine. That is why the engine is made before this check.
        ASSERT_NE(context, nullptr);

        application.context = context;
        application.songs = &songs;
        application.master = &master;
        application.midi = engine.get();

        libraryTable.addTableColumn({QStringLiteral("title"), QStringLiteral("Title"), QString(), false});
        libraryTable.setDataSource(&libraryRows);
        // These identifiers are the keys that shownText() and column() look up; each one doubles
        // as its column's title.
        for (const char* identifier : {"messagetype", "interface", "channel", "progorccnumber", "ccvalue"})
            messageTable.addTableColumn({QString::fromLatin1(identifier), QString::fromLatin1(identifier), QString(), true});
        // shownText() casts the table's delegate back to this class without a check, so a test
        // that sets another delegate must not call it.
        messageTable.setItemDelegate(new MidiMessageTableCells(&messageTable, editor.midiMessageInterface()));

        editor.setAllSongsArrayController(&songs);
        editor.setAllSongsDetailView(&libraryTable);
        editor.setMidiMessageTableView(&messageTable);
        editor.setEditView(&editView);
        editor.setPerformanceView(&performanceView);
        editor.setSongDetailsView(&songDetailsView);
        editor.awakeFromNib();
        // Connected last, once the editor has its array controller, tables and views and has been
        // woken, so the table's questions reach a complete editor.
        messageTable.setDataSource(&editor);
    }

    void TearDown() override
    {
        // The engine disconnects and goes while its backend and the application delegate are still
        // in place. The delegate is cleared before midiController is destroyed with the fixture,
        // and the fresh backend keeps this test's devices from reaching the next one.
        engine->disconnectAllMidi();
        engine.reset();
        MidiController::setApplicationDelegate(nullptr);
        MidiSystem::installBackend(std::make_unique<InProcessBackend>());
    }

    // Inserts the record into the context without saving it. Without a setlist the relationship is
    // left untouched.
    Song* song(const QString& title, const std::optional<QString>& path, long long midiIn, Setlist* setlist = nullptr)
    {
        auto* record = dynamic_cast<Song*>(context->insertNewObject(QStringLiteral("Song")));
        record->setTitle(title);
        record->setPath(path);
        record->setMidiIn(midiIn);
        if (setlist)
            record->setSetlist(setlist);
        return record;
    }

    Setlist* setlist(const QString& name)
    {
        auto* record = dynamic_cast<Setlist*>(context->insertNewObject(QStringLiteral("Setlist")));
        record->setName(name);
        return record;
    }

    // Shows the song-details pane and selects a row of its library table.
    void showSongDetailsAndSelect(long libraryRow)
    {
        master.addSubview(&songDetailsView);
        // The order matters: the fetch fills the list, the reload makes the table count its rows,
        // and only then is there a row to select. The message table reloads last, with the library
        // selection in place.
        songs.fetch();
        libraryTable.reloadData();
        libraryTable.selectRowIndexes({libraryRow}, false);
        messageTable.reloadData();
    }

    // Reads one property of the song's messages in the order midiMessage() gives them. An unset
    // value becomes -999, so it can't be mistaken for a real 0: channels 3 and unset give {3,
    // -999}.
    static QList<long long> field(const Song* record, std::optional<long long> (MidiMessage::*getter)() const)
    {
        QList<long long> values;
        for (const MidiMessage* message : record->midiMessage())
            values.append((message->*getter)().value_or(-999));
        return values;
    }

    // Asks the delegate for the text instead of reading the model, so a test compares what the
    // cell displays.
    QString shownText(long row, const char* column)
    {
        const int columnIndex = messageTable.columnWithIdentifier(QString::fromLatin1(column));
        auto* cells = static_cast<MidiMessageTableCells*>(messageTable.itemDelegate());
        return cells->textForCell(messageTable.model()->index(int(row), columnIndex));
    }

    // The identifier must be one of the five added in SetUp, since the looked-up index goes to
    // at() unchecked.
    const TableColumn& column(const char* identifier) const
    {
        return messageTable.tableColumns().at(messageTable.columnWithIdentifier(QString::fromLatin1(identifier)));
    }

    // A file that can't be opened gives the same empty result as an empty file.
    QByteArray storeFileBytes() const
    {
        QFile file(stack.storeFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared first, so the temporary home exists before the store stack is built and outlives
    // it.
    testsupport::TemporaryHome home;
    ScriptedModalResponder responder;
    InProcessBackend* devices = nullptr;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<RecordingMidiController> midiController;
    std::unique_ptr<MainMidi> engine;
    StoreStack stack;
    ManagedObjectContext* context = nullptr;
    // Needs the stack to be constructed already, and songs below refers into it, so these three
    // members must keep their order.
    LibraryArrayControllers controllers {stack.managedObjectContext()};
    ArrayController& songs = controllers.allSongs();
    EditorsApplication application;
    LibraryRows libraryRows {application};
    View master;
    View editView;
    View performanceView;
    View songDetailsView;
    AllSongsTableView libraryTable;
    MidiMessageTableVIew messageTable;
    midiMessageTableViewController editor {application};
};

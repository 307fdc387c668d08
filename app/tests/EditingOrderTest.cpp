// What the library and setlist commands make happen, and in which order: the saves, the reloads and
// selections of the library tables and the running order, and what the tables show afterwards.
#include "InProcessApp.h"

#include "editors/AllSongsTableView.h"
#include "editors/AllSongsTableViewController.h"
#include "editors/DragableOrderedSetTableViewDelegate.h"
#include "editors/MidiMessageTableVIew.h"
#include "editors/SetlistTableView.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/UndoManager.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/BulkProgress.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "platform/ui/TextField.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QFile>
#include <QMimeData>

#include <memory>

namespace {

// The events of one command, in order: "saved", "<table> reloaded", "<table> selects <row>".
class EventLog {
public:
    // Both connections use `receiver_` as their context object, so they end with the log and the
    // lambdas never run with a dangling `this`. The selected row is read when the signal arrives,
    // so the log holds the row of that moment.
    void watch(const QString& name, TableView* table)
    {
        // A reload takes the rows again when their number changed, else it tells the view of a new layout.
        const auto reloaded = [this, name] { add(name + QStringLiteral(" reloaded")); };
        QObject::connect(table->model(), &QAbstractItemModel::modelReset, &receiver_, reloaded);
        QObject::connect(table->model(), &QAbstractItemModel::layoutChanged, &receiver_, reloaded);
        QObject::connect(table, &TableView::selectionDidChange, &receiver_,
            [this, name, table] { add(name + QStringLiteral(" selects %1").arg(table->selectedRow())); });
    }
    void watch(ManagedObjectContext* context)
    {
        QObject::connect(context, &ManagedObjectContext::didSave, &receiver_, [this] { add(QStringLiteral("saved")); });
    }
    // Starting drops the events of an earlier command. Stopping keeps them, so they can be queried
    // afterwards.
    void start() { events_.clear(), recording_ = true; }
    void stop() { recording_ = false; }
    // The recorded events that begin with one of `prefixes`, in order.
    QStringList only(const QStringList& prefixes) const
    {
        // The match is by prefix: "library" keeps "library reloaded" and "library selects 1" but
        // drops "details reloaded". A whole event can serve as a prefix too.
        QStringList kept;
        for (const QString& event : events_)
            if (std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) { return event.startsWith(prefix); }))
                kept.append(event);
        return kept;
    }

private:
    void add(const QString& event)
    {
        // The signals stay connected all the time, so this flag is what keeps a test's
        // preparations, such as selecting a row, out of the log.
        if (recording_)
            events_.append(event);
    }
    QObject receiver_;
    QStringList events_;
    bool recording_ = false;
};

// These names begin the logged events and are also the filters for `only()`, so none of them may
// be the beginning of another.
const QString Library = QStringLiteral("library");
const QString Details = QStringLiteral("details");
const QString RunningOrder = QStringLiteral("running order");
const QString Messages = QStringLiteral("messages");
const QString Saved = QStringLiteral("saved");

class EditingOrder : public InProcessApp {
protected:
    void SetUp() override
    {
        startWith(app.threeSongs());
        MainInterface& interface = app.interface();
        // The tables and the context belong to the running app, so they can be watched only after
        // `startWith()`. The message table is watched just by the test that needs it.
        log_.watch(Library, interface.librarySongsTable());
        log_.watch(Details, interface.songDetailsTable());
        log_.watch(RunningOrder, interface.setlistTableView());
        log_.watch(controller().managedObjectContext());
    }

    AllSongsTableViewController& library() { return *app.interface().allSongsTableViewController(); }
    ManagedObjectContext& context() { return *controller().managedObjectContext(); }

    // Runs one command with the log recording, and then the event loop's next turns.
    void run(const std::function<void()>& command)
    {
        // Recording stops before the posted events are delivered, so the log holds what the
        // command did before it returned. Work that was put off until the event loop still
        // happens, and shows in the tables, but not in the log.
        log_.start();
        command();
        log_.stop();
        QCoreApplication::sendPostedEvents();
    }

    static QStringList titles(TableView* table)
    {
        QStringList shown;
        // This asks for the current number of rows, whether or not the table has been reloaded
        // since, so it tells what the data holds rather than what is drawn.
        for (long row = 0; row < table->numberOfRows(); ++row)
            shown.append(table->objectValue(row, 0).toString());
        return shown;
    }
    // The rows a table draws: those it took in at its last reload.
    static QStringList shownTitles(TableView* table)
    {
        QStringList shown;
        // The header keeps the row count the view last took in. If a command removed a song but
        // forgot the reload, the count here would still be the old one, and the comparison would
        // fail.
        for (int row = 0; row < table->verticalHeader()->count(); ++row)
            shown.append(table->objectValue(row, 0).toString());
        return shown;
    }
    QStringList libraryTitles() { return titles(app.interface().librarySongsTable()); }
    QStringList runningOrderTitles() { return titles(app.interface().setlistTableView()); }
    bool storeFileMentions(const QString& fileName)
    {
        // This looks for the name in the raw bytes on disk, so unsaved changes don't show. A file
        // that can't be opened counts as not mentioning it.
        QFile file(app.storeFilePath());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(fileName.toUtf8());
    }

    DraggingInfo fileDrag(const QStringList& paths)
    {
        auto* data = new QMimeData();
        // The fixture owns the mime data until the test ends, so it outlives the returned
        // `DraggingInfo`, whose pasteboard was built on it.
        drags_.emplace_back(data);
        Pasteboard pasteboard(data);
        pasteboard.setFilenames(paths);
        return DraggingInfo {pasteboard};
    }

    EventLog log_;
    std::vector<std::unique_ptr<QMimeData>> drags_;
};

TEST_F(EditingOrder, DeletingOneSongSavesAndThenReloadsBothLibraryTables)
{
    // This proves that the file can be read and names the song beforehand, so that its absence
    // later means the deletion was saved.
    ASSERT_TRUE(storeFileMentions(QStringLiteral("B.logicx")));
    app.interface().librarySongsTable()->selectRowIndexes({1}, false);
    run([&] { library().deleteFromAllSongsList(nullptr); });

    // The whole list is compared, so a second save or an extra reload fails as surely as a wrong
    // order.
    EXPECT_EQ(log_.only({Saved, Library, Details}),
        (QStringList {Saved, Library + " reloaded", Details + " reloaded"}));
    EXPECT_FALSE(storeFileMentions(QStringLiteral("B.logicx")));
    EXPECT_EQ(libraryTitles(), (QStringList {"A", "C"}));
    EXPECT_EQ(runningOrderTitles(), (QStringList {"A", "C"}));
}

TEST_F(EditingOrder, DeletingAllSongsReloadsBothLibraryTablesSavesNothingAndIsOneUndoStep)
{
    ScriptedModalResponder responder;
    // The answer is queued before the command runs, because the command asks for confirmation.
    responder.queueButtonTitled(QStringLiteral("OK"));
    run([&] { library().deleteAllSongs(nullptr); });

    EXPECT_EQ(log_.only({Saved, Library, Details}), (QStringList {Library + " reloaded", Details + " reloaded"}));
    EXPECT_TRUE(libraryTitles().isEmpty());
    EXPECT_TRUE(runningOrderTitles().isEmpty());
    // The songs go, but the setlist that held them stays, now empty.
    EXPECT_EQ(app.interface().allSetlistsArrayController()->arrangedObjects().size(), 1);
    // The deletion is pending in the context while the file still has the old songs.
    EXPECT_TRUE(context().hasChanges());
    EXPECT_TRUE(storeFileMentions(QStringLiteral("B.logicx")));

    // A single undo must restore all of it, which is what makes the deletion one step.
    context().undoManager()->undo();
    // Six records for three titles: each song has a library record and an entry in the setlist.
    EXPECT_EQ(app.interface().allSongsArrayController()->arrangedObjects().size(), 6);
    EXPECT_EQ(runningOrderTitles(), (QStringList {"A", "B", "C"}));
}

// A library command, undone and redone from the Edit menu: both library tables show what the store holds.
class UndoingLibraryCommands;
// The command is a pointer to a member of a class that itself takes this struct as its parameter
// type, hence the forward declaration above.
struct UndoneCommand {
    const char* name;
    void (UndoingLibraryCommands::*command)();
    QStringList titlesAfterCommand;
};

// The commands are public because the list of parameters takes their addresses from outside the
// class. Each one does its own preparation, so the test body can run them all alike.
class UndoingLibraryCommands : public EditingOrder, public testing::WithParamInterface<UndoneCommand> {
public:
    void deleteAllSongs()
    {
        ScriptedModalResponder responder;
        responder.queueButtonTitled(QStringLiteral("OK"));
        library().deleteAllSongs(nullptr);
    }
    void deleteSecondSong()
    {
        app.interface().librarySongsTable()->selectRowIndexes({1}, false);
        library().deleteFromAllSongsList(nullptr);
    }
    void dropTwoPackages()
    {
        DraggingInfo info = fileDrag({app.songPath(QStringLiteral("D.logicx")), app.songPath(QStringLiteral("E.logicx"))});
        library().acceptDrop(app.interface().librarySongsTable(), info, 1, DropOperation::Above);
    }
    // As on a large library: `signal`, at the first package, comes once the drop has taken longer than it
    // may before it shows its progress and lets the windows paint.
    template<typename Sender, typename Signal>
    static void slowAtFirstPackage(QObject& scope, Sender* sender, Signal signal)
    {
        // The timer is shared with the lambda because it must outlive this function. It starts
        // before the drop does.
        auto drop = std::make_shared<QElapsedTimer>();
        drop->start();
        QObject::connect(sender, signal, &scope, [drop] {
            // A busy wait, so no event is handled in the meantime except by the drop itself. Later
            // signals find the time already up and pass at once.
            while (drop->elapsed() <= BulkProgress::defaultShowAfterMs)
                ;
        });
    }
    void dropTwoPackagesSlowly()
    {
        // The connection ends with `scope`, so the undo and redo that follow run at normal speed.
        QObject scope;
        // The details table changes its selection at the first package and not at the second, as
        // the log in the drop test below shows.
        slowAtFirstPackage(scope, app.interface().songDetailsTable(), &TableView::selectionDidChange);
        dropTwoPackages();
    }
    void dropTwoPackagesOnTheRunningOrderSlowly()
    {
        QObject scope;
        // A drop on the running order is slowed at a save of the context instead.
        slowAtFirstPackage(scope, &context(), &ManagedObjectContext::didSave);
        DraggingInfo info = fileDrag({app.songPath(QStringLiteral("D.logicx")), app.songPath(QStringLiteral("E.logicx"))});
        app.interface().setlistEditor().acceptDrop(app.interface().setlistTableView(), info, 1, DropOperation::Above);
    }

protected:
    // What the user sees after each step: the step itself is done before the event loop turns again.
    void expectLibraryTablesShow(const QStringList& titles)
    {
        // The first pair of checks catches a reload that was merely posted; the pair after the
        // event loop's turn catches posted work that spoils a correct table.
        EXPECT_EQ(shownTitles(app.interface().librarySongsTable()), titles);
        EXPECT_EQ(shownTitles(app.interface().songDetailsTable()), titles);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(shownTitles(app.interface().librarySongsTable()), titles);
        EXPECT_EQ(shownTitles(app.interface().songDetailsTable()), titles);
        const long details = app.interface().songDetailsTable()->selectedRow();
        // The selection must fit the rows: after all songs are deleted it must be negative, and
        // with three songs it must be 0, 1 or 2.
        EXPECT_LT(details, long(titles.size()));
        EXPECT_EQ(details < 0, titles.isEmpty());
    }
    // These go through the controller as the menu does, not straight to the undo manager, so
    // whatever the controller adds to an undo is covered.
    void menuUndo() { controller().undo(nullptr); }
    void menuRedo() { controller().redo(nullptr); }
};

TEST_P(UndoingLibraryCommands, UndoBringsBackAndRedoTakesAgainWhatBothLibraryTablesShow)
{
    const QStringList before {"A", "B", "C"};
    run([&] { (this->*GetParam().command)(); });
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(libraryTitles(), GetParam().titlesAfterCommand);

    menuUndo();
    expectLibraryTablesShow(before);
    EXPECT_EQ(runningOrderTitles(), before);
    // Saving after the undo checks the store as well as the tables: the old songs must be in the
    // file and a dropped package must not. It also puts a save between undo and redo, which the
    // redo below has to survive.
    ASSERT_TRUE(context().save());
    for (const char* fileName : {"A.logicx", "B.logicx", "C.logicx"})
        EXPECT_TRUE(storeFileMentions(QString::fromLatin1(fileName))) << fileName;
    EXPECT_FALSE(storeFileMentions(QStringLiteral("D.logicx")));

    menuRedo();
    expectLibraryTablesShow(GetParam().titlesAfterCommand);
    // A second undo shows that the redo left a step that can be undone again.
    menuUndo();
    expectLibraryTablesShow(before);
}

// The names become part of the GoogleTest names, so they must be unique and made of letters,
// digits or underscores. The titles are in the order the library table shows: D and E follow C
// after a library drop but come first after a drop on the running order.
INSTANTIATE_TEST_SUITE_P(EditingOrder, UndoingLibraryCommands,
    testing::Values(UndoneCommand {"DeleteAllSongs", &UndoingLibraryCommands::deleteAllSongs, {}},
        UndoneCommand {"DeleteOneSong", &UndoingLibraryCommands::deleteSecondSong, {"A", "C"}},
        UndoneCommand {"DropPackages", &UndoingLibraryCommands::dropTwoPackages, {"A", "B", "C", "D", "E"}},
        UndoneCommand {"LongDrop", &UndoingLibraryCommands::dropTwoPackagesSlowly, {"A", "B", "C", "D", "E"}},
        UndoneCommand {"LongDropOnTheRunningOrder", &UndoingLibraryCommands::dropTwoPackagesOnTheRunningOrderSlowly,
            {"D", "E", "A", "B", "C"}}),
    [](const testing::TestParamInfo<UndoneCommand>& info) { return std::string(info.param.name); });

TEST_F(EditingOrder, DroppingPackagesOnTheLibrarySelectsTheDropRowAndReloadsForEachPackage)
{
    AllSongsTableView* table = app.interface().librarySongsTable();
    DraggingInfo info = fileDrag({app.songPath(QStringLiteral("D.logicx")), app.songPath(QStringLiteral("E.logicx"))});
    // Two packages give six events, four for the first and two for the second, and no save among
    // them.
    run([&] { library().acceptDrop(table, info, 1, DropOperation::Above); });

    // The second package finds the drop row selected already.
    EXPECT_EQ(log_.only({Saved, Library, Details}),
        (QStringList {Library + " selects 1", Library + " reloaded", Details + " selects 1", Details + " reloaded",
            Library + " reloaded", Details + " reloaded"}));
    EXPECT_EQ(libraryTitles(), (QStringList {"A", "B", "C", "D", "E"}));
    // The drop row stays selected although the new songs come last, so the selection is on B and
    // not on a dropped song.
    EXPECT_EQ(table->selectedRow(), 1);
}

TEST_F(EditingOrder, DroppingLibrarySongsIntoTheSetlistSavesAndThenReloadsTheLibraryAndMessageTables)
{
    MainInterface& interface = app.interface();
    log_.watch(Messages, interface.midiMessageTable());
    // Declared before the pasteboard and the dragging info, so it is destroyed after both.
    QMimeData data;
    Pasteboard pasteboard(&data);
    ASSERT_TRUE(library().writeRowsWithIndexes(interface.librarySongsTable(), {0, 2}, pasteboard));
    // Unlike `fileDrag()`, this also hands over the table that the rows come from.
    DraggingInfo info {pasteboard, interface.librarySongsTable()};
    run([&] { interface.setlistEditor().acceptDrop(interface.setlistTableView(), info, 1, DropOperation::Above); });

    EXPECT_EQ(log_.only({Saved, Library, Messages}), (QStringList {Saved, Library + " reloaded", Messages + " reloaded"}));
    // The two dropped songs are added as further entries, five in all, though A and C were in the
    // running order already.
    EXPECT_EQ(runningOrderTitles(), (QStringList {"A", "C", "A", "B", "C"}));
    EXPECT_TRUE(storeFileMentions(QStringLiteral("C.logicx")));
}

TEST_F(EditingOrder, AConfirmedProgramNumberReloadsSelectsTheEditedSongAndReloadsAgain)
{
    ScriptedModalResponder responder;
    responder.queueButtonTitled(QStringLiteral("OK"));
    AllSongsTableView* table = app.interface().librarySongsTable();
    // The column is found by its identifier, so the test doesn't depend on the order of the
    // columns.
    const TableColumn& number = table->tableColumns().at(table->columnWithIdentifier(QStringLiteral("midiIn")));
    run([&] { library().setObjectValue(table, QVariant(QStringLiteral("1")), number, 2); }); // C takes A's 1

    // The first reload puts C in its new place, row 0, where it can be selected.
    EXPECT_EQ(log_.only({Saved, Library}), (QStringList {Library + " reloaded", Library + " selects 0", Library + " reloaded"}));
    EXPECT_EQ(libraryTitles(), (QStringList {"C", "B", "A"}));
    // The selection follows the edited song: C was in row 2 and is now in row 0.
    EXPECT_EQ(table->selectedRow(), 0);
}

TEST_F(EditingOrder, DeletingTheRunningOrderSongSavesBeforeTheRunningOrderSelectsTheNextSong)
{
    SetlistTableView* runningOrder = app.interface().setlistTableView();
    runningOrder->selectRowIndexes({1}, false);
    run([&] { app.interface().setlistEditor().deleteFromAllSongsListAndCurrentSetlist(nullptr); });

    // Other events of the running order are filtered out, and the number of saves is left open.
    // What counts is that a save comes first and the selection last.
    const QStringList events = log_.only({Saved, RunningOrder + " selects 1"});
    // `first()` and `last()` need a list that isn't empty, so the test must stop here if nothing
    // was logged.
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first(), Saved);
    EXPECT_EQ(events.last(), RunningOrder + " selects 1");
    EXPECT_EQ(runningOrderTitles(), (QStringList {"A", "C"}));
    // Row 1 held B. With B gone the same row holds C, the next song.
    EXPECT_EQ(runningOrder->selectedRow(), 1);
    EXPECT_EQ(libraryTitles(), (QStringList {"A", "C"}));
}

TEST_F(EditingOrder, ASearchKeyReloadsTheLibraryTableOnceWithTheMatchingSongs)
{
    TextField* search = app.interface().searchField();
    search->setStringValue(QStringLiteral("b"));
    run([&] { controller().changePredicate(search); });

    // One reload and no save: a search changes what is shown, not what is stored. The lower-case
    // "b" must find the title "B".
    EXPECT_EQ(log_.only({Saved, Library}), (QStringList {Library + " reloaded"}));
    EXPECT_EQ(libraryTitles(), QStringList {"B"});
}

} // namespace

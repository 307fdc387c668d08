// Start-up, the library search, the blank setlist names, the song-details selection, save and undo.
#include "InProcessApp.h"

#include "app/CommandNotifications.h"
#include "editors/AllSongsTableView.h"
#include "editors/TableNotifications.h"
#include "library/Prefs.h"
#include "library/Setlist.h"
#include "midi/MainMidi.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "preferences/MyPrefsWindowController.h"
#include "tests/support/EventLoop.h"

#include <QFile>

namespace {

using testsupport::runEventLoopFor;
using testsupport::runEventLoopUntil;

// Has no SetUp, so each test starts the application itself: some must put devices or settings in
// place first, since these are taken up at start-up.
class LifeCycle : public InProcessApp {
protected:
    // Fetches every Setlist record from the application's context, with no filter and no sort
    // order. The records are live, so a test can rename one and the application sees the change.
    QList<Setlist*> setlists()
    {
        FetchRequest request;
        request.entityName = QStringLiteral("Setlist");
        QList<Setlist*> result;
        for (ManagedObject* object : controller().managedObjectContext()->executeFetchRequest(request))
            result.append(dynamic_cast<Setlist*>(object));
        return result;
    }

    // Reads the titles through the library table instead of the store, so the result holds just
    // the rows the current search lets through, in the order shown. The column is looked up by
    // identifier, which keeps the helper independent of the column order.
    QStringList librarySongTitles()
    {
        QStringList titles;
        AllSongsTableView* table = app.interface().librarySongsTable();
        for (long row = 0; row < table->numberOfRows(); ++row)
            titles << table->objectValue(row, table->columnWithIdentifier(QStringLiteral("title"))).toString();
        return titles;
    }
};

TEST_F(LifeCycle, aStoreWithoutSetlistsGetsOneNamedNewSetlist)
{
    // An empty list makes startWith() skip the seeding, so start-up meets a store without any
    // setlist.
    startWith({});
    ASSERT_EQ(setlists().size(), 1);
    EXPECT_EQ(setlists().first()->name(), QStringLiteral("new Setlist"));
}

TEST_F(LifeCycle, aStoreWithASetlistGetsNoneAdded)
{
    startWith(app.threeSongs());
    ASSERT_EQ(setlists().size(), 1);
    EXPECT_EQ(setlists().first()->name(), QStringLiteral("Show"));
}

TEST_F(LifeCycle, theSongDetailsTableStartsOnItsFirstRowUnlessTheLibraryIsEmpty)
{
    {
        // The inner scope ends this second application, which was never seeded, before the
        // fixture's own one starts on its three songs.
        AppHarness empty;
        empty.start();
        EXPECT_EQ(empty.interface().songDetailsTable()->numberOfSelectedRows(), 0);
    }
    startWith(app.threeSongs());
    EXPECT_EQ(app.interface().songDetailsTable()->selectedRowIndexes(), IndexSet {0});
}

TEST_F(LifeCycle, updateAllSongDetailViewReplacesTheSelection)
{
    startWith(app.threeSongs());
    AllSongsTableView* table = app.interface().songDetailsTable();
    // Rows 0 and 2 leave out row 1 on purpose: if the call extended the selection instead of
    // replacing it, the result would be {0, 1, 2} and not {1}.
    table->selectRowIndexes({0, 2}, false);
    controller().updateAllSongDetailView(1);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet {1});
}

TEST_F(LifeCycle, theLibrarySearchIgnoresCaseAndAccentsAndTakesTheTextAsAValue)
{
    startWith({{QStringLiteral("Été Song"), app.songPath(QStringLiteral("1.logicx")), 1},
        {QStringLiteral("ete"), app.songPath(QStringLiteral("2.logicx")), 2},
        {QStringLiteral("Other"), app.songPath(QStringLiteral("3.logicx")), 3},
        {QStringLiteral("it's"), app.songPath(QStringLiteral("4.logicx")), 4}});
    struct Case {
        QString search;
        QStringList titles;
    };
    const QStringList all = {QStringLiteral("Été Song"), QStringLiteral("ete"), QStringLiteral("Other"), QStringLiteral("it's")};
    // "ete" finds both "Été Song" and "ete". A single space finds the one title that contains a
    // space, so the text is not trimmed. The quote and the text shaped like a predicate must be
    // matched literally: spliced into the predicate, the latter would let every titled song
    // through, while as a value it matches none.
    const Case cases[] = {
        {QStringLiteral("ete"), {QStringLiteral("Été Song"), QStringLiteral("ete")}},
        {QStringLiteral(" "), {QStringLiteral("Été Song")}},
        {QStringLiteral("'s"), {QStringLiteral("it's")}},
        {QStringLiteral("$searchString) OR (title != nil"), {}},
        {QString(), all},
    };
    EXPECT_EQ(librarySongTitles(), all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        // Setting the text from code is followed by a direct call of the search action with the
        // field as its sender. No event loop runs before the titles are read, so the filter must
        // have taken effect when changePredicate() returns.
        app.interface().searchField()->setStringValue(c.search);
        controller().changePredicate(app.interface().searchField());
        EXPECT_EQ(librarySongTitles(), c.titles);
    }
}

TEST_F(LifeCycle, blankSetlistNamesTheUnnamedAndTheEmptyButNotTheBlank)
{
    startWith({});
    ManagedObjectContext* context = controller().managedObjectContext();
    // Start-up has already added one setlist, which becomes the unnamed case. With the two
    // inserted below, the store holds one without a name, one with an empty name and one named
    // with a single space.
    setlists().first()->setName(std::nullopt);
    auto* empty = dynamic_cast<Setlist*>(context->insertNewObject(QStringLiteral("Setlist")));
    empty->setName(QString());
    auto* blank = dynamic_cast<Setlist*>(context->insertNewObject(QStringLiteral("Setlist")));
    blank->setName(QStringLiteral(" "));

    // The names are read right after this call without running the event loop, so the observer has
    // to do the renaming while the notification is being posted.
    NotificationCenter::defaultCenter().postNotification(BlankSetlistNotification);

    QStringList names;
    for (Setlist* setlist : setlists())
        names << setlist->name().value_or(QStringLiteral("<none>"));
    EXPECT_EQ(names, (QStringList {QStringLiteral("Setlist"), QStringLiteral("Setlist"), QStringLiteral(" ")}));
}

TEST_F(LifeCycle, startUpConnectsNeitherTheInputNorTheSpaceBarDeviceButTheVirtualInputTakesCommandsFromTheFirstSong)
{
    const auto keys = devices->addSource({QStringLiteral("Keys"), {}, {}, 99});
    const auto peer = devices->addSource({QStringLiteral("Peer"), {}, {}, 98});
    // Only the peer is wired to the application's virtual input. Keys is left unconnected, so its
    // messages can arrive only if start-up connects it.
    devices->connectDeviceToDestination(peer, MainMidi::virtualInputName);
    {
        // Both the input and the space bar device are set to 99, the unique ID of Keys, so
        // connecting either one would let its message in. The settings must be on disk before the
        // application starts, or start-up would not find this choice.
        Prefs stored;
        stored.setPrefsSelectedMidiDeviceUniqueID(99);
        stored.setSpacebarMidiTrigger(true);
        stored.setPrefsSelectedSpacebarMidiDeviceUniqueID(99);
        stored.saveDataToDisk();
    }
    startOnTheFirstSong(app.threeSongs());
    // Created after start-up, so that only the messages sent below are counted.
    NotificationCounter received(MidiReceivedNotification);
    // Delivered in the order sent: when the peer's command has been decided, the device's would have been.
    devices->sendFromSource(keys, MidiPacketList::single({0xC0, 126}));
    devices->sendFromSource(peer, MidiPacketList::single({0xC0, 127}));
    // The peer's program change 127 moves the running order from row 0 to row 1. Reaching row 1
    // shows that the virtual input works, and that the earlier message from Keys has had its turn.
    EXPECT_TRUE(runEventLoopUntil([&] { return app.runningOrderRow() == 1; }));
    ASSERT_TRUE(app.waitUntilIdle());
    // One message is the peer's; a second would mean that Keys had been connected.
    EXPECT_EQ(received.count(), 1);
}

TEST_F(LifeCycle, theActiveToggleStartsFromTheSettings)
{
    // Both values are tried because a toggle that ignored the settings would still agree with one
    // of them.
    for (bool active : {false, true}) {
        SCOPED_TRACE(active);
        AppHarness fresh;
        {
            Prefs stored;
            stored.setPrefsActive(active);
            stored.saveDataToDisk();
        }
        // Must come after the settings are saved, since the toggle takes its state from them
        // during start-up.
        fresh.start();
        EXPECT_EQ(fresh.interface().activeButton()->state(), active ? ControlState::On : ControlState::Off);
    }
}

TEST_F(LifeCycle, saveWritesTheStoreAndUndoAndRedoActOnTheRecords)
{
    startWith(app.threeSongs());
    // The same pointer is used after undo and redo, so both have to change the name on this record
    // and not put another record in its place.
    Setlist* setlist = setlists().first();
    setlist->setName(QStringLiteral("Encore"));
    runEventLoopFor(50); // one user action is one undo step
    controller().saveAction(nullptr);
    QFile store(app.storeFilePath());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the store file, which shows that the new name was written and not
    // just held in memory.
    EXPECT_TRUE(store.readAll().contains("Encore"));
    // Undo comes after the save, so saving must not discard the undo steps. The file is not read
    // again: the checks below concern the record in memory.
    controller().undo(nullptr);
    EXPECT_EQ(setlist->name(), QStringLiteral("Show"));
    controller().redo(nullptr);
    EXPECT_EQ(setlist->name(), QStringLiteral("Encore"));
}

TEST_F(LifeCycle, thePreferencesCommandShowsThePreferencesWindow)
{
    startWith(app.threeSongs());
    controller().openPreferencesWindow(nullptr);
    Window* preferences = MyPrefsWindowController::sharedPrefsWindowController().window();
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(preferences->isVisible());
    // The window belongs to a shared controller and not to this test's harness, so it is hidden
    // again before the next test.
    preferences->hide();
}

} // namespace

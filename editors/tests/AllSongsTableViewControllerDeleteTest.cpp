/*
 * Checks what deleting one song, and deleting all of them, leaves in the store, the setlists and
 * the table. Each test builds the same small library, drives the controller and then counts
 * records. Answers to dialogs are queued beforehand, because the controller asks for them during
 * the call.
 */
#include "AllSongsTableViewControllerFixture.h"

#include <QtGlobal>

namespace {

// Kept outside the fixture because a Qt message handler is a plain function with no object to
// write to.
QStringList consoleLines;

void recordConsole(QtMsgType, const QMessageLogContext&, const QString& message)
{
    consoleLines.append(message);
}

class AllSongsTableViewControllerDeletion : public AllSongsTableViewControllerFixture {
protected:
    // Library A 1 and B 2, each with an entry in the setlist "Show".
    void makeLibrary()
    {
        a_ = song(QStringLiteral("/p/A.logicx"), 1);
        b_ = song(QStringLiteral("/p/B.logicx"), 2);
        entry(a_);
        entry(b_);
        // The table has to learn of the new records before a test selects a row.
        table_.reloadData();
    }

    Song* a_ = nullptr;
    Song* b_ = nullptr;
};

TEST_F(AllSongsTableViewControllerDeletion, DeletingASongRemovesItFromEverySetlistAndSaves)
{
    makeLibrary();
    entry(a_, QStringLiteral("Encore"));
    table_.reloadData();
    table_.selectRowIndexes({0}, false);

    controller_.deleteFromAllSongsList(nullptr);

    EXPECT_TRUE(songsWithPath(QStringLiteral("/p/A.logicx")).isEmpty());
    // B keeps both its library record and its entry in "Show".
    EXPECT_EQ(songsWithPath(QStringLiteral("/p/B.logicx")).size(), 2);
    // "Show" held A and B; only B's entry is left.
    EXPECT_EQ(setlist(QStringLiteral("Show"))->song().size(), 1);
    EXPECT_TRUE(setlist(QStringLiteral("Encore"))->song().isEmpty());
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_EQ(table_.numberOfRows(), 1);
}

TEST_F(AllSongsTableViewControllerDeletion, DeletingWithNoSelectedRowOnlyTellsTheConsole)
{
    makeLibrary();
    table_.deselectAll();
    consoleLines.clear();
    QtMessageHandler previous = qInstallMessageHandler(recordConsole);
    controller_.deleteFromAllSongsList(nullptr);
    // Put back before the checks, so that their own output does not land in consoleLines.
    qInstallMessageHandler(previous);

    EXPECT_EQ(consoleLines, QStringList {QStringLiteral("-1 no row selected")});
    // Two library songs and two setlist entries make four records, all still there.
    EXPECT_EQ(allSongs().size(), 4);
}

TEST_F(AllSongsTableViewControllerDeletion, DeletingAllSongsAfterOKKeepsTheSetlistsEmpty)
{
    makeLibrary();
    responder_.queueButtonTitled(QStringLiteral("OK"));
    controller_.deleteAllSongs(nullptr);

    ASSERT_EQ(responder_.shown().size(), 1);
    const ShownModal& alert = responder_.shown().first();
    EXPECT_EQ(alert.messageText, QStringLiteral("Delete All Projects"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("Are you sure?"));
    EXPECT_EQ(alert.buttons, (QStringList {QStringLiteral("OK"), QStringLiteral("Cancel")}));
    // The buttons count from 0, so 1 is Cancel.
    EXPECT_EQ(alert.defaultButton, 1) << "Return cancels: only a click on OK deletes the library";
    EXPECT_TRUE(allSongs().isEmpty());
    EXPECT_TRUE(setlist(QStringLiteral("Show"))->song().isEmpty());
    // The setlist is emptied but its own record has to survive.
    EXPECT_FALSE(setlist(QStringLiteral("Show"))->isDeleted());
    EXPECT_EQ(table_.numberOfRows(), 0);
}

TEST_F(AllSongsTableViewControllerDeletion, CancellingDeleteAllChangesNothing)
{
    makeLibrary();
    responder_.queueButtonTitled(QStringLiteral("Cancel"));
    controller_.deleteAllSongs(nullptr);
    EXPECT_EQ(allSongs().size(), 4);
    EXPECT_EQ(setlist(QStringLiteral("Show"))->song().size(), 2);
}

} // namespace

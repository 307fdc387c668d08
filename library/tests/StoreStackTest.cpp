/*
 * Runs the store stack against a temporary home folder and checks where the store lies, when it is
 * opened and written, and what failures do to saving and quitting. The fixture derives the
 * expected paths from the home, while a scripted responder answers and records the modals, so
 * tests count errors instead of seeing windows. A failed open is reported once per turn of the
 * event loop, which is why some tests process events between requests. The read-only fixture saves
 * one song, leaves a second unsaved and then takes write access from the folder, so each save
 * attempt fails beside an intact old file.
 */
#include "FolderPermissions.h"

#include "library/Setlist.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/TemporaryHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so compare only with
// bytes known not to be empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. A failed or short write returns false, because the count
// written then differs from the size; the file is closed on return.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class StoreStackTest : public ::testing::Test {
protected:
    // The paths are spelled out here instead of being asked from the stack, so a stack that moved
    // its file would fail the tests.
    QString supportFolder() const { return home_.path() + QStringLiteral("/Library/Application Support"); }
    QString storeFolder() const { return supportFolder() + QStringLiteral("/com.nortig.Velmara"); }
    QString storeFile() const { return storeFolder() + QStringLiteral("/Marquill.storedata"); }

    // Leaves out alerts and keeps the order of presentation. The list is a fresh copy on every
    // call, so a count taken earlier does not grow.
    QList<ShownModal> errorsShown() const
    {
        QList<ShownModal> errors;
        for (const ShownModal& shown : responder_.shown())
            if (shown.kind == ShownModal::Kind::Error)
                errors.append(shown);
        return errors;
    }

    // A saved store holding one song titled `title`.
    void saveStoreWithSong(const QString& title)
    {
        // This stack is gone when the helper returns, so a stack made afterwards can get the song
        // only from the file. A failed ASSERT here leaves only the helper, not the calling test.
        StoreStack stack;
        auto* song = dynamic_cast<Song*>(stack.managedObjectContext()->insertNewObject(QStringLiteral("Song")));
        ASSERT_NE(song, nullptr);
        song->setTitle(title);
        stack.saveAction();
        ASSERT_TRUE(QFileInfo::exists(storeFile()));
    }

    // Base members are built before any StoreStack of a test, the derived fixture's stack_
    // included, and are destroyed after it.
    testsupport::TemporaryHome home_;
    ScriptedModalResponder responder_;
};

} // namespace

TEST_F(StoreStackTest, PlacesTheStoreInTheApplicationSupportFolder)
{
    StoreStack stack;
    EXPECT_EQ(stack.applicationDocumentsDirectory(), QUrl::fromLocalFile(storeFolder()));
    EXPECT_EQ(stack.storeFilePath(), storeFile());
    ASSERT_NE(stack.managedObjectModel(), nullptr);
    EXPECT_EQ(stack.managedObjectModel()->name(), QStringLiteral("VelmaraTwo"));
}

TEST_F(StoreStackTest, FirstRunCreatesTheFolderAndOpensAnEmptyStoreWithoutError)
{
    StoreStack stack;
    // Has to be asked before managedObjectContext(), which makes the context on first use; the
    // second call below must return that same context.
    EXPECT_FALSE(stack.hasManagedObjectContext());
    ManagedObjectContext* context = stack.managedObjectContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(stack.managedObjectContext(), context);
    // Opening makes the folder but not the file: the file appears only when a save has changes to
    // write.
    EXPECT_TRUE(QFileInfo(storeFolder()).isDir());
    FetchRequest songs;
    songs.entityName = QStringLiteral("Song");
    EXPECT_TRUE(context->executeFetchRequest(songs).isEmpty());
    EXPECT_TRUE(responder_.shown().isEmpty());

    stack.saveAction(); // no changes: nothing is written
    EXPECT_FALSE(QFileInfo::exists(storeFile()));
    EXPECT_TRUE(stack.applicationShouldTerminate());
    EXPECT_FALSE(QFileInfo::exists(storeFile()));
    EXPECT_TRUE(responder_.shown().isEmpty());
}

TEST_F(StoreStackTest, AFileWhereTheFolderShouldBeFailsOnceATurnAndEveryLaterTurnTriesAgain)
{
    ASSERT_TRUE(QDir().mkpath(supportFolder()));
    // With a plain file at the folder's path, the folder can be neither found nor made.
    ASSERT_TRUE(writeAll(storeFolder(), "not a folder"));
    StoreStack stack;
    EXPECT_EQ(stack.managedObjectContext(), nullptr);
    EXPECT_EQ(stack.persistentStoreCoordinator(), nullptr);
    stack.saveAction();
    EXPECT_EQ(stack.windowWillReturnUndoManager(), nullptr);
    ASSERT_EQ(errorsShown().size(), 1); // the four requests of one turn of the event loop

    // Ends the turn that failed. Without this the two requests below would still belong to it and
    // the count would stay at 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(stack.managedObjectContext(), nullptr);
    EXPECT_EQ(stack.persistentStoreCoordinator(), nullptr);
    const QList<ShownModal> errors = errorsShown();
    ASSERT_EQ(errors.size(), 2); // tried again in the next turn
    for (const ShownModal& shown : errors) {
        ASSERT_TRUE(shown.error);
        EXPECT_EQ(shown.error->domain, QStringLiteral("YOUR_ERROR_DOMAIN"));
        EXPECT_EQ(shown.error->code, 9999);
        EXPECT_EQ(shown.error->localizedDescription(), QStringLiteral("Failed to initialize the application's saved data"));
        EXPECT_EQ(shown.error->localizedFailureReason(),
            QStringLiteral("Expected a folder to store application data, found a file (%1).").arg(storeFolder()));
        EXPECT_FALSE(shown.error->underlyingError());
    }
    // No context was ever made, so quitting quits at once without trying the store again.
    EXPECT_TRUE(stack.applicationShouldTerminate());
    EXPECT_EQ(responder_.shown().size(), 2);
    // The file in the way is neither replaced nor emptied by the failed attempts.
    EXPECT_EQ(readAll(storeFolder()), QByteArray("not a folder"));

    // Once the file has gone, a request of a later turn opens the store.
    ASSERT_TRUE(QFile::remove(storeFolder()));
    // The last failure belongs to the current turn, so a new one must begin before the stack tries
    // again.
    QCoreApplication::processEvents();
    EXPECT_NE(stack.managedObjectContext(), nullptr);
    EXPECT_EQ(responder_.shown().size(), 2);
}

TEST_F(StoreStackTest, ADamagedStoreFileFailsAndStaysByteForByte)
{
    ASSERT_TRUE(QDir().mkpath(storeFolder()));
    // Starts like a real store, but the tag is never closed and the 300 control bytes after it are
    // not allowed in XML, so parsing must fail.
    const QByteArray damaged = QByteArray("<?xml version=\"1.0\"?>\n<velmaraStore version=\"1\" model=\"VelmaraTwo\"") + QByteArray(300, '\x07');
    ASSERT_TRUE(writeAll(storeFile(), damaged));
    // Taken before the stack exists, so that even a rewrite with identical bytes could show up as
    // a newer time.
    const QDateTime modified = QFileInfo(storeFile()).lastModified();
    {
        StoreStack stack;
        EXPECT_EQ(stack.managedObjectContext(), nullptr);
        ASSERT_EQ(errorsShown().size(), 1);
        // Copied, because the list returned by errorsShown() is gone at the end of this statement.
        const Error error = *errorsShown().first().error;
        EXPECT_EQ(error.code, 9999);
        EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("There was an error creating or loading the application's saved data."));
        // Unlike the blocked folder, a damaged file comes with an underlying error that names the
        // file.
        ASSERT_TRUE(error.underlyingError());
        EXPECT_EQ(error.underlyingError()->userInfo.value(QString::fromLatin1(NSFilePathErrorKey)).toString(), storeFile());
        // Still the turn of the first failure, so the count stays 1; after processEvents() the
        // next save tries to open the store again and makes it 2.
        stack.saveAction();
        EXPECT_EQ(errorsShown().size(), 1);
        QCoreApplication::processEvents();
        stack.saveAction();
        EXPECT_EQ(errorsShown().size(), 2);
        EXPECT_TRUE(stack.applicationShouldTerminate());
    }
    // Checked after the stack's scope has closed, so its destruction is covered too.
    EXPECT_EQ(readAll(storeFile()), damaged);
    EXPECT_EQ(QFileInfo(storeFile()).lastModified(), modified);
    // Hidden files are listed as well, to catch a temporary or backup file left beside the store.
    EXPECT_EQ(QDir(storeFolder()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("Marquill.storedata")});
}

TEST_F(StoreStackTest, SaveActionWritesChangesThatTheNextRunReads)
{
    saveStoreWithSong(QStringLiteral("Intro"));
    StoreStack next;
    FetchRequest songs;
    songs.entityName = QStringLiteral("Song");
    const QList<ManagedObject*> found = next.managedObjectContext()->executeFetchRequest(songs);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(dynamic_cast<Song*>(found.first())->title(), QStringLiteral("Intro"));
    EXPECT_TRUE(responder_.shown().isEmpty());
}

TEST_F(StoreStackTest, UndoManagerOfTheWindowUndoesRecordChanges)
{
    StoreStack stack;
    // Asked before any context exists, so this request alone must make one.
    UndoManager* undo = stack.windowWillReturnUndoManager();
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo, stack.managedObjectContext()->undoManager());
    auto* setlist = dynamic_cast<Setlist*>(stack.managedObjectContext()->insertNewObject(QStringLiteral("Setlist")));
    // Undoing the insertion marks the object as deleted but does not free it: the same pointer is
    // asked again after undo and after redo.
    undo->undo();
    EXPECT_TRUE(setlist->isDeleted());
    undo->redo();
    EXPECT_FALSE(setlist->isDeleted());
}

TEST_F(StoreStackTest, AnEditThatCannotBeFinishedCancelsTheQuit)
{
    StoreStack stack;
    // Only the address matters, as the editor's identity; objectDidEndEditing must be given the
    // same one. The context has no changes, so the refusing callback alone stops the quit.
    int editor = 0;
    stack.managedObjectContext()->objectDidBeginEditing(&editor, [] { return false; });
    EXPECT_FALSE(stack.applicationShouldTerminate());
    stack.managedObjectContext()->objectDidEndEditing(&editor);
    EXPECT_TRUE(stack.applicationShouldTerminate());
}

// A save into a store folder that has become read-only.
class ReadOnlyStoreFolderTest : public StoreStackTest {
protected:
    // The order matters: the store is saved and its bytes are noted while the folder is writable,
    // then an unsaved song is added, and write access goes last.
    void SetUp() override
    {
        saveStoreWithSong(QStringLiteral("Saved"));
        before_ = readAll(storeFile());
        stack_.managedObjectContext()->insertNewObject(QStringLiteral("Song"));
        // The folder can still be listed and its files read, but nothing in it can be created,
        // renamed or removed.
        ASSERT_TRUE(QFile::setPermissions(storeFolder(), QFile::ReadOwner | QFile::ExeOwner));
        // A process with root rights may ignore folder permissions, and the save would then
        // succeed. A skip here keeps the test body from running, but TearDown still runs.
        if (!permissions_.active())
            GTEST_SKIP() << "this process cannot make folder permissions apply to itself";
    }
    void TearDown() override
    {
        // Gives write access back before the fixture's members are destroyed, since files in a
        // read-only folder cannot be deleted.
        QFile::setPermissions(storeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void expectChangesKeptAndOldFileWhole()
    {
        EXPECT_TRUE(stack_.managedObjectContext()->hasChanges());
        EXPECT_EQ(readAll(storeFile()), before_);
        EXPECT_EQ(QDir(storeFolder()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("Marquill.storedata")});
    }

    StoreStack stack_;
    QByteArray before_;
    librarytests::PermissionsApplyToRoot permissions_;
};

TEST_F(ReadOnlyStoreFolderTest, SaveActionPresentsTheErrorAndKeepsTheChanges)
{
    stack_.saveAction();
    ASSERT_EQ(errorsShown().size(), 1);
    // 9999 is the code of a failed open, so another code shows that the error comes from the save
    // itself.
    EXPECT_NE(errorsShown().first().error->code, 9999);
    EXPECT_FALSE(errorsShown().first().error->localizedFailureReason().isEmpty());
    expectChangesKeptAndOldFileWhole();
}

TEST_F(ReadOnlyStoreFolderTest, QuitAsksWithQuitAnywayFirstAndCancelKeepsRunning)
{
    // Answers are used in the order the modals appear: first the error, then the alert.
    responder_.queueButton(1000); // the error presentation's OK
    responder_.queueButtonTitled(QStringLiteral("Cancel"));
    EXPECT_FALSE(stack_.applicationShouldTerminate());
    ASSERT_EQ(responder_.shown().size(), 2);
    EXPECT_EQ(responder_.shown()[0].kind, ShownModal::Kind::Error);
    const ShownModal& alert = responder_.shown()[1];
    EXPECT_EQ(alert.kind, ShownModal::Kind::Alert);
    EXPECT_EQ(alert.messageText, QStringLiteral("Could not save changes while quitting. Quit anyway?"));
    EXPECT_EQ(alert.informativeText,
        QStringLiteral("Quitting now will lose any changes you have made since the last successful save"));
    EXPECT_EQ(alert.buttons, (QStringList {QStringLiteral("Quit anyway"), QStringLiteral("Cancel")}));
    expectChangesKeptAndOldFileWhole();

    // No events are processed between the two quits, yet the error is expected again: the limit of
    // one per turn applies to opening, not to saving. Two more modals bring the count to 4.
    responder_.queueButton(1000);
    responder_.queueButtonTitled(QStringLiteral("Quit anyway"));
    EXPECT_TRUE(stack_.applicationShouldTerminate());
    EXPECT_EQ(responder_.shown().size(), 4);
    EXPECT_EQ(readAll(storeFile()), before_);
}

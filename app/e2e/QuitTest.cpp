// Quitting on the test JACK server: the store is saved before MIDI goes away, and a failed save asks
// whether to quit anyway.
#include "app/AppDelegate.h"
#include "app/MainInterface.h"
#include "app/testsupport/JackAppTest.h"
#include "library/Setlist.h"
#include "library/StoreStack.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace {

using testsupport::runEventLoopUntil;

// The tests look for this name as UTF-8 bytes in the store file, so it must not occur there before
// the rename.
const QString kNewName = QStringLiteral("Renamed Show");

// Each test has a running application with three songs. The rename supplies an unsaved change, and
// the store file on disk, not the objects in memory, shows whether it was saved.
class Quit : public JackAppTest {
protected:
    void SetUp() override
    {
        JackAppTest::SetUp();
        // A skip or a failed assertion in the base SetUp returns only from that function. Without
        // this check the application would be started here all the same.
        if (IsSkipped() || HasFatalFailure())
            return;
        app.seedStore(app.threeSongs());
        app.start();
        // The port must exist first, or there would be no departure for the tests to observe.
        ASSERT_FALSE(virtualInput().isEmpty());
    }

    // With no setlist, value(0) gives null and the assertion stops here. The check for changes
    // makes sure the quit really has something to save.
    void renameTheSetlist()
    {
        auto* setlist = dynamic_cast<Setlist*>(app.interface().allSetlistsArrayController()->arrangedObjects().value(0));
        ASSERT_NE(setlist, nullptr);
        setlist->setName(kNewName);
        ASSERT_TRUE(app.controller().managedObjectContext()->hasChanges());
    }

    // A file that cannot be opened reads as empty, so a missing store counts as not saved.
    QByteArray storeFileContent() const
    {
        QFile file(app.storeFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Reads the store file inside the notification of the first port that goes away, as a look
    // after the quit could not tell which came first. Later departures leave the result alone. The
    // mutex guards it between the handler and the waiting event loop.
    void expectSavedBeforeMidiGoes(const std::function<void()>& quit)
    {
        std::mutex access;
        std::optional<bool> savedWhenMidiWent;
        peer->setPortUnregisteredHandler([&](const QString&) {
            std::lock_guard lock(access);
            if (!savedWhenMidiWent)
                savedWhenMidiWent = storeFileContent().contains(kNewName.toUtf8());
        });
        quit();
        const bool midiWent = runEventLoopUntil([&] {
            std::lock_guard lock(access);
            return savedWhenMidiWent.has_value();
        });
        // The handler refers to local variables, so it is taken off before the assertion below can
        // leave the function.
        peer->setPortUnregisteredHandler({});
        ASSERT_TRUE(midiWent);
        EXPECT_TRUE(*savedWhenMidiWent);
    }

};

// Renames the setlist, quits one way or the other, and tells whether the store file held the new name
// when the first of the application's MIDI ports went away.
TEST_F(Quit, terminationSavesTheStoreBeforeMidiIsDisconnected)
{
    renameTheSetlist();
    expectSavedBeforeMidiGoes([this] { app.controller().applicationWillTerminate(); });
}

TEST_F(Quit, theQuitCommandSavesTheStoreBeforeMidiIsDisconnected)
{
    renameTheSetlist();
    // True means that the quit goes ahead; with a successful save no question has to be answered.
    expectSavedBeforeMidiGoes([this] { EXPECT_TRUE(app.controller().terminate(nullptr)); });
}

TEST_F(Quit, aFailedSaveShowsTheErrorThenAsksWhetherToQuitAnyway)
{
    struct Case {
        QString answer;
        bool terminates;
    };
    // Cancel comes first because it leaves the application running with its changes for the second
    // round.
    for (const Case& c : {Case {StoreStack::cancelButton, false}, Case {StoreStack::quitAnywayButton, true}}) {
        SCOPED_TRACE(c.answer.toStdString());
        ScriptedModalResponder responder;
        renameTheSetlist();
        app.makeStoreUnwritable();
        // The answers are used in the order of the dialogs: this one closes the error, the next
        // one answers the question.
        responder.queueButton(AlertFirstButtonReturn);
        responder.queueButtonTitled(c.answer);

        EXPECT_EQ(app.controller().terminate(nullptr), c.terminates);

        // Stops the test before at(0) and at(1) could reach past the end of the list.
        ASSERT_EQ(responder.shown().size(), 2);
        EXPECT_EQ(responder.shown().at(0).kind, ShownModal::Kind::Error);
        const ShownModal& question = responder.shown().at(1);
        EXPECT_EQ(question.messageText, QStringLiteral("Could not save changes while quitting. Quit anyway?"));
        EXPECT_EQ(question.informativeText,
            QStringLiteral("Quitting now will lose any changes you have made since the last successful save"));
        EXPECT_EQ(question.buttons, (QStringList {QStringLiteral("Quit anyway"), QStringLiteral("Cancel")}));
        if (!c.terminates) {
            // Still running with its changes, MIDI still up.
            EXPECT_TRUE(app.controller().managedObjectContext()->hasChanges());
            EXPECT_FALSE(virtualInput(1000).isEmpty());
        }
        // Clears the directory at the store file's path, so that the next round can make the store
        // unwritable from the same starting point.
        QDir(app.storeFilePath()).removeRecursively();
    }
}

} // namespace

// Quitting and ending: one decision per request to quit, termination once, the settings saved with it,
// and the requests to end from outside (termination signals, the session manager) that no dialog holds up.
#include "InProcessApp.h"

#include "library/Prefs.h"
#include "library/Setlist.h"
#include "library/StoreStack.h"
#include "midi/MainMidi.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "platform/ui/Window.h"
#include "preferences/MyPrefsWindowController.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>

namespace {

// The unsaved change of these tests: finding this name in the store shows that a save took place.
const QString kNewName = QStringLiteral("Renamed Show");
// Differs from EXIT_SUCCESS and EXIT_FAILURE, so a loop stopped by the watchdog cannot pass for
// one that the application ended.
constexpr int kLoopNeverEnded = 99;

// Each test changes a setlist name, or a setting, and then asks the application to end. What
// happened is read from the termination status, the dialogs shown, the stored data and the
// presence of the virtual MIDI input.
class Termination : public InProcessApp {
protected:
    // The application's virtual input appears to the MIDI system as a destination, so its absence
    // shows that MIDI has been disconnected.
    static bool virtualInputExists()
    {
        for (std::size_t i = 0; i < MidiSystem::numberOfDestinations(); ++i)
            if (MidiSystem::stringProperty(MidiSystem::destination(i), MidiProperty::name) == MainMidi::virtualInputName)
                return true;
        return false;
    }

    // Leaves the context with a change to save. It takes the harness as an argument because some
    // tests use a `fresh` one; a failed assertion ends this helper but not the test that called
    // it.
    static void renameTheSetlist(AppHarness& harness)
    {
        auto* setlist = dynamic_cast<Setlist*>(harness.interface().allSetlistsArrayController()->arrangedObjects().value(0));
        ASSERT_NE(setlist, nullptr);
        setlist->setName(kNewName);
    }

    // Runs the application's main event loop with `request` as its first event, as a running application
    // takes a request; returns the loop's exit code, kLoopNeverEnded when the loop does not end by itself.
    static int runMainLoopWith(const std::function<void()>& request)
    {
        // Queued rather than called directly: a call to exit has no effect before exec is running,
        // so the request has to arrive from inside the loop.
        QTimer::singleShot(0, QCoreApplication::instance(), request);
        // Ends a loop that nothing else ends after ten seconds. As a local it is destroyed on
        // return and cannot stop a later loop.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(kLoopNeverEnded); });
        watchdog.start(10000);
        return QCoreApplication::exec();
    }

    // A failed save shows two dialogs in a row, the error and then the question whether to quit,
    // so each attempt uses up two answers in this order.
    static void queueFailedSaveAnswers(ScriptedModalResponder& responder, const QString& answer)
    {
        responder.queueButton(AlertFirstButtonReturn); // the save's error
        responder.queueButtonTitled(answer);
    }
};

// With a save that fails, "Quit anyway" ends the application: nothing asks again, MIDI goes once.
TEST_F(Termination, aRequestToQuitAsksOnceAndQuitAnywayEndsTheMainLoop)
{
    const struct {
        const char* name;
        std::function<void(AppHarness&)> request;
    } requests[] = {
        {"the Quit command", [](AppHarness& harness) { harness.controller().terminate(nullptr); }},
        {"closing the main window", [](AppHarness& harness) { harness.interface().mainWindow()->close(); }},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.name);
        AppHarness fresh;
        fresh.seedStore(fresh.threeSongs());
        fresh.start();
        renameTheSetlist(fresh);
        // Made unwritable after the launch, so the store opens normally and the save at quitting
        // is the one that fails.
        fresh.makeStoreUnwritable();
        ScriptedModalResponder responder;
        queueFailedSaveAnswers(responder, StoreStack::quitAnywayButton);
        queueFailedSaveAnswers(responder, StoreStack::cancelButton); // for a second question, which must not come

        EXPECT_EQ(runMainLoopWith([&] { r.request(fresh); }), EXIT_SUCCESS);

        EXPECT_EQ(responder.shown().size(), 2);
        // Four answers were queued and one request uses two; the Cancel pair must be left over. A
        // second question would have consumed it.
        EXPECT_EQ(responder.pendingAnswers(), 2);
        EXPECT_EQ(fresh.controller().terminationStatus(), EXIT_SUCCESS);
        EXPECT_FALSE(virtualInputExists());
    }
}

TEST_F(Termination, afterCancelTheApplicationRunsWithMidiAndTheNextRequestAsksAgain)
{
    startWith(app.threeSongs());
    renameTheSetlist(app);
    app.makeStoreUnwritable();
    ScriptedModalResponder responder;
    queueFailedSaveAnswers(responder, StoreStack::cancelButton);
    queueFailedSaveAnswers(responder, StoreStack::quitAnywayButton);

    // Both requests run within one event of the loop. The first is cancelled and returns false,
    // and the state is checked before the second one ends the application.
    const int status = runMainLoopWith([&] {
        EXPECT_FALSE(controller().terminate(nullptr));
        EXPECT_EQ(responder.shown().size(), 2);
        EXPECT_TRUE(virtualInputExists());
        // The rename must survive the cancelled request, both for the user and so that the next
        // request has something to ask about.
        EXPECT_TRUE(controller().managedObjectContext()->hasChanges());
        EXPECT_FALSE(controller().terminationStatus().has_value());
        EXPECT_TRUE(controller().terminate(nullptr));
    });

    EXPECT_EQ(status, EXIT_SUCCESS);
    // Two dialogs for each of the two requests.
    EXPECT_EQ(responder.shown().size(), 4);
    EXPECT_FALSE(virtualInputExists());
}

// The output device's choice is saved with no other setting; termination keeps it.
TEST_F(Termination, anOutputDeviceChosenWithoutASaveIsInTheSettingsAfterQuitting)
{
    // Added before the launch so that the preferences have more than one output to offer.
    devices->addDestination({QStringLiteral("C"), {}, {}, 3});
    devices->addDestination({QStringLiteral("D"), {}, {}, 4});
    startWith(app.threeSongs());
    controller().openPreferencesWindow(nullptr);
    MyPrefsWindowController& preferences = MyPrefsWindowController::sharedPrefsWindowController();
    PopUpButton* outputs = preferences.prefsMidiOutPortPopUp();
    ASSERT_GE(outputs->numberOfItems(), 2);
    outputs->setCurrentIndex(1);
    // setCurrentIndex does not emit `activated`, which Qt keeps for choices made by the user, so
    // the signal is sent by hand.
    emit outputs->activated(1);
    preferences.window()->hide();
    // A new Prefs object still reads 0, which shows that the choice has not been saved yet and
    // that the 1 found below comes from termination.
    ASSERT_EQ(Prefs().prefsSelectedMidiOutDevice(), 0);

    EXPECT_TRUE(controller().terminate(nullptr));

    EXPECT_EQ(Prefs().prefsSelectedMidiOutDevice(), 1);
}

TEST_F(Termination, withoutAskingTheStoreIsSavedAndMidiDisconnected)
{
    startWith(app.threeSongs());
    renameTheSetlist(app);
    // No answers are queued, because no dialog may appear on this path.
    ScriptedModalResponder responder;

    controller().terminateWithoutAsking();

    EXPECT_EQ(controller().terminationStatus(), EXIT_SUCCESS);
    EXPECT_EQ(app.storedSetlistNames(), QStringList {kNewName});
    EXPECT_FALSE(virtualInputExists());
    EXPECT_TRUE(responder.shown().isEmpty());
}

TEST_F(Termination, withoutAskingAFailedSaveIsToldOnTheStandardErrorAndEndsWithStatusOne)
{
    startWith(app.threeSongs());
    renameTheSetlist(app);
    app.makeStoreUnwritable();
    ScriptedModalResponder responder;

    // Captures just this call, so the text found below was written by it.
    testing::internal::CaptureStderr();
    controller().terminateWithoutAsking();
    const std::string standardError = testing::internal::GetCapturedStderr();

    EXPECT_NE(standardError.find("velmara: the library could not be saved"), std::string::npos) << standardError;
    EXPECT_EQ(controller().terminationStatus(), EXIT_FAILURE);
    EXPECT_FALSE(virtualInputExists());
    // Ended: a Quit that follows neither asks nor terminates again.
    EXPECT_TRUE(controller().terminate(nullptr));
    EXPECT_TRUE(responder.shown().isEmpty());
    // The later Quit returns true as already ended, and must not replace the failure status with
    // success.
    EXPECT_EQ(controller().terminationStatus(), EXIT_FAILURE);
}

TEST_F(Termination, theSessionManagersRequestSavesStoreAndSettingsAndTheApplicationGoesOn)
{
    startWith(app.threeSongs());
    renameTheSetlist(app);
    // Changed without an explicit save, so the 2 read back through a new Prefs object must have
    // been written by commitData.
    app.interface().prefs().setPrefsSelectedMidiOutDevice(2);
    ScriptedModalResponder responder;

    controller().commitData();

    EXPECT_EQ(app.storedSetlistNames(), QStringList {kNewName});
    EXPECT_EQ(Prefs().prefsSelectedMidiOutDevice(), 2);
    EXPECT_FALSE(controller().managedObjectContext()->hasChanges());
    // Saving for the session manager is not quitting: no status is set, the virtual input stays,
    // and the application can carry on if the session does not end.
    EXPECT_FALSE(controller().terminationStatus().has_value());
    EXPECT_TRUE(virtualInputExists());
    EXPECT_TRUE(responder.shown().isEmpty());
}

} // namespace

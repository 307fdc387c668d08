/*
 * Runs alerts and error panels with nobody at the screen and checks what the caller gets back and
 * what was shown. Most tests put a ScriptedModalResponder on the stack, queue answers in it, run
 * the modal and then read its record of shown modals and its count of unanswered ones. The
 * responder is not passed to the alert, so it has to exist before runModal() is called. The test
 * of the Return and Escape keys creates no responder: it lets the box open and presses keys in it
 * from a timer.
 */
#include "platform/ui/Alert.h"
#include "platform/ui/ErrorPresentation.h"
#include "platform/ui/ScriptedModalResponder.h"

#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The order of the two addButtonWithTitle calls fixes the codes the tests expect: "Quit anyway"
// comes first and returns 1000, "Cancel" comes second and returns 1001.
Alert quitAlert()
{
    Alert alert;
    alert.setMessageText("Could not save changes while quitting. Quit anyway?");
    alert.setInformativeText("Quitting now will lose any changes you have made since the last successful save");
    alert.addButtonWithTitle("Quit anyway");
    alert.addButtonWithTitle("Cancel");
    return alert;
}

} // namespace

TEST(Alert, ReturnsThePressedButtonCountedFrom1000)
{
    // Each case answers the same question in one way, by code or by title, so both routes are seen
    // to end in the same numbers.
    struct Case {
        std::function<void(ScriptedModalResponder&)> answer;
        int expected;
    };
    const std::vector<Case> cases = {
        { [](auto& r) { r.queueButton(AlertFirstButtonReturn); }, 1000 },
        { [](auto& r) { r.queueButton(AlertSecondButtonReturn); }, 1001 },
        { [](auto& r) { r.queueButtonTitled("Cancel"); }, 1001 },
        { [](auto& r) { r.queueButtonTitled("Quit anyway"); }, 1000 },
    };
    for (const Case& c : cases) {
        // A new responder for each case keeps the counts below about one answer: it was used up,
        // so 0 are pending, and no fallback was needed, so 0 are unanswered.
        ScriptedModalResponder responder;
        c.answer(responder);
        EXPECT_EQ(quitAlert().runModal(), c.expected);
        EXPECT_EQ(responder.pendingAnswers(), 0);
        EXPECT_EQ(responder.unansweredCount(), 0);
    }
}

TEST(Alert, RecordsTextsStyleAndButtonsInOrder)
{
    ScriptedModalResponder responder;
    responder.queueButton(1001);
    Alert alert = quitAlert();
    alert.setAlertStyle(AlertStyle::Critical);
    alert.runModal();

    // The test has to stop here if nothing was recorded, because first() must not be called on an
    // empty list.
    ASSERT_EQ(responder.shown().size(), 1);
    const ShownModal& shown = responder.shown().first();
    EXPECT_EQ(shown.kind, ShownModal::Kind::Alert);
    EXPECT_EQ(shown.messageText, "Could not save changes while quitting. Quit anyway?");
    EXPECT_EQ(shown.informativeText,
        "Quitting now will lose any changes you have made since the last successful save");
    EXPECT_EQ(shown.style, AlertStyle::Critical);
    EXPECT_EQ(shown.buttons, QStringList({ "Quit anyway", "Cancel" }));
    EXPECT_EQ(shown.response, 1001);
}

TEST(Alert, WithoutButtonsShowsTheDefaultButton)
{
    ScriptedModalResponder responder;
    Alert alert;
    alert.setMessageText("Midi Settings");
    alert.setInformativeText("Please set your Midi Preferences");
    // Nothing is queued, so the result is the fallback to the first button and the run counts as
    // unanswered. The alert was given no button, yet one titled "OK" is recorded.
    EXPECT_EQ(alert.runModal(), AlertFirstButtonReturn);
    ASSERT_EQ(responder.shown().size(), 1);
    EXPECT_EQ(responder.shown().first().buttons, QStringList({ "OK" }));
    EXPECT_EQ(responder.unansweredCount(), 1);
}

TEST(Alert, UnknownAnswerPressesTheFirstButtonAndIsCounted)
{
    ScriptedModalResponder responder;
    // The title matches neither button. The fallback returns the same 1000 as a real press of
    // "Quit anyway", and only the unanswered count of 1 tells the two apart.
    responder.queueButtonTitled("No such button");
    EXPECT_EQ(quitAlert().runModal(), AlertFirstButtonReturn);
    EXPECT_EQ(responder.unansweredCount(), 1);
}

TEST(Alert, AnswersAreTakenInOrder)
{
    ScriptedModalResponder responder;
    responder.queueButton(1001);
    responder.queueButton(1000);
    EXPECT_EQ(quitAlert().runModal(), 1001);
    EXPECT_EQ(quitAlert().runModal(), 1000);
    EXPECT_EQ(responder.shown().size(), 2);
}

TEST(ErrorPresentation, ShowsDescriptionReasonAndSuggestionAsAnUnresolvedError)
{
    ScriptedModalResponder responder;
    Error error = Error::make("YOUR_ERROR_DOMAIN", 9999, "Failed to initialize the application's saved data",
        "There was an error creating or loading the application's saved data.");
    // The suggestion is added to the failure reason after a line break, so both end up in the
    // informative text checked below.
    error.userInfo.insert(NSLocalizedRecoverySuggestionErrorKey, "Try again.");

    EXPECT_FALSE(presentError(error));

    ASSERT_EQ(responder.shown().size(), 1);
    const ShownModal& shown = responder.shown().first();
    EXPECT_EQ(shown.kind, ShownModal::Kind::Error);
    EXPECT_EQ(shown.messageText, "Failed to initialize the application's saved data");
    EXPECT_EQ(shown.informativeText, "There was an error creating or loading the application's saved data.\nTry again.");
    EXPECT_EQ(shown.style, AlertStyle::Critical);
    EXPECT_EQ(shown.buttons, QStringList({ "OK" }));
    ASSERT_TRUE(shown.error.has_value());
    EXPECT_EQ(shown.error->code, 9999);
}

TEST(ErrorPresentation, ThenTheNextAlertTakesTheNextAnswer)
{
    ScriptedModalResponder responder;
    // An error takes its answer from the same queue as an alert: "OK" goes to the error and
    // "Cancel" is left for the question. If the error took none, the question would be given "OK",
    // which is not one of its buttons, and the unanswered count would not be 0.
    responder.queueButtonTitled("OK");
    responder.queueButtonTitled("Cancel");
    presentError(Error::make("Store", 1, "The file could not be saved."));
    EXPECT_EQ(quitAlert().runModal(), AlertSecondButtonReturn);
    ASSERT_EQ(responder.shown().size(), 2);
    EXPECT_EQ(responder.shown().at(0).kind, ShownModal::Kind::Error);
    EXPECT_EQ(responder.shown().at(1).kind, ShownModal::Kind::Alert);
    EXPECT_EQ(responder.unansweredCount(), 0);
}

// Return and Escape press Cancel in a question whose first button cannot be undone; every alert window
// carries the application's name.
TEST(Alert, ReturnAndEscapePressCancelInADestructiveQuestionAndTheWindowCarriesTheApplicationsName)
{
    // The display name belongs to the whole application, so the old one is kept here and put back
    // at the end for the tests that run later.
    const QString name = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmara"));
    struct Case {
        bool destructive;
        Qt::Key key;
        int expected;
    };
    // The third case is the counterpart: with the same buttons but no destructive mark, Return
    // presses the first button, 1000, and not Cancel, 1001.
    for (const Case& c : {Case {true, Qt::Key_Return, AlertSecondButtonReturn}, Case {true, Qt::Key_Escape, AlertSecondButtonReturn},
             Case {false, Qt::Key_Return, AlertFirstButtonReturn}}) {
        Alert alert;
        alert.setMessageText("Delete All Projects");
        alert.addButtonWithTitle("OK");
        alert.addButtonWithTitle("Cancel");
        alert.setDestructive(c.destructive);
        QString title;
        // runModal() blocks, so the key press has to be arranged before it. The timer fires inside
        // the box's event loop, waits until the box is the active modal widget, reads the title
        // while the box is still open and then presses the key that ends it.
        QTimer::singleShot(0, [&] {
            testsupport::runEventLoopUntil([] { return QApplication::activeModalWidget() != nullptr; });
            QWidget* box = QApplication::activeModalWidget();
            title = box->windowTitle();
            QTest::keyClick(box, c.key);
        });
        EXPECT_EQ(alert.runModal(), c.expected) << c.destructive << " " << c.key;
        EXPECT_EQ(title, QStringLiteral("Velmara"));
    }
    QGuiApplication::setApplicationDisplayName(name);
}

TEST(Alert, AnUnansweredDestructiveQuestionIsCancelled)
{
    ScriptedModalResponder responder;
    Alert alert = quitAlert();
    alert.setDestructive(true);
    // A plain alert without an answer falls back to its first button; the destructive mark moves
    // that fallback to "Cancel", 1001. The run still counts as unanswered.
    EXPECT_EQ(alert.runModal(), AlertSecondButtonReturn);
    EXPECT_EQ(responder.unansweredCount(), 1);
}

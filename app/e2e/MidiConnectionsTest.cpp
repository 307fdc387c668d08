// The application through a show as the JACK graph changes around it: a workstation and a foot
// controller, independent JACK clients, the devices chosen in the real preferences window.
#include "app/AppDelegate.h"
#include "app/MainInterface.h"
#include "app/testsupport/AppHarness.h"
#include "midi/MainMidi.h"
#include "platform/midisystem/JackBackend.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/PopUpButton.h"
#include "preferences/MyPrefsWindowController.h"
#include "tests/support/EventLoop.h"
#include "tests/support/JackServer.h"
#include "tests/support/JackTestClient.h"

#include <gtest/gtest.h>

namespace {

using testsupport::JackTestClient;
using testsupport::runEventLoopUntil;
using Bytes = JackTestClient::Bytes;

// Builds a port's full JACK name, "client:port". It matches the application's ports only while the
// backend is opened under MainMidi::clientName, as SetUp does.
QString own(const QString& shortName)
{
    return MainMidi::clientName + QLatin1Char(':') + shortName;
}

// Every test starts from the same wiring: the workstation is connected to both virtual ports, the
// pedal is connected to nothing yet, and the first of three songs is selected.
class MidiConnections : public testing::Test {
protected:
    void SetUp() override
    {
        const QString server = testsupport::JackServer::sharedServerName();
        if (server.isEmpty())
            GTEST_SKIP() << "VELMARA_TEST_JACK_SERVER names no JACK server";
        MidiSystem::installBackend(std::make_unique<JackBackend>(MainMidi::clientName));
        ASSERT_TRUE(MidiSystem::isConnected()); // the client is open before the others come
        daw = std::make_unique<JackTestClient>(server, "daw");
        foot = std::make_unique<JackTestClient>(server, "foot");
        dawIn = daw->addInput("daw-in");
        dawOut = daw->addOutput("daw-out");
        pedal = foot->addOutput("pedal");
        // The store is filled before the start so that the launch already finds the songs.
        app.seedStore(app.threeSongs());
        app.start();
        // The virtual ports are there to connect to only after the start. The sending port is
        // named first, so daw-in hears what the application sends and daw-out feeds its commands.
        ASSERT_TRUE(daw->connect(own(MainMidi::virtualOutputName), daw->fullName(dawIn)));
        ASSERT_TRUE(daw->connect(daw->fullName(dawOut), own(MainMidi::virtualInputName)));
        // A launch selects no row, and a next-song command without a selected row moves nothing.
        app.selectRunningOrderRow(0);
    }

    MyPrefsWindowController& preferences()
    {
        app.controller().openPreferences();
        return MyPrefsWindowController::sharedPrefsWindowController();
    }

    // The user picks the entry `title` of a device pop-up.
    static void choose(PopUpButton* popUp, const QString& title)
    {
        // A missing title gives -1. The assertion then ends only this helper, not the calling
        // test, and prints the entries the pop-up did offer.
        const int index = static_cast<int>(popUp->itemTitles().indexOf(title));
        ASSERT_GE(index, 0) << title.toStdString() << " in " << popUp->itemTitles().join(", ").toStdString();
        // The index is set before the signal goes out, so that a slot reading the pop-up's current
        // entry finds the new choice.
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
    }

    // Both directions must stand; losing either one counts as disconnected. The graph is asked
    // once, without waiting, so a connection still missing at that moment is reported.
    bool dawConnected() const
    {
        return daw->isConnected(own(MainMidi::virtualOutputName), daw->fullName(dawIn))
            && daw->isConnected(daw->fullName(dawOut), own(MainMidi::virtualInputName));
    }

    // Runs the event loop until exactly these bytes are among the arrivals at daw-in, or gives
    // false when the time is up. Older arrivals count too, so a repeated check for the same
    // message needs clearArrivals first.
    bool dawReceives(const Bytes& message)
    {
        return runEventLoopUntil([&] {
            const auto received = daw->received(dawIn);
            return std::find(received.begin(), received.end(), message) != received.end();
        });
    }

    // Declared before the peers and therefore destroyed after them: both JACK clients are gone
    // when the harness is torn down.
    AppHarness app;
    std::unique_ptr<JackTestClient> daw, foot;
    JackTestClient::PortId dawIn = -1, dawOut = -1, pedal = -1;
};

TEST_F(MidiConnections, workstationStaysConnectedThroughADeviceChoiceAndTheVirtualPortCheckBox)
{
    MyPrefsWindowController& window = preferences();
    choose(window.prefsMidiPortPopUp(), QStringLiteral("pedal"));
    EXPECT_TRUE(dawConnected()) << "after the device choice";
    // JACK carries data only between connected ports, so a message sent before this connection
    // stands would be lost.
    ASSERT_TRUE(foot->waitUntilConnected(foot->fullName(pedal), own("Input port#1")));
    // The pedal's data byte 101 must make the application send program 0x68, which is 104, from
    // its virtual output to daw-in.
    foot->send(pedal, {0xC0, 101});
    EXPECT_TRUE(dawReceives({0xC0, 0x68})) << "backup sync after the device choice";

    // The first click flips the box and the second puts it back, so the connections are checked
    // after a change in each direction.
    for (int click = 1; click <= 2; ++click) {
        window.prefsCreateVirtualPortCheckbox()->click();
        EXPECT_TRUE(dawConnected()) << "after the check box, click " << click;
        // Without this, the answer from the step before would satisfy dawReceives at once.
        daw->clearArrivals(dawIn);
        ASSERT_TRUE(foot->waitUntilConnected(foot->fullName(pedal), own("Input port#1")));
        foot->send(pedal, {0xC0, 101});
        EXPECT_TRUE(dawReceives({0xC0, 0x68})) << "backup sync after the check box, click " << click;
    }
    // The virtual input takes 127 itself as the next-song command, whereas a device such as the
    // pedal sends 126 for it.
    daw->send(dawOut, {0xC0, 127});
    EXPECT_TRUE(runEventLoopUntil([&] { return app.runningOrderRow() == 1; })) << "the workstation's command arrives";
}

TEST_F(MidiConnections, footControllerThatComesBackMovesTheRunningOrderWithoutAnyUserAction)
{
    choose(preferences().prefsMidiPortPopUp(), QStringLiteral("pedal"));
    ASSERT_TRUE(foot->reRegister(pedal, 300)); // unplugged and plugged in again
    // JACK drops a port's connections when the port is unregistered, and the test makes none
    // itself, so this wait succeeds only if the application connects the returned pedal again.
    ASSERT_TRUE(foot->waitUntilConnected(foot->fullName(pedal), own("Input port#1")));
    foot->send(pedal, {0xC0, 126});
    EXPECT_TRUE(runEventLoopUntil([&] { return app.runningOrderRow() == 1; }));
    EXPECT_TRUE(app.workstation().waitForOpenings(1));
    EXPECT_EQ(app.workstation().openedPaths(), QStringList{app.songPath(QStringLiteral("B.logicx"))});
}

// One foot controller for both jobs: one program change, one song further, one project.
TEST_F(MidiConnections, oneProgramChangeFromADeviceOnBothPortsMovesOneSongAndOpensOneProject)
{
    MyPrefsWindowController& window = preferences();
    choose(window.prefsMidiPortPopUp(), QStringLiteral("pedal"));
    window.prefsSpacebarMidiTriggerCheckBox()->click();
    choose(window.prefsSpacebarMidiTriggerPortPopup(), QStringLiteral("pedal"));
    // With two connections from the one pedal port, each message reaches the application twice.
    // Sending earlier could test a single delivery only.
    ASSERT_TRUE(runEventLoopUntil([&] { return foot->connections(foot->fullName(pedal)).size() == 2; }));

    foot->send(pedal, {0xC0, 126});
    ASSERT_TRUE(app.workstation().waitForOpenings(1));
    // Lets a second move or opening caused by the duplicate delivery happen before the counts are
    // taken; otherwise it could come too late to be noticed.
    ASSERT_TRUE(app.waitUntilIdle());
    EXPECT_EQ(app.runningOrderRow(), 1);
    EXPECT_EQ(app.workstation().openedPaths(), QStringList{app.songPath(QStringLiteral("B.logicx"))});
    EXPECT_EQ(app.scriptRuns(), 1);
}

} // namespace

// The program entry: the command line, the MIDI system on JACK, the window system's application, the
// main interface.
#include "AppDelegate.h"
#include "CommandLine.h"
#include "FirstExposure.h"
#include "MainInterface.h"

#include "midi/MainMidi.h"
#include "platform/foundation/TerminationSignals.h"
#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiSystem.h"

#include <QApplication>
#include <QSessionManager>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("velmara"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMARA_VERSION));
    CommandLine commandLine;
    if (const std::optional<int> exitCode = commandLine.answerBeforeStart(argc, argv))
        return *exitCode;

    // The MIDI system's thread starts first of all; its JACK client opens once the main window is on
    // screen, as libjack holds up every memory mapping of the process while it opens.
    auto jack = std::make_unique<JackBackend>(MainMidi::clientName, JackBackend::Opening::whenAsked);
    JackBackend* midiSystem = jack.get();
    MidiSystem::installBackend(std::move(jack));
    QApplication application(argc, argv);
    commandLine.process(application);
    // Lets the desktop match the windows to the installed desktop entry (its icon, its name).
    QGuiApplication::setDesktopFileName(QStringLiteral("velmara"));
    // Closing the main window goes through the quit decision like the Quit command.
    application.setQuitOnLastWindowClosed(false);
    MainInterface interface;
    AppDelegate& controller = interface.appDelegate();
    // Logout, shutdown and `kill` end the application as its Quit does, without a dialog; the session
    // manager's request to save is answered.
    TerminationSignals terminationSignals([&controller](int) { controller.terminateWithoutAsking(); });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &controller,
        [&controller](QSessionManager&) { controller.commitData(); });
    FirstExposure::whenShown(interface.mainWindow(), [midiSystem] { midiSystem->openNow(); });
    interface.launch();
    // A signal may have ended the application while the launch showed a dialog.
    if (const std::optional<int> status = controller.terminationStatus())
        return *status;
    return application.exec();
}

// The program entry: the command line, the MIDI system on JACK, the window system's application, the
// main interface.
#include "CommandLine.h"
#include "MainInterface.h"

#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiSystem.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("velmara"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMARA_VERSION));
    CommandLine commandLine;
    if (const std::optional<int> exitCode = commandLine.answerBeforeStart(argc, argv))
        return *exitCode;

    QApplication application(argc, argv);
    commandLine.process(application);
    MidiSystem::installBackend(std::make_unique<JackBackend>());
    // Closing the main window goes through the quit decision like the Quit command.
    application.setQuitOnLastWindowClosed(false);
    MainInterface interface;
    interface.launch();
    return application.exec();
}

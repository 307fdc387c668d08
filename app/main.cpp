// The program entry: the MIDI system on JACK, the window system's application, the main interface.
#include "MainInterface.h"

#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiSystem.h"

#include <QApplication>

int main(int argc, char** argv)
{
    MidiSystem::installBackend(std::make_unique<JackBackend>());
    QApplication application(argc, argv);
    // Closing the main window goes through the quit decision like the Quit command.
    application.setQuitOnLastWindowClosed(false);
    MainInterface interface;
    interface.launch();
    return application.exec();
}

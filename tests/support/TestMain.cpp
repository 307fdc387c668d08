// Shared main for every test executable: a QApplication on Qt's offscreen platform (unless the test
// environment names another), so that widgets, timers and queued calls work as in the application.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // An executable that asks for the X platform (a real drag needs it) runs on the test display when
    // there is one; with no display at all it runs offscreen, where its tests skip.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
        if (!qEnvironmentVariableIsEmpty("VELMARA_TEST_DISPLAY"))
            qputenv("DISPLAY", qgetenv("VELMARA_TEST_DISPLAY"));
        else if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

// The main window under a window manager that frames it: 486 by 660 with its title bar from the start,
// and the same after every pane switch.
#include "app/MainInterface.h"
#include "app/testsupport/AppHarness.h"
#include "platform/midisystem/InProcessBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "tests/support/EventLoop.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A window manager on the test display for the life of the object.
class WindowManager {
public:
    WindowManager()
    {
        // An empty path means openbox is not installed; started_ then stays false and the test is
        // skipped.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (program.isEmpty())
            return;
        process_.setProgram(program);
        process_.setArguments({QStringLiteral("--replace")});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        // A running process is not yet a working window manager, so up to 20 seconds more are
        // allowed for its announcement on the root window.
        started_ = process_.waitForStarted(5000) && testsupport::runEventLoopUntil([] { return managesTheScreen(); }, 20000);
    }
    ~WindowManager()
    {
        if (!started_)
            return;
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool started() const { return started_; }

private:
    // The window manager has announced itself on the root window, so it frames the windows mapped from now.
    static bool managesTheScreen()
    {
        // xprop prints a window id only when the property is set. If xprop cannot be started,
        // waitForFinished returns false and the answer is no.
        QProcess query;
        query.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        return query.waitForFinished(5000) && query.readAllStandardOutput().contains("window id");
    }

    QProcess process_;
    bool started_ = false;
};

TEST(WindowFrame, theFramedWindowIs486By660FromTheStartAndAfterEveryPaneSwitch)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "a framed window needs the X display";
    // Declared before the application, the manager is ready when the main window is mapped and is
    // stopped only after the application is gone.
    WindowManager manager;
    if (!manager.started())
        GTEST_SKIP() << "no window manager (openbox) to frame the window";
    MidiSystem::installBackend(std::make_unique<InProcessBackend>());
    AppHarness app;
    app.seedStore(app.threeSongs());
    app.start();
    Window* window = app.interface().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    // Without a frame both rectangles have the same size; they differ once the manager's title bar
    // and borders are known.
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return window->frameGeometry().size() != window->geometry().size(); }))
        << "the window manager framed the window";
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return window->frame().size() == QSize(486, 660); }))
        << "at start: " << window->frame().width() << " x " << window->frame().height();
    // The client area is measured only after the frame has settled, as the reference for each
    // switch below.
    const QSize client = window->geometry().size();

    SegmentedControl* panes = app.interface().topButtons();
    // The order enters segment 1 twice, first from the starting pane and later from segment 0.
    for (int segment : {1, 2, 0, 1}) {
        SCOPED_TRACE(segment);
        QTest::mouseClick(panes->buttonForSegment(segment), Qt::LeftButton);
        // The size is already right before a switch, so waiting for it would succeed at once; a
        // fixed pause gives a late resize time to show.
        testsupport::runEventLoopFor(100);
        EXPECT_EQ(window->frame().size(), QSize(486, 660));
        EXPECT_EQ(window->geometry().size(), client) << "the window keeps its size";
    }
}

} // namespace

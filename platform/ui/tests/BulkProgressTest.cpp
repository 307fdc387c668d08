/*
 * Drives BulkProgress through setDone() and checks when its dialog appears and what may run
 * meanwhile. With 0 as the last argument the first step already shows the dialog; with 60000 three
 * quick steps show none. During a step windows are repainted, but a timer that is due has to wait
 * for the normal event loop.
 */
#include "platform/ui/BulkProgress.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

TEST(BulkProgress, LongWorkShowsItsProgressAndLetsTheWindowsPaintButRunsNoTimer)
{
    PaintCounter window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    BulkProgress progress(QStringLiteral("Working"), 10, &window, 0);
    int timerRuns = 0;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++timerRuns; });
    timer.start(1);
    QElapsedTimer due;
    due.start();
    while (due.elapsed() < 5) // the timer is due before the next step
        ;
    const int paintsBefore = window.paints;
    window.update();
    progress.setDone(4);

    EXPECT_TRUE(progress.wasShown());
    const auto* dialog = window.findChild<QProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Working"));
    // The value is not the step count: 4 of 10 steps gives 400, which fits a scale of 1000.
    EXPECT_EQ(dialog->value(), 400);
    EXPECT_GT(window.paints, paintsBefore);
    EXPECT_EQ(timerRuns, 0);
    // The timer runs now, which shows that setDone() held it back and did not lose it.
    QCoreApplication::processEvents();
    EXPECT_EQ(timerRuns, 1);
}

TEST(BulkProgress, WorkDoneBeforeItsTimeShowsNothing)
{
    QWidget window;
    {
        BulkProgress progress(QStringLiteral("Working"), 3, &window, 60000);
        for (int done = 1; done <= 3; ++done)
            progress.setDone(done);
        EXPECT_FALSE(progress.wasShown());
    }
    EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);
}

/*
 * Checks open panels, popovers and pasteboards by what a caller gets back from them. Open panels
 * are run in two ways: with a ScriptedModalResponder that answers for the user, and as the real
 * file dialog, worked from a timer by chooseInRealPanel(). The popover is placed against a shown
 * widget. The pasteboard wraps a QMimeData owned by the test, so the system clipboard is not
 * involved.
 */
#include "platform/ui/OpenPanel.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "platform/ui/TextField.h"

#include "tests/support/EventLoop.h"
#include "tests/support/TemporaryHome.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(OpenPanel, ScriptedAnswersConfirmWithPathsOrCancel)
{
    ScriptedModalResponder responder;
    responder.queueOpenPanelPaths({ "/music/My Song.logicx" });
    // The second answer is for a second run of the same panel. A cancel has to clear the paths of
    // the first run, or a caller could take the old choice for a new one.
    responder.queueOpenPanelCancel();

    OpenPanel panel;
    panel.setCanChooseDirectories(true);
    panel.setPrompt("Select");
    EXPECT_EQ(panel.runModal(), ModalResponseOK);
    EXPECT_EQ(panel.paths(), QStringList { "/music/My Song.logicx" });

    EXPECT_EQ(panel.runModal(), ModalResponseCancel);
    EXPECT_TRUE(panel.paths().isEmpty());

    ASSERT_EQ(responder.shown().size(), 2);
    EXPECT_EQ(responder.shown().at(0).kind, ShownModal::Kind::OpenPanel);
    // The record has no field of its own for the prompt in this check; it arrives as the message
    // text.
    EXPECT_EQ(responder.shown().at(0).messageText, "Select");
    EXPECT_EQ(responder.unansweredCount(), 0);
}

TEST(OpenPanel, RelativeAnswersBecomeAbsolute)
{
    ScriptedModalResponder responder;
    responder.queueOpenPanelPaths({ "song.logicx" });
    OpenPanel panel;
    ASSERT_EQ(panel.runModal(), ModalResponseOK);
    // The answer is resolved against the working directory: in /work, "song.logicx" would become
    // /work/song.logicx.
    EXPECT_EQ(panel.paths(), QStringList { QDir::current().absoluteFilePath("song.logicx") });
}

TEST(Popover, ShowsBelowItsRectangleAndCloses)
{
    QWidget anchor;
    anchor.resize(300, 200);
    anchor.show();
    Popover popover;
    auto* text = new TextField;
    text->setStringValue("/music/My Song.logicx");
    popover.setContentView(text);

    // The rectangle is in the anchor's coordinates. Its top is 40 and its height 17, so bottom()
    // is 56, the last row inside it, and the popover has to start at 57, converted to screen
    // coordinates.
    const QRect cell(10, 40, 100, 17);
    popover.showRelativeToRect(cell, &anchor, RectEdge::MaxY);
    EXPECT_TRUE(popover.isShown());
    EXPECT_EQ(popover.positioningRect(), cell);
    EXPECT_EQ(popover.positioningView(), &anchor);
    EXPECT_EQ(popover.pos().y(), anchor.mapToGlobal(QPoint(0, cell.bottom() + 1)).y());
    EXPECT_EQ(static_cast<TextField*>(popover.contentView())->stringValue(), "/music/My Song.logicx");

    popover.close();
    EXPECT_FALSE(popover.isShown());
}

TEST(Pasteboard, FileNamesAreCleanPaths)
{
    // A file manager may name a folder with a trailing slash; the same item then has one path.
    QMimeData data;
    // The list holds one URL per line, each ended by CR LF. The lines differ in what has to be
    // tidied: a trailing slash, the parts "." and "..", and a doubled slash. So
    // /music/./old/../Other.logicx comes down to /music/Other.logicx.
    data.setData("text/uri-list",
        "file:///music/Song.logicx/\r\nfile:///music/./old/../Other.logicx\r\nfile:///music//Third.logicx\r\n");
    EXPECT_EQ(Pasteboard(&data).filenames(),
        (QStringList { "/music/Song.logicx", "/music/Other.logicx", "/music/Third.logicx" }));
}

TEST(Pasteboard, PrivateTypesAndFileNamesRoundTrip)
{
    QMimeData data;
    Pasteboard pasteboard(&data);
    // A private type and file names share one QMimeData, and setting the second must not wipe out
    // the first. The space in the file name has to come back unchanged.
    pasteboard.setData("rows", "org.example.rows");
    pasteboard.setFilenames({ "/music/a b.logicx" });

    EXPECT_EQ(pasteboard.dataForType("org.example.rows"), "rows");
    EXPECT_EQ(pasteboard.filenames(), QStringList { "/music/a b.logicx" });
    EXPECT_TRUE(pasteboard.types().contains("org.example.rows"));
    EXPECT_TRUE(pasteboard.types().contains(NSFilenamesPboardType));
    // The wanted types are tried against what is there: the first is missing, so the second is
    // returned. With no match at all the result is an empty string.
    EXPECT_EQ(pasteboard.availableTypeFromArray({ "org.example.songs", NSFilenamesPboardType }),
        NSFilenamesPboardType);
    EXPECT_EQ(pasteboard.availableTypeFromArray({ "org.example.songs" }), QString());
}

namespace {

// Holds what one run of the real panel showed and returned. The defaults stand until the timer's
// function and runModal() fill them in.
struct PanelRun {
    QString startedIn;
    bool selectEnabled = false;
    int response = -1;
    QStringList paths;
};

// Runs a files-and-folders panel as the user works it: types `name` into its file name field and presses
// its confirming button.
PanelRun chooseInRealPanel(const QString& name, const QString& goTo = {})
{
    PanelRun run;
    OpenPanel panel;
    panel.setCanChooseFiles(true);
    panel.setCanChooseDirectories(true);
    panel.setPrompt("Select");
    // Arranged before runModal(), which blocks; the function then runs inside the dialog's event
    // loop. It can use the locals by reference because they live until runModal() has returned.
    QTimer::singleShot(0, [&] {
        testsupport::runEventLoopUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); });
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        run.startedIn = dialog->directory().absolutePath();
        if (!goTo.isEmpty())
            dialog->setDirectory(goTo); // as the user goes into a folder
        // The field and the button are looked up as child widgets, which works with Qt's own file
        // dialog but not with a native one.
        auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
        QTest::keyClicks(field, name);
        QPushButton* select = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        testsupport::runEventLoopUntil([&] { return select->isEnabled(); }, 2000);
        run.selectEnabled = select->isEnabled() && select->text() == "Select";
        // A button that is still disabled after the wait, or has the wrong text, is not clicked.
        // The dialog is rejected instead, because runModal() would otherwise not return and the
        // test would hang.
        if (run.selectEnabled)
            QTest::mouseClick(select, Qt::LeftButton);
        else
            dialog->reject();
    });
    run.response = panel.runModal();
    run.paths = panel.paths();
    return run;
}

} // namespace

TEST(OpenPanel, TheRealPanelChoosesAFileOrAFolderAndStartsInTheHomeOrTheLastFolderUsed)
{
    // A temporary home gives the first panel a known folder to start in and keeps the files made
    // here out of the real home.
    testsupport::TemporaryHome home;
    const QString gig = home.path() + "/Gig";
    // Encore.logicx is a folder despite its file-like name, while notes.txt and setlist.pdf are
    // empty files, created by opening them for writing.
    QDir().mkpath(gig + "/Encore.logicx");
    QFile(home.path() + "/notes.txt").open(QIODevice::WriteOnly);
    QFile(gig + "/setlist.pdf").open(QIODevice::WriteOnly);

    const PanelRun file = chooseInRealPanel("notes.txt");
    EXPECT_EQ(file.startedIn, QDir(home.path()).absolutePath()) << "not the working directory";
    EXPECT_TRUE(file.selectEnabled) << "a file can be chosen";
    EXPECT_EQ(file.response, ModalResponseOK);
    EXPECT_EQ(file.paths, QStringList {home.path() + "/notes.txt"});

    // The runs depend on their order. This one goes from the home into Gig and chooses there, so
    // the next run has to open in Gig without being sent to it.
    const PanelRun package = chooseInRealPanel("Encore.logicx", gig);
    EXPECT_TRUE(package.selectEnabled) << "a folder can be chosen";
    EXPECT_EQ(package.paths, QStringList {gig + "/Encore.logicx"});

    const PanelRun next = chooseInRealPanel("setlist.pdf");
    EXPECT_EQ(next.startedIn, gig) << "the folder the last choice came from";
    EXPECT_EQ(next.paths, QStringList {gig + "/setlist.pdf"});
}

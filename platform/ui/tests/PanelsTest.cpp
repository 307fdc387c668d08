#include "platform/ui/OpenPanel.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "platform/ui/TextField.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(OpenPanel, ScriptedAnswersConfirmWithPathsOrCancel)
{
    ScriptedModalResponder responder;
    responder.queueOpenPanelPaths({ "/music/My Song.logicx" });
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
    EXPECT_EQ(responder.shown().at(0).messageText, "Select");
    EXPECT_EQ(responder.unansweredCount(), 0);
}

TEST(OpenPanel, RelativeAnswersBecomeAbsolute)
{
    ScriptedModalResponder responder;
    responder.queueOpenPanelPaths({ "song.logicx" });
    OpenPanel panel;
    ASSERT_EQ(panel.runModal(), ModalResponseOK);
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
    data.setData("text/uri-list",
        "file:///music/Song.logicx/\r\nfile:///music/./old/../Other.logicx\r\nfile:///music//Third.logicx\r\n");
    EXPECT_EQ(Pasteboard(&data).filenames(),
        (QStringList { "/music/Song.logicx", "/music/Other.logicx", "/music/Third.logicx" }));
}

TEST(Pasteboard, PrivateTypesAndFileNamesRoundTrip)
{
    QMimeData data;
    Pasteboard pasteboard(&data);
    pasteboard.setData("rows", "com.nortig.setlistTableView");
    pasteboard.setFilenames({ "/music/a b.logicx" });

    EXPECT_EQ(pasteboard.dataForType("com.nortig.setlistTableView"), "rows");
    EXPECT_EQ(pasteboard.filenames(), QStringList { "/music/a b.logicx" });
    EXPECT_TRUE(pasteboard.types().contains("com.nortig.setlistTableView"));
    EXPECT_TRUE(pasteboard.types().contains(NSFilenamesPboardType));
    EXPECT_EQ(pasteboard.availableTypeFromArray({ "com.nortig.allsongTableView", NSFilenamesPboardType }),
        NSFilenamesPboardType);
    EXPECT_EQ(pasteboard.availableTypeFromArray({ "com.nortig.allsongTableView" }), QString());
}

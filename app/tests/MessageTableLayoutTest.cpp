// The MIDI-message table of the song-details pane at the window's default size: every column fits
// without wrapping or a scroll bar, and a destination that goes or comes back shows at once.
#include "InProcessApp.h"

#include "editors/AllSongsTableView.h"
#include "editors/MidiMessageTableCells.h"
#include "editors/MidiMessageTableVIew.h"
#include "editors/midiMessageTableViewController.h"
#include "platform/ui/SegmentedControl.h"
#include "tests/support/EventLoop.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int32_t kSynthUniqueID = 5150;

class MessageTableLayout : public InProcessApp {
protected:
    void SetUp() override
    {
        synth = devices->addDestination({QStringLiteral("Stage Synth"), QStringLiteral("Stage Synth"), {}, kSynthUniqueID});
        startWith(app.threeSongs());
        const MainInterface& ui = app.interface();
        QTest::mouseClick(ui.topButtons()->buttonForSegment(2), Qt::LeftButton);
        AllSongsTableView* songs = ui.songDetailsTable();
        QTest::mouseClick(songs->viewport(), Qt::LeftButton, {}, songs->visualRect(songs->model()->index(1, 0)).center());
        ui.midiMessageEditor().addMidiMessage(nullptr);
    }

    MidiMessageTableVIew* messages() const { return app.interface().midiMessageTable(); }
    int column(const char* identifier) const { return messages()->columnWithIdentifier(QString::fromLatin1(identifier)); }
    QString shownText(const char* identifier) const
    {
        auto* cells = static_cast<MidiMessageTableCells*>(messages()->itemDelegate());
        return cells->textForCell(messages()->model()->index(0, column(identifier)));
    }

    InProcessBackend::DeviceId synth = 0;
};

TEST_F(MessageTableLayout, everyColumnFitsTheDefaultWindowOnOneLine)
{
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return messages()->isVisible(); }));
    testsupport::runEventLoopFor(20);
    EXPECT_EQ(messages()->horizontalScrollBar()->maximum(), 0) << "Value is not hidden behind a scroll bar";
    const QFontMetrics metrics(messages()->font());
    for (const QString& title : MidiMessageTableCells::messageTypeTitles())
        EXPECT_LE(metrics.horizontalAdvance(title), messages()->columnWidth(column("messagetype")))
            << title.toStdString() << " stands on one line";
    for (int section = 0; section < messages()->model()->columnCount(); ++section) {
        const QString title = messages()->model()->headerData(section, Qt::Horizontal).toString();
        EXPECT_LE(metrics.horizontalAdvance(title), messages()->columnWidth(section)) << title.toStdString();
    }
}

TEST_F(MessageTableLayout, aDestinationThatGoesOrComesBackShowsAtOnce)
{
    const int destinations = column("interface");
    messages()->model()->setData(messages()->model()->index(0, destinations), 0, Qt::EditRole);
    ASSERT_EQ(shownText("interface"), QStringLiteral("Stage Synth"));

    // Nothing draws the library table meanwhile (its drawing reloads the message table too): the device
    // change alone must tell the message table.
    app.interface().mainWindow()->hide();
    // The same rows: the reload tells the view of new values and layout without taking the rows again.
    QSignalSpy told(messages()->model(), &QAbstractItemModel::layoutChanged);
    devices->removeDevice(synth);
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return !told.isEmpty(); }, 3000)) << "the table is told";
    EXPECT_EQ(shownText("interface"), midiMessageTableViewController::deviceRemovedTitle);

    told.clear();
    synth = devices->addDestination({QStringLiteral("Stage Synth"), QStringLiteral("Stage Synth"), {}, kSynthUniqueID});
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return !told.isEmpty(); }, 3000));
    EXPECT_EQ(shownText("interface"), QStringLiteral("Stage Synth"));
}

} // namespace

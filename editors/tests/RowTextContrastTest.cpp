// The text of every row stands out from its pill by at least 4.5:1, selected or not, with and without
// the focus: read on the rendered pixels of each table that draws bands and pills.
#include "editors/AllSongsTableView.h"
#include "editors/MidiMessageTableVIew.h"
#include "editors/SetlistTableView.h"
#include "editors/TopListOfSetlistsTableView.h"
#include "tests/support/EventLoop.h"

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr int kRowHeight = 24;

class TitledRows : public TableViewDataSource {
public:
    long numberOfRowsInTableView(TableView*) override { return 2; }
    QVariant objectValueForTableColumn(TableView*, const TableColumn&, long) override { return QStringLiteral("HHHHHH"); }
};

// Relative luminance from 0 for black to 1 for white. The channels are converted from sRGB to
// linear light before they are weighted.
double luminance(const QColor& colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The order of the colours doesn't matter. The ratio runs from 1 for equal luminance to 1.05 /
// 0.05 = 21 for white against black, and the added 0.05 keeps the divisor above zero.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The best contrast between the text drawn at the start of the row and the pill right of it.
double textContrastInRow(const QImage& image, const QRect& row)
{
    // Sampled at mid-height and 12 pixels in from the right edge, which is clear of both the text
    // and the rounded end of the pill.
    const QColor pill = image.pixelColor(row.right() - 12, row.center().y());
    // Starts at the ratio of equal colours, so a row without visible text stays near 1 and fails.
    // The maximum is taken because antialiased edges mix text and pill and would read too low.
    double best = 1.0;
    // Leaves out the lines at the top and bottom of the row. The band shows there, and its
    // contrast with the pill would be taken for that of text.
    for (int y = row.top() + 3; y < row.bottom() - 2; ++y)
        for (int x = row.left() + 2; x < row.left() + 90; ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), pill));
    return best;
}

struct ContrastCase {
    const char* table;
    std::function<std::unique_ptr<TableView>()> make;
};

template <typename Table>
std::unique_ptr<TableView> made()
{
    return std::make_unique<Table>();
}

// Four tables, two focus states and two rows make sixteen readings; the nested traces name the one
// that falls short.
TEST(RowTextContrast, everyRowsTextStandsOutFromItsPillSelectedOrNotFocusedOrNot)
{
    const ContrastCase cases[] = {
        {"library", made<AllSongsTableView>},
        {"list of setlists", made<TopListOfSetlistsTableView>},
        {"running order", made<SetlistTableView>},
        {"MIDI messages", made<MidiMessageTableVIew>},
    };
    for (const ContrastCase& c : cases) {
        SCOPED_TRACE(c.table);
        std::unique_ptr<TableView> table = c.make();
        TitledRows rows;
        table->addTableColumn({QStringLiteral("title"), QStringLiteral("Title"), QString(), false});
        table->horizontalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(kRowHeight);
        table->setFrameShape(QFrame::NoFrame);
        table->setDataSource(&rows);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(table.get());
        auto* elsewhere = new QLineEdit(&window);
        layout->addWidget(elsewhere);
        window.resize(300, 160);
        window.show();
        window.activateWindow();
        table->selectRowIndexes({0}, false);
        for (bool focused : {true, false}) {
            SCOPED_TRACE(focused ? "focused" : "not focused");
            if (focused)
                table->setFocus();
            else
                elsewhere->setFocus();
            // The pill colours depend on the focus, so the picture is taken only after the table
            // reports the expected state.
            ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return table->hasKeyboardFocusInActiveWindow() == focused; }));
            const QImage image = table->viewport()->grab().toImage();
            for (long row : {0L, 1L}) {
                SCOPED_TRACE(row == 0 ? "selected row" : "other row");
                const QRect rect = table->visualRect(table->model()->index(int(row), 0)).adjusted(0, 0, -2, 0);
                EXPECT_GE(textContrastInRow(image, rect), 4.5);
            }
        }
        // The layout made the table a child of the window, which is destroyed first at the end of
        // the pass. Detaching it leaves the unique_ptr as its sole owner; the line edit goes with
        // the window.
        table->setParent(nullptr);
    }
}

} // namespace

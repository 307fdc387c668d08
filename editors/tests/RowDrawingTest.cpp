// Row drawing checked on rendered pixels: band and pill of every drawing table, the selected pill with
// and without the focus, row views, and the small views.
#include "TableViewsFixture.h"

#include "editors/AllLocatorsScrollView.h"
#include "editors/AllSongsTableView.h"
#include "editors/GreenView.h"
#include "editors/MidiMessageTableVIew.h"
#include "editors/RowDrawing.h"
#include "editors/SetlistTableRowView.h"
#include "editors/SetlistTableView.h"
#include "editors/TopListOfSetlistsTableView.h"
#include "editors/VelmaraSetlistTableCellView.h"
#include "editors/redView.h"
#include "tests/support/EventLoop.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace tableviews;

namespace {

// Source-over blending onto an opaque background, giving an opaque colour. Grey 172 at 0.7 over
// grey 106 gives 172 * 0.7 + 106 * 0.3 = 152.2; with an alpha of 1 the top colour comes back
// unchanged.
QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
        float(top.greenF() * a + bottom.greenF() * (1 - a)), float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// Compares red, green and blue within 2 steps of 255, which absorbs the rounding of blended
// colours; alpha is not compared. The result names the pixel and both colours, and it can also
// serve as a plain condition.
testing::AssertionResult near(const QImage& image, QPoint at, const QColor& expected)
{
    const QColor got = image.pixelColor(at);
    const int tolerance = 2;
    if (std::abs(got.red() - expected.red()) <= tolerance && std::abs(got.green() - expected.green()) <= tolerance
        && std::abs(got.blue() - expected.blue()) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "pixel (" << at.x() << ", " << at.y() << ") is " << got.name().toStdString()
                                       << ", expected " << expected.name().toStdString();
}

QImage rendered(QWidget& view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    // A pixel that nothing paints stays magenta, which is far from the colours expected here, so a
    // gap in the drawing shows up as a mismatch.
    image.fill(Qt::magenta);
    view.render(&image);
    return image;
}

// A window with the table and a second field that can take the focus away from it.
class FocusWindow {
public:
    explicit FocusWindow(TableView& table)
    {
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the table to the layout makes it a child of window_. It must be the first item,
        // because the destructor finds it at index 0.
        layout->addWidget(&table);
        other_ = new QLineEdit(&window_);
        layout->addWidget(other_);
        window_.resize(300, 240);
        window_.show();
        window_.activateWindow();
    }
    // Detaches the table before window_ is destroyed. A QWidget deletes its children, but the
    // table belongs to the test, on the stack or in a unique_ptr, and would be destroyed twice.
    ~FocusWindow() { window_.layout()->itemAt(0)->widget()->setParent(nullptr); }

    bool focus(TableView& table)
    {
        table.setFocus();
        // Window activation and focus arrive through the event loop, so the state is waited for;
        // false means it was not reached.
        return testsupport::runEventLoopUntil([&] { return table.hasKeyboardFocusInActiveWindow(); });
    }
    bool focusElsewhere(TableView& table)
    {
        other_->setFocus();
        // Both conditions are needed: the table also lacks the focus while the whole window is
        // inactive, and that is not the state wanted here.
        return testsupport::runEventLoopUntil([&] { return !table.hasKeyboardFocusInActiveWindow() && other_->hasFocus(); });
    }

private:
    QWidget window_;
    QLineEdit* other_;
};

// The colours one table class is expected to draw. The pill colours may be translucent and are
// given unblended; expectRows() lays them over the band. The table comes from a factory, so a
// fresh widget is built inside the running test and the parameter list holds none.
struct TableColoursCase {
    const char* name;
    std::function<std::unique_ptr<TableView>()> make;
    QColor band;
    QColor selectedFocused;
    QColor selectedUnfocused;
    QColor other;
};

template <typename Table>
std::function<std::unique_ptr<TableView>()> make()
{
    return [] { return std::make_unique<Table>(); };
}

QColor g(int n, double alpha = 1.0) { return RowDrawing::grey(n / 256.0, alpha); }

class TableRowColours : public testing::TestWithParam<TableColoursCase> {
protected:
    // Row 0 unselected, row 1 selected.
    void SetUp() override
    {
        table_ = GetParam().make();
        fillTable(*table_, rows_);
        window_ = std::make_unique<FocusWindow>(*table_);
        table_->selectRowIndexes({ 1 }, false);
    }
    // The window goes while the table still exists, because its destructor reaches the table
    // through the layout to detach it.
    void TearDown() override { window_.reset(); }

    // Checks row 0 against the unselected pill, whatever the focus, and row 1 against the given
    // colour.
    void expectRows(const QColor& selectedPill)
    {
        const TableColoursCase& c = GetParam();
        // Renders the viewport rather than the table, so that y = 0 is the top of the first row.
        const QImage image = rendered(*table_->viewport());
        const int middle = table_->viewport()->width() / 2;
        for (int row : { 0, 1 }) {
            // Row 1 starts at y = 20: the band is expected at 20 and 39, the pill at 21 and 30.
            // Together with the sample at x = 0 this pins a margin of one pixel around the pill.
            const int top = row * kRowHeight;
            const QColor pill = row == 1 ? selectedPill : c.other;
            EXPECT_TRUE(near(image, { 0, top + kRowHeight / 2 }, c.band)) << "band left of the pill, row " << row;
            EXPECT_TRUE(near(image, { middle, top }, c.band)) << "band above the pill, row " << row;
            EXPECT_TRUE(near(image, { middle, top + kRowHeight - 1 }, c.band)) << "band below the pill, row " << row;
            EXPECT_TRUE(near(image, { middle, top + 1 }, over(pill, c.band))) << "pill's top edge, row " << row;
            EXPECT_TRUE(near(image, { middle, top + kRowHeight / 2 }, over(pill, c.band))) << "pill, row " << row;
        }
    }

    // Declared before the table so that it outlives it; the table holds a pointer to it as its
    // data source.
    EmptyRows rows_ { 3 };
    std::unique_ptr<TableView> table_;
    std::unique_ptr<FocusWindow> window_;
};

TEST_P(TableRowColours, SelectedPillWithFocus)
{
    // Without the wanted focus state the colours below would say nothing, so the test stops here
    // instead of reporting wrong pixels.
    ASSERT_TRUE(window_->focus(*table_));
    expectRows(GetParam().selectedFocused);
}

TEST_P(TableRowColours, SelectedPillWithoutFocus)
{
    ASSERT_TRUE(window_->focusElsewhere(*table_));
    expectRows(GetParam().selectedUnfocused);
}

// The selected pill of the running order while focused. Unfocused, the same colour is used at 0.8,
// so over the band of grey 46 its green part falls from 104 to 104 * 0.8 + 46 * 0.2 = 92.4.
const QColor kGreen = RowDrawing::rgb(46 / 256.0, 104 / 256.0, 60 / 256.0);

// Each case lists the band, the selected pill with and without focus, and the unselected pill.
// AllSongs has the same selected pill in both states, so there the focus must make no difference.
// The names become part of the test names, which googletest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(DrawingTables, TableRowColours,
    testing::Values(
        TableColoursCase { "MidiMessages", make<MidiMessageTableVIew>(), RowDrawing::rgb(0.79, 0.79, 0.8),
            RowDrawing::rgb(0.834375, 0.85390625, 0.86953125, 0.6), RowDrawing::rgb(188 / 256.0, 193 / 256.0, 197 / 256.0, 0.4),
            RowDrawing::rgb(118 / 256.0, 127 / 256.0, 136 / 256.0) },
        TableColoursCase { "AllSongs", make<AllSongsTableView>(), g(106), g(172), g(172), g(172, 0.7) },
        TableColoursCase { "TopList", make<TopListOfSetlistsTableView>(), g(106), g(186, 0.7), g(186, 0.6), g(126, 0.7) },
        TableColoursCase { "Setlist", make<SetlistTableView>(), g(46), kGreen,
            RowDrawing::rgb(46 / 256.0, 104 / 256.0, 60 / 256.0, 0.8), g(61) }),
    [](const testing::TestParamInfo<TableColoursCase>& info) { return std::string(info.param.name); });

TEST(RowDrawing, RowsAreDrawnAgainWhenTheFocusChanges)
{
    class CountingTable : public TopListOfSetlistsTableView {
    public:
        void drawRow(QPainter& painter, long row, const QRect& clipRect) override
        {
            TopListOfSetlistsTableView::drawRow(painter, row, clipRect);
            // Remembers the focus as it was at the latest drawing of a row, not as it is now.
            focusedWhenDrawn = hasKeyboardFocusInActiveWindow();
            ++drawn;
        }
        bool focusedWhenDrawn = false;
        int drawn = 0;
    };
    CountingTable table;
    EmptyRows rows(2);
    fillTable(table, rows);
    FocusWindow window(table);
    ASSERT_TRUE(window.focus(table));
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return table.drawn > 0 && table.focusedWhenDrawn; }));

    ASSERT_TRUE(window.focusElsewhere(table));
    // The flag changes only inside drawRow, so this wait can end well only if a row is drawn again
    // after the focus has left.
    EXPECT_TRUE(testsupport::runEventLoopUntil([&] { return !table.focusedWhenDrawn; }));
}

TEST(RowDrawing, PillIsInsetByOnePointWithRadiiFromTheRowHeight)
{
    const QRectF row(0, 40, 300, 20);
    EXPECT_EQ(RowDrawing::pillRect(row), QRectF(1, 41, 298, 18));
    // The radii follow the height of the row, not of the inset pill: 20 / 4 = 5 across and 20 / 2
    // = 10 down, where the pill itself is 18 high.
    EXPECT_DOUBLE_EQ(RowDrawing::pillRadiusX(row), 5.0);
    EXPECT_DOUBLE_EQ(RowDrawing::pillRadiusY(row), 10.0);

    QImage image(300, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    RowDrawing::drawBandAndPill(painter, row, QRectF(0, 0, 300, 80), Qt::black, Qt::red);
    painter.end();
    // The row covers y 40 to 59. Its first line belongs to the band, the pill starts at 41, and y
    // = 39 keeps the white background although the dirty rectangle covers the whole image.
    EXPECT_TRUE(near(image, { 150, 41 }, Qt::red));
    EXPECT_TRUE(near(image, { 150, 40 }, Qt::black));
    EXPECT_TRUE(near(image, { 1, 41 }, Qt::black)) << "the rounded corner leaves the band";
    EXPECT_TRUE(near(image, { 150, 39 }, Qt::white));
}

TEST(RowDrawing, BandIsLimitedToTheDirtyRectangleThePillIsNot)
{
    QImage image(300, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The dirty rectangle ends at x = 150, halfway along the row. At x = 200 the band is therefore
    // missing, yet the pill is still drawn at y = 50.
    RowDrawing::drawBandAndPill(painter, QRectF(0, 40, 300, 20), QRectF(0, 0, 150, 80), Qt::black, Qt::red);
    painter.end();
    EXPECT_TRUE(near(image, { 100, 40 }, Qt::black));
    EXPECT_TRUE(near(image, { 200, 40 }, Qt::white));
    EXPECT_TRUE(near(image, { 200, 50 }, Qt::red));
}

struct RowViewCase {
    bool selected;
    bool emphasized;
    QColor pill;
};

class SetlistRowView : public testing::TestWithParam<RowViewCase> { };

TEST_P(SetlistRowView, DrawsBandAndPillOnItsVisiblePartOnly)
{
    const RowViewCase& c = GetParam();
    SetlistTableRowView view;
    view.setFrame(QRect(0, 0, 300, 20));
    // Only the lower 8 of the 20 points are visible. Band and pill are laid out in that strip as
    // if it were the whole row: the band from y 12 to 19, the pill from 13 to 18.
    view.setVisibleRect(QRect(0, 12, 300, 8));
    view.setSelected(c.selected);
    view.setEmphasized(c.emphasized);
    QImage image(300, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The dirty rectangle is the full bounds, so whatever stays unpainted above y = 12 is due to
    // the visible rectangle alone.
    view.drawRect(painter, view.bounds());
    painter.end();

    EXPECT_TRUE(near(image, { 150, 5 }, Qt::white)) << "nothing above the visible part";
    EXPECT_TRUE(near(image, { 150, 12 }, g(46)));
    EXPECT_TRUE(near(image, { 150, 19 }, g(46)));
    for (int y = 13; y <= 18; ++y)
        EXPECT_TRUE(near(image, { 150, y }, over(c.pill, g(46)))) << "a pill 6 points high";
}

// Emphasis changes the pill of a selected row only; both unselected cases expect the same grey.
INSTANTIATE_TEST_SUITE_P(States, SetlistRowView,
    testing::Values(RowViewCase { true, true, kGreen },
        RowViewCase { true, false, RowDrawing::rgb(46 / 256.0, 104 / 256.0, 60 / 256.0, 0.8) },
        RowViewCase { false, true, g(61) }, RowViewCase { false, false, g(61) }));

TEST(RowDrawing, PartlyVisibleRowViewPillHasRadiiFromItsVisibleHeight)
{
    SetlistTableRowView view;
    view.setFrame(QRect(0, 0, 300, 20));
    view.setVisibleRect(QRect(0, 12, 300, 8));
    // The visible strip is 8 points high, which gives radii of 8 / 4 = 2 and 8 / 2 = 4, where the
    // full row of 20 would give 5 and 10.
    EXPECT_EQ(RowDrawing::pillRect(view.visibleRect()), QRectF(1, 13, 298, 6));
    EXPECT_DOUBLE_EQ(RowDrawing::pillRadiusX(view.visibleRect()), 2.0);
    EXPECT_DOUBLE_EQ(RowDrawing::pillRadiusY(view.visibleRect()), 4.0);
}

// A running order whose delegate supplies reused row views, as the setlist editor does.
class RowViews : public TableViewDelegate {
public:
    // Asks the table for a view it can use again and builds one only when there is none. The
    // identifier set on a new view is what lets a later request find it, and made counts the views
    // really built.
    TableRowView* rowViewForRow(TableView* table, long) override
    {
        if (TableRowView* reused = table->makeViewWithIdentifier(QStringLiteral("RowView")))
            return reused;
        auto* view = new SetlistTableRowView;
        view->setIdentifier(QStringLiteral("RowView"));
        ++made;
        return view;
    }
    int made = 0;
};

TEST(RowDrawing, RunningOrderDrawsThroughReusedRowViews)
{
    SetlistTableView table;
    EmptyRows rows(4);
    fillTable(table, rows);
    RowViews delegate;
    table.setTableDelegate(&delegate);
    FocusWindow window(table);
    table.selectRowIndexes({ 2 }, false);

    ASSERT_TRUE(window.focus(table));
    QImage image = rendered(*table.viewport());
    // With rows of 20 points, row 2 is sampled at y = 50 and row 1 at y = 30. The last sample, at
    // x = 0, lies left of the pill and shows the bare band.
    EXPECT_TRUE(near(image, { 150, 2 * kRowHeight + 10 }, kGreen));
    EXPECT_TRUE(near(image, { 150, kRowHeight + 10 }, g(61)));
    EXPECT_TRUE(near(image, { 0, kRowHeight + 10 }, g(46)));

    ASSERT_TRUE(window.focusElsewhere(table));
    image = rendered(*table.viewport());
    EXPECT_TRUE(near(image, { 150, 2 * kRowHeight + 10 }, over(RowDrawing::rgb(46 / 256.0, 104 / 256.0, 60 / 256.0, 0.8), g(46))));
    // One view served all four rows through both renderings, so it must take on the selection and
    // focus state of the row it draws each time.
    EXPECT_EQ(delegate.made, 1);
    // The delegate is declared after the table and is destroyed before it, so the table must let
    // go of it first.
    table.setTableDelegate(nullptr);
}

TEST(SmallViews, FlatViewsFillTheirWholeBounds)
{
    redView red;
    red.resize(40, 30);
    GreenView green;
    green.resize(40, 30);
    const QImage redImage = rendered(red);
    const QImage greenImage = rendered(green);
    // The two opposite corners and the centre; (39, 29) is the last pixel of a 40 by 30 view.
    for (QPoint at : { QPoint(0, 0), QPoint(20, 15), QPoint(39, 29) }) {
        EXPECT_TRUE(near(redImage, at, g(36)));
        EXPECT_TRUE(near(greenImage, at, QColor(0, 255, 0)));
    }
}

TEST(SmallViews, ScrollerTakesNoRoomInAnySizeOrStyle)
{
    for (int size : { AllLocatorsScrollView::RegularControlSize, AllLocatorsScrollView::SmallControlSize,
             AllLocatorsScrollView::MiniControlSize })
        for (int style : { AllLocatorsScrollView::LegacyScrollerStyle, AllLocatorsScrollView::OverlayScrollerStyle })
            EXPECT_EQ(AllLocatorsScrollView::scrollerWidthForControlSize(size, style), 0.0);
    EXPECT_TRUE(AllLocatorsScrollView::isCompatibleWithOverlayScrollers());

    TableView table;
    EmptyRows rows(50);
    fillTable(table, rows, 300, 200);
    // The scroll area takes ownership of the bar.
    table.setVerticalScrollBar(new AllLocatorsScrollView(Qt::Vertical));
    // Forces the bar to be present, so that a viewport as wide as the table can't simply come from
    // a hidden bar. The 50 rows are 1000 points high in a view of 200.
    table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table.show();
    EXPECT_TRUE(testsupport::runEventLoopUntil([&] { return table.viewport()->width() == table.width(); }))
        << "viewport " << table.viewport()->width() << " of " << table.width();
}

TEST(SmallViews, ScrollerDrawsASlateTrackWithTheKnobOverIt)
{
    AllLocatorsScrollView scroller(Qt::Horizontal);
    scroller.setRange(0, 100);
    // A page of 100 on a range of 0 to 100 is half of the scrolled length, which leaves room along
    // the 200 pixels for both the knob and bare track.
    scroller.setPageStep(100);
    scroller.setValue(0);
    scroller.resize(200, 16);
    const QImage image = rendered(scroller);
    EXPECT_EQ(scroller.controlSize(), AllLocatorsScrollView::MiniControlSize);
    EXPECT_EQ(scroller.controlTint(), AllLocatorsScrollView::ClearControlTint);

    const QColor track = RowDrawing::rgb(118 / 256.0, 127 / 256.0, 136 / 256.0);
    int trackPixels = 0;
    int knobPixels = 0;
    // Walks along the middle of the bar and counts a pixel as knob when it differs from the track
    // colour.
    for (int x = 0; x < image.width(); ++x)
        (near(image, { x, 8 }, track) ? trackPixels : knobPixels)++;
    EXPECT_GT(trackPixels, 0);
    EXPECT_GT(knobPixels, 0);
}

TEST(SmallViews, CellViewHoldsItsFieldsUntilItGoes)
{
    auto* cell = new VelmaraSetlistTableCellView;
    auto* placed = new TextField(cell);
    // The title starts without a parent and must be adopted by the setter, while placed is already
    // a child of the cell. The QPointers turn null when their field is deleted, which is how the
    // end of the test sees that the cell took both with it.
    QPointer<TextField> title = new TextField;
    QPointer<TextField> number = placed;
    cell->setSongTitleTextField(title);
    cell->setSongProgChangeTextField(placed);
    EXPECT_EQ(cell->songTitleTextField(), title.data());
    EXPECT_EQ(cell->songProgChangeTextField(), placed);
    EXPECT_EQ(title->parent(), cell);
    EXPECT_EQ(placed->parent(), cell);

    delete cell;
    EXPECT_TRUE(title.isNull());
    EXPECT_TRUE(number.isNull());
}

} // namespace

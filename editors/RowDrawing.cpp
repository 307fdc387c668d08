/*
 * Paints rows as a flat band with a rounded pill on top, and sets tables up so that the stock look
 * does not hide them. prepareTable changes palette and style, while drawTableRow chooses the pill
 * colour from the selection and passes the row to drawBandAndPill. That last step knows nothing of
 * tables and works from rectangles and colours alone.
 */
#include "RowDrawing.h"

#include "platform/ui/TableView.h"

#include <QPainterPath>
#include <QProxyStyle>

namespace {

// Leaves out the item backgrounds, selection and focus frames the style would draw over band and pill.
class BandAndPillStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override
    {
        if (element == PE_PanelItemViewItem || element == PE_PanelItemViewRow || element == PE_FrameFocusRect)
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

QColor RowDrawing::rgb(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

QRectF RowDrawing::pillRect(const QRectF& rowRect)
{
    return rowRect.adjusted(1, 1, -1, -1);
}

void RowDrawing::drawBandAndPill(QPainter& painter, const QRectF& rowRect, const QRectF& dirtyRect,
    const QColor& band, const QColor& pill)
{
    painter.fillRect(rowRect & dirtyRect, band);
    QPainterPath shape;
    // The radii come from the full row height: a row 20 high has a pill 18 high with radii 5 and
    // 10, and Qt limits the 10 to half the pill, 9.
    shape.addRoundedRect(pillRect(rowRect), pillRadiusX(rowRect), pillRadiusY(rowRect), Qt::AbsoluteSize);
    // Antialiasing stays switched on in the caller's painter afterwards.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, pill);
}

void RowDrawing::drawTableRow(QPainter& painter, const TableView& table, long row, const QRect& clipRect,
    const RowColours& colours)
{
    const bool selected = table.selectedRowIndexes().count(row) > 0;
    drawBandAndPill(painter, table.rectOfRow(row), clipRect, colours.band,
        selected ? colours.selectedPill : colours.otherPill);
}

void RowDrawing::prepareTable(TableView& table, const QColor& textColour, const QColor& band)
{
    QPalette palette = table.palette();
    // Both groups are set so that the look holds when the window loses focus.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Highlight, Qt::transparent);
        palette.setColor(group, QPalette::HighlightedText, textColour);
        palette.setColor(group, QPalette::Text, textColour);
        palette.setColor(group, QPalette::Base, band);
    }
    table.setPalette(palette);
    table.setShowGrid(false);
    auto* style = new BandAndPillStyle;
    // A widget does not own the style it is given; as a child of the table the style is deleted
    // with it.
    style->setParent(&table);
    table.setStyle(style);
}

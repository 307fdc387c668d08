#pragma once
// The drawing shared by the tables and row views that draw their own rows: a flat band across the row
// and, inside it, a rounded pill inset by one point.
#include <QColor>
#include <QPainter>
#include <QRectF>

class TableView;

struct RowColours {
    QColor band;
    QColor selectedPill;
    QColor otherPill;
};

class RowDrawing {
public:
    // A colour from RGB fractions of 1.
    static QColor rgb(double red, double green, double blue, double alpha = 1.0);
    static QColor grey(double value, double alpha = 1.0) { return rgb(value, value, value, alpha); }

    // The row rectangle inset by one point on every side.
    static QRectF pillRect(const QRectF& rowRect);
    // Corner radii along x and y, from the height of the row before the inset.
    static double pillRadiusX(const QRectF& rowRect) { return rowRect.height() / 4.0; }
    static double pillRadiusY(const QRectF& rowRect) { return rowRect.height() / 2.0; }

    // Fills rowRect ∩ dirtyRect with the band colour, then the whole pill on rowRect with the pill colour.
    static void drawBandAndPill(QPainter& painter, const QRectF& rowRect, const QRectF& dirtyRect,
        const QColor& band, const QColor& pill);
    // Draws a table row in the colours given: the selected pill when the table has the row selected.
    static void drawTableRow(QPainter& painter, const TableView& table, long row, const QRect& clipRect,
        const RowColours& colours);

    // The text colour of tables with light pills: it stands out from each of their pills by 4.5:1 or more.
    static QColor darkText() { return Qt::black; }

    // Leaves the row's look to band and pill: no cell highlight over them, no grid lines; the space below
    // the last row has the band's colour, so an empty table looks like its rows.
    static void prepareTable(TableView& table, const QColor& textColour, const QColor& band);
};

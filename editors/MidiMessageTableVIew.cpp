/*
 * A table whose rows paint their own background. The constructor tones down the stock look, and
 * each row draws band and pill before the base class draws, since the reverse order would cover
 * what the base class paints.
 */
#include "MidiMessageTableVIew.h"

#include "RowDrawing.h"

MidiMessageTableVIew::MidiMessageTableVIew(QWidget* parent)
    : TableView(parent)
{
    RowDrawing::prepareTable(*this, Qt::black, RowDrawing::rgb(0.79, 0.79, 0.8));
}

void MidiMessageTableVIew::drawRow(QPainter& painter, long row, const QRect& clipRect)
{
    // The focused pill is the unfocused one with 0.1 added to each component.
    const double lift = hasKeyboardFocusInActiveWindow() ? 0.1 : 0.0;
    // The largest component is 197 / 256 + 0.1, about 0.87, so the lift stays within 1.
    const QColor selectedPill = RowDrawing::rgb(188 / 256.0 + lift, 193 / 256.0 + lift, 197 / 256.0 + lift,
        lift > 0 ? 0.6 : 0.4);
    const RowColours colours {
        RowDrawing::rgb(0.79, 0.79, 0.8),
        selectedPill,
        RowDrawing::rgb(118 / 256.0, 127 / 256.0, 136 / 256.0),
    };
    RowDrawing::drawTableRow(painter, *this, row, clipRect, colours);
    TableView::drawRow(painter, row, clipRect);
}

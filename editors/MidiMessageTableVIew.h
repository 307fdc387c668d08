#pragma once
// The MIDI messages of the song selected in the library table of the song-details pane. Rows are
// light bands with slate pills; the selected pill is lighter while the table has the focus.
#include "platform/ui/TableView.h"

class MidiMessageTableVIew : public TableView {
    Q_OBJECT
public:
    explicit MidiMessageTableVIew(QWidget* parent = nullptr);

    void drawRow(QPainter& painter, long row, const QRect& clipRect) override;
};

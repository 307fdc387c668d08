#pragma once
// The MIDI messages of the song selected in the library table of the song-details pane.
#include "platform/ui/TableView.h"

class MidiMessageTableVIew : public TableView {
    Q_OBJECT
public:
    explicit MidiMessageTableVIew(QWidget* parent = nullptr)
        : TableView(parent)
    {
    }
};

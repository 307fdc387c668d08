#pragma once
// The cell view of a song row: the song's title and its program-change number. The cell view holds
// both fields (they are its children and go with it); the accessors are safe from any thread.
#include "platform/ui/TextField.h"

#include <QWidget>

#include <atomic>

class VelmaraSetlistTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit VelmaraSetlistTableCellView(QWidget* parent = nullptr);

    TextField* songTitleTextField() const { return songTitleTextField_.load(); }
    void setSongTitleTextField(TextField* field);
    TextField* songProgChangeTextField() const { return songProgChangeTextField_.load(); }
    void setSongProgChangeTextField(TextField* field);

private:
    void hold(TextField* field);

    std::atomic<TextField*> songTitleTextField_ { nullptr };
    std::atomic<TextField*> songProgChangeTextField_ { nullptr };
};

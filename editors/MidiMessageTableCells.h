#pragma once
// The cells of the MIDI-message table: pop-ups for the message type, the destination (the editor's
// destination cell, refilled for the row) and the channel (shown 1 to 16, delivered as 0 to 15); the
// program or controller number and the controller value are typed.
#include "platform/ui/TableCellDelegate.h"

#include <QStringList>

class PopUpButtonCell;
class TableView;

class MidiMessageTableCells : public TableCellDelegate {
    Q_OBJECT
public:
    // `destinations` is the editor's destination cell, filled whenever the table asks a row's value.
    MidiMessageTableCells(TableView* table, PopUpButtonCell* destinations);

    static QStringList messageTypeTitles();
    static QStringList channelTitles();

    // The text a cell shows.
    QString textForCell(const QModelIndex& index) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    enum class CellKind { Number, MessageType, Destination, Channel };
    CellKind kindOf(const QModelIndex& index) const;
    // The pop-up entries of a cell and the selected one, after asking the table for the cell's value.
    std::pair<QStringList, int> popUpEntries(const QModelIndex& index) const;

    TableView* table_;
    PopUpButtonCell* destinations_;
};

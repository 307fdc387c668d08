/*
 * Shows and edits table cells that are either typed numbers or choices from a pop-up. The column's
 * identifier decides the kind, and the kind steers painting, making the editor, filling it and
 * storing its result; number cells are left to the base delegate. Pop-up cells exchange entry
 * positions with the model, and painting turns a position back into its title. The destination
 * titles come from one cell object shared by all rows, so the row's value has to be requested
 * before they are read.
 */
#include "MidiMessageTableCells.h"

#include "midiMessageTableViewController.h"
#include "platform/ui/TableView.h"

#include <QComboBox>

MidiMessageTableCells::MidiMessageTableCells(TableView* table, PopUpButtonCell* destinations)
    : TableCellDelegate(table)
    , table_(table)
    , destinations_(destinations)
{
}

QStringList MidiMessageTableCells::messageTypeTitles()
{
    return {QStringLiteral("Program Change"), QStringLiteral("Control Change")};
}

QStringList MidiMessageTableCells::channelTitles()
{
    QStringList titles;
    // The position is the stored value and the title is one higher: 0 is shown as 1, and 15 as 16.
    for (int channel = 1; channel <= 16; ++channel)
        titles.append(QString::number(channel));
    return titles;
}

MidiMessageTableCells::CellKind MidiMessageTableCells::kindOf(const QModelIndex& index) const
{
    const QList<TableColumn>& columns = table_->tableColumns();
    // A column the table does not describe is treated as a plain number, as is an unknown
    // identifier further down.
    if (index.column() < 0 || index.column() >= columns.size())
        return CellKind::Number;
    const QString& identifier = columns.at(index.column()).identifier;
    if (identifier == QLatin1String("messagetype"))
        return CellKind::MessageType;
    if (identifier == QLatin1String("interface"))
        return CellKind::Destination;
    if (identifier == QLatin1String("channel"))
        return CellKind::Channel;
    return CellKind::Number;
}

std::pair<QStringList, int> MidiMessageTableCells::popUpEntries(const QModelIndex& index) const
{
    // Must stay ahead of the switch, though the destination case does not use the value: asking
    // for it refills the shared destination cell for this row. Read earlier, that cell could still
    // hold another row's entries.
    const QVariant value = index.data(Qt::EditRole);
    switch (kindOf(index)) {
    case CellKind::Destination:
        return {destinations_->itemTitles(), destinations_->indexOfSelectedItem()};
    case CellKind::MessageType:
        // A missing value has to become -1, no selection, because toInt() would make it 0 and show
        // the first title.
        return {messageTypeTitles(), value.isValid() ? value.toInt() : -1};
    case CellKind::Channel:
        return {channelTitles(), value.isValid() ? value.toInt() : -1};
    case CellKind::Number:
        break;
    }
    return {{}, -1};
}

QString MidiMessageTableCells::textForCell(const QModelIndex& index) const
{
    if (kindOf(index) == CellKind::Number) {
        const QVariant value = index.data(Qt::DisplayRole);
        return value.isValid() ? value.toString() : QString();
    }
    const auto [titles, selected] = popUpEntries(index);
    if (selected >= 0 && selected < titles.size())
        return titles.at(selected);
    // A stored number without an entry of its own is shown as it stands.
    const QVariant value = index.data(Qt::DisplayRole);
    return value.isValid() ? value.toString() : QString();
}

void MidiMessageTableCells::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    TableCellDelegate::initStyleOption(option, index);
    // Set after the base class so that this text wins. The flag is needed as well, since the style
    // draws no text without it.
    option->text = textForCell(index);
    option->features |= QStyleOptionViewItem::HasDisplay;
}

QWidget* MidiMessageTableCells::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (kindOf(index) == CellKind::Number)
        return TableCellDelegate::createEditor(parent, option, index);
    auto* popUp = new QComboBox(parent);
    prepareEditor(popUp);
    popUp->addItems(popUpEntries(index).first);
    return popUp;
}

void MidiMessageTableCells::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* popUp = qobject_cast<QComboBox*>(editor);
    if (!popUp || kindOf(index) == CellKind::Number) {
        TableCellDelegate::setEditorData(editor, index);
        return;
    }
    const auto [titles, selected] = popUpEntries(index);
    // createEditor has already added entries, so without the clearing each would appear twice.
    // Titles and position come from the same request and fit each other.
    popUp->clear();
    popUp->addItems(titles);
    popUp->setCurrentIndex(selected);
}

void MidiMessageTableCells::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* popUp = qobject_cast<QComboBox*>(editor);
    if (!popUp || kindOf(index) == CellKind::Number) {
        TableCellDelegate::setModelData(editor, model, index);
        return;
    }
    // A pop-up delivers the position of the chosen entry.
    if (popUp->currentIndex() >= 0)
        model->setData(index, popUp->currentIndex(), Qt::EditRole);
}

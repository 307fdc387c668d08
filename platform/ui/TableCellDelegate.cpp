/*
 * Wraps Qt's standard item editing at two points: when an editor is created it gets a palette of
 * its own, and when its value is committed the table hears the final text. The report goes through
 * the table's list of waiting edits, so it comes after the value has been stored.
 */
#include "TableCellDelegate.h"

#include "TableView.h"

#include <QApplication>
#include <QLineEdit>

TableCellDelegate::TableCellDelegate(TableView* table)
    : QStyledItemDelegate(table)
    , table_(table)
{
}

QWidget* TableCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor)
        prepareEditor(editor);
    return editor;
}

void TableCellDelegate::prepareEditor(QWidget* editor)
{
    // Every role set explicitly: roles left unset would come from the table again.
    const QPalette application = QApplication::palette(editor);
    QPalette own;
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colourGroup = QPalette::ColorGroup(group);
            const auto colourRole = QPalette::ColorRole(role);
            own.setBrush(colourGroup, colourRole, application.brush(colourGroup, colourRole));
        }
    editor->setPalette(own);
    editor->setAutoFillBackground(true);
}

void TableCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* field = qobject_cast<QLineEdit*>(editor);
    // Taken before the base class stores the value, because storing can run the data source's
    // code.
    const QString text = field ? field->text() : QString();
    QStyledItemDelegate::setModelData(editor, model, index);
    // Runs at once if no edit is waiting, as for a bound column; otherwise it queues behind the
    // edit just handed over.
    if (field)
        table_->afterEditedValuesStored([table = table_, text] { table->textDidEndEditing(text); });
}

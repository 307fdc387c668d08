#pragma once
// A pop-up list of titled entries, one of them selected, that sends its action when the user chooses an
// entry (whether or not the choice changed it). Setting the selection from code sends nothing.
#include "Control.h"

#include <QComboBox>
#include <QStringList>

class PopUpButton : public QComboBox {
    Q_OBJECT
public:
    explicit PopUpButton(QWidget* parent = nullptr);

    void removeAllItems() { clear(); }
    void addItemWithTitle(const QString& title) { addItem(title); }
    void addItemsWithTitles(const QStringList& titles) { addItems(titles); }

    int numberOfItems() const { return count(); }
    QStringList itemTitles() const;

    // -1 when nothing is selected.
    int indexOfSelectedItem() const { return currentIndex(); }
    QString titleOfSelectedItem() const { return currentText(); }
    // An index outside the entries leaves nothing selected.
    void selectItemAtIndex(int index);

    void setAction(ControlAction action) { action_ = std::move(action); }

private:
    ControlAction action_;
};

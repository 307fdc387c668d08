/*
 * Runs the stored action from the activated signal, which Qt emits only for a choice by the user.
 */
#include "PopUpButton.h"

PopUpButton::PopUpButton(QWidget* parent)
    : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::activated, this, [this] {
        if (action_)
            action_(this);
    });
}

QStringList PopUpButton::itemTitles() const
{
    QStringList titles;
    for (int i = 0; i < count(); ++i)
        titles.append(itemText(i));
    return titles;
}

void PopUpButton::selectItemAtIndex(int index)
{
    // With three entries, index 3 becomes -1, Qt's value for no selection.
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

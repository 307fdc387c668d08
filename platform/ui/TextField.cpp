#include "TextField.h"

#include <QFontMetrics>

TextField::TextField(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (!continuous_)
            sendAction();
    });
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (continuous_)
            sendAction();
    });
}

void TextField::setEditable(bool editable)
{
    setReadOnly(!editable);
    setFrame(editable);
}

void TextField::sizeToFit()
{
    const int margins = textMargins().left() + textMargins().right() + 12;
    resize(QFontMetrics(font()).horizontalAdvance(text()) + margins, height());
}

void TextField::sendAction()
{
    if (action_)
        action_(this);
}

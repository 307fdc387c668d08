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
    // A label is read, not worked in: Tab passes it by and a click leaves the focus where it was.
       setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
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

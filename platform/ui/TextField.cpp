#include "TextField.h"

#include <QFontMetrics>

TextField::TextField(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (!continuous_)
            sendAction();
    });
    // Text typed and then left by a click or Tab is an edit too: dropping it would lose what the user typed.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (!continuous_ && isModified())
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
    // Cleared first: an alert that the action shows takes the focus and ends the editing once more.
    setModified(false);
    if (action_)
        action_(this);
}

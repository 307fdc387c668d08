/*
 * Keeps the value apart from the text QLabel draws, which gets invisible break points while the
 * label wraps. Changing the value or the wrapping rebuilds that text.
 */
#include "Label.h"

#include <QFontMetrics>

namespace {
// Lets the line breaker end a line after a folder of a path; it draws nothing.
constexpr QChar kZeroWidthSpace(0x200B);
} // namespace

Label::Label(QWidget* parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
}

void Label::setStringValue(const QString& value)
{
    stringValue_ = value;
    showValue();
}

void Label::setWraps(bool wraps)
{
    setWordWrap(wraps);
    showValue();
}

void Label::showValue()
{
    QString shown = stringValue_;
    if (wordWrap())
        shown.replace(QLatin1Char('/'), QStringLiteral("/") + kZeroWidthSpace);
    setText(shown);
    updateGeometry();
}

void Label::sizeToFit()
{
    resize(sizeHint());
}

QSize Label::sizeHint() const
{
    if (!wordWrap())
        return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    const int oneLine = QFontMetrics(font()).horizontalAdvance(stringValue_) + margins.left() + margins.right() + 2 * margin();
    // A text 450 wide under a maximum of 300 gives 300 and the height of its wrapped lines; an
    // empty one still gets a width of 1.
    const int width = std::max(1, std::min(oneLine, maximumWidth()));
    return QSize(width, heightForWidth(width));
}

/*
 * Turns an edited value into a MIDI data byte or into nothing, and words the alert for a refusal.
 * Texts must match a digit pattern and other values must be whole numbers before both meet the
 * same range check. The conversion itself shows no alert; that is left to the caller.
 */
#include "MidiDataByte.h"

#include "platform/ui/Alert.h"

#include <QRegularExpression>

std::optional<int> MidiDataByte::fromValue(const QVariant& value)
{
    qlonglong number = -1;
    if (value.typeId() == QMetaType::QString) {
        // At most three digits, so the conversion cannot overflow: "007" gives 7, "-1" and "1.5"
        // fail here, and "128" passes but fails the range check.
        static const QRegularExpression digits(QStringLiteral("^\\d{1,3}$"));
        const QString text = value.toString().trimmed();
        if (!digits.match(text).hasMatch())
            return std::nullopt;
        number = text.toLongLong();
    } else {
        bool isNumber = false;
        number = value.toLongLong(&isNumber);
        // A fraction is no data byte, nor is a value that is not a number at all.
        if (!isNumber || value.toDouble() != double(number))
            return std::nullopt;
    }
    if (number < 0 || number > maximum)
        return std::nullopt;
    return int(number);
}

QString MidiDataByte::refusedMessage(const QString& typed)
{
    if (typed.trimmed().isEmpty())
        return QStringLiteral("An empty field is not a MIDI value.");
    return QStringLiteral("\u201C%1\u201D is not a MIDI value.").arg(typed.trimmed());
}

void MidiDataByte::alertRefused(const QString& typed)
{
    Alert alert;
    alert.addButtonWithTitle(QStringLiteral("OK"));
    alert.setMessageText(refusedMessage(typed));
    alert.setInformativeText(refusedInformativeText);
    alert.setAlertStyle(AlertStyle::Warning);
    alert.runModal();
}

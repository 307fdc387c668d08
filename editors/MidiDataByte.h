#pragma once
// A number that MIDI carries in one data byte: a whole number from 0 to 127. An edit that types
// anything else is refused with a message, and the edited record keeps its old value.
#include <QString>
#include <QVariant>

#include <optional>

class MidiDataByte {
public:
    static constexpr int maximum = 127;

    // The data byte that an edited value stands for: a number, or a text of decimal digits (spaces
    // around them allowed); none for anything else, among them the empty text.
    static std::optional<int> fromValue(const QVariant& value);

    // Tells the user that the typed value was refused and the old value stays.
    static void alertRefused(const QString& typed);
    static QString refusedMessage(const QString& typed);
    static inline const QString refusedInformativeText
        = QStringLiteral("MIDI numbers and values run from 0 to 127. The old value is kept.");
};

#pragma once
// The notifications of the application controller's MIDI commands, posted with the controller as their
// object and delivered at once.
#include <QString>

// Each time the controller handles captured input.
inline const QString MidiReceivedNotification = QStringLiteral("MidiReceived");
// Each time a next-song (or previous-song) command runs.
inline const QString ProgChangeNumberNotification = QStringLiteral("ProgChangeNumber");

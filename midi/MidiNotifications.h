#pragma once
// The notifications of the MIDI engine, posted with no object and delivered at once.
#include <QString>

// Posted by the notification procedure whenever the MIDI system's endpoints change: added, removed or
// renamed.
inline const QString MidiEndpointsChangedNotification = QStringLiteral("midiEndpointsChanged");
// Posted when the stored input device is no longer among the sources.
inline const QString MidiDeviceChangedNotification = QStringLiteral("midiDeviceChanged");

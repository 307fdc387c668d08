#pragma once
// The notifications the song and setlist tables post, with no object, delivered at once.
#include <QString>

inline const QString RightClickNotification = QStringLiteral("rightClickNotification");
inline const QString BlankSetlistNotification = QStringLiteral("blankSetlistNotification");
inline const QString SongsChangedNotification = QStringLiteral("songsChangedNotification");

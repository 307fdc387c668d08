#pragma once
// The autosave names that tell the three song and setlist tables apart.
#include <QString>

inline const QString AllSongsTableAutosaveName = QStringLiteral("allSongsTableView");
inline const QString SetlistTableAutosaveName = QStringLiteral("setlistTableView");
inline const QString TopListOfSetlistsTableAutosaveName = QStringLiteral("topListOfSetlistsTableView");

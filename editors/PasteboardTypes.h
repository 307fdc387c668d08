#pragma once
// The private drag types of the song and setlist tables.
#include <QString>

// Songs dragged out of the library: an archived list of the records' identifiers in URI form.
inline const QString SetlistTableViewPboardType = QStringLiteral("com.nortig.setlistTableView");
// Registered as a drop type by the song and setlist tables; nothing writes it.
inline const QString AllSongTableViewPboardType = QStringLiteral("com.nortig.allsongTableView");

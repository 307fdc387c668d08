#pragma once
// The user's folders, as this platform places them.
#include <QString>

// "<home>/Library/Application Support"; the folder may not exist yet.
QString applicationSupportDirectory();

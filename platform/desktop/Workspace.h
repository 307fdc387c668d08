#pragma once
// Opening a file with a named application through the freedesktop desktop entries.
#include <QString>

class Workspace {
public:
    static Workspace& sharedWorkspace();

    // Asks the application named `applicationName` ("Logic Pro X.app" names the desktop entry whose Name is
    // "Logic Pro X") to open `path`. The path reaches the application as one argument, made absolute when it
    // is relative; no shell is involved. Returns false, launching nothing, when nothing exists at the path,
    // no entry has that name or the launch fails.
    bool openFile(const QString& path, const QString& applicationName);

    // The desktop entry name that `applicationName` stands for: the name without a trailing ".app".
    static QString desktopEntryName(const QString& applicationName);
};

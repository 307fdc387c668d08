#pragma once
// Logic Pro X project packages: the only paths that are added by a drop and opened in the workstation.
#include <QString>

inline const QString ProjectPackageExtension = QStringLiteral("logicx");

// Whether the path's last component has exactly (case-sensitively) the extension "logicx"; trailing
// slashes and "." or ".." parts do not count.
bool isProjectPackage(const QString& path);

/*
 * Cleans the path before taking its suffix, because a trailing slash would leave an empty file
 * name: "a/b.logicx/" becomes "a/b.logicx", with suffix "logicx".
 */
#include "ProjectPackage.h"

#include <QDir>
#include <QFileInfo>

bool isProjectPackage(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).suffix() == ProjectPackageExtension;
}

/*
 * Appends a fixed suffix to Qt's home path, without creating the folder.
 */
#include "UserFolders.h"

#include <QDir>

QString applicationSupportDirectory()
{
    return QDir::homePath() + QStringLiteral("/Library/Application Support");
}

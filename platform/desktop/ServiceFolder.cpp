#include "ServiceFolder.h"

#if __has_include("platform/foundation/UserFolders.h")
#include "platform/foundation/UserFolders.h"
#else
#include <QDir>
static QString applicationSupportDirectory() { return QDir::homePath() + QStringLiteral("/Library/Application Support"); }
#endif

#include <QCoreApplication>
#include <QDir>

QString serviceFolderPath()
{
    return applicationSupportDirectory() + QStringLiteral("/Velmara/Service");
}

QString serviceSubfolderPath(const QString& name)
{
    const QString path = name.isEmpty() ? serviceFolderPath() : serviceFolderPath() + QLatin1Char('/') + name;
    return QDir().mkpath(path) ? path : QString();
}

QString serviceApplicationVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(VELMARA_VERSION) : version;
}

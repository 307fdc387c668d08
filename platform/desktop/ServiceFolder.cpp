/*
 * Builds the service's paths and version text; only serviceSubfolderPath touches the disk.
 */
#include "ServiceFolder.h"

#include "platform/foundation/UserFolders.h"

#include <QCoreApplication>
#include <QDir>

QString serviceFolderPath()
{
    return applicationSupportDirectory() + QStringLiteral("/Velmara/Service");
}

QString serviceSubfolderPath(const QString& name)
{
    const QString path = name.isEmpty() ? serviceFolderPath() : serviceFolderPath() + QLatin1Char('/') + name;
    // mkpath also creates missing parents and succeeds when the folder already exists.
    return QDir().mkpath(path) ? path : QString();
}

QString serviceApplicationVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // Falls back to the build's version when the application has set none.
    return version.isEmpty() ? QStringLiteral(VELMARA_VERSION) : version;
}

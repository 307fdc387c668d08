/*
 * Finds resources by name below one folder, which for the main bundle is derived from the
 * executable's place.
 */
#include "Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

Bundle::Bundle(QString resourcePath)
    : resourcePath_(QDir::cleanPath(std::move(resourcePath)))
{
}

Bundle& Bundle::mainBundle()
{
    // Built on the first call, which therefore needs an existing QCoreApplication; later calls
    // return the same object.
    static Bundle bundle(QCoreApplication::applicationDirPath() + QStringLiteral("/" VELMARA_RESOURCES_FROM_BINDIR));
    return bundle;
}

QString Bundle::pathForResource(const QString& name, const QString& type) const
{
    if (name.isEmpty())
        return {};
    const QString fileName = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    const QFileInfo resource(QDir(resourcePath_).filePath(fileName));
    return resource.exists() ? resource.absoluteFilePath() : QString();
}

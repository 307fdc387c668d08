#include "Workspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

// Qt's `signals` keyword collides with a field name in GIO's headers.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <memory>

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using DesktopAppInfo = std::unique_ptr<GDesktopAppInfo, GObjectUnref>;

QString entryName(GDesktopAppInfo* info)
{
    gchar* name = g_desktop_app_info_get_string(info, G_KEY_FILE_DESKTOP_KEY_NAME);
    const QString result = QString::fromUtf8(name);
    g_free(name);
    return result;
}

// The desktop file ID of a file below an applications folder ("kde/foo.desktop" is "kde-foo.desktop").
QString desktopFileId(const QDir& applicationsFolder, const QString& filePath)
{
    return applicationsFolder.relativeFilePath(filePath).replace(QLatin1Char('/'), QLatin1Char('-'));
}

// Reads the entries afresh on every call: GIO's own application index caches the folders' content and
// their locations, so an entry added while the process runs would go unseen.
DesktopAppInfo findEntryNamed(const QString& name)
{
    QSet<QString> seenIds;
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& folderPath : folders) {
        const QDir folder(folderPath);
        QStringList files;
        QDirIterator it(folderPath, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString& file : files) {
            const QString id = desktopFileId(folder, file);
            if (seenIds.contains(id))
                continue; // an entry of an earlier folder overrides it
            seenIds.insert(id);
            DesktopAppInfo info(g_desktop_app_info_new_from_filename(QFile::encodeName(file).constData()));
            if (info && !g_desktop_app_info_get_is_hidden(info.get()) && entryName(info.get()) == name)
                return info;
        }
    }
    return nullptr;
}

QString absolutePath(const QString& path)
{
    return QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
}

} // namespace

Workspace& Workspace::sharedWorkspace()
{
    static Workspace workspace;
    return workspace;
}

QString Workspace::desktopEntryName(const QString& applicationName)
{
    QString name = applicationName;
    if (name.endsWith(QLatin1String(".app")))
        name.chop(4);
    return name;
}

bool Workspace::openFile(const QString& path, const QString& applicationName)
{
    if (!QFileInfo::exists(absolutePath(path)))
        return false;
    const DesktopAppInfo info = findEntryNamed(desktopEntryName(applicationName));
    if (!info)
        return false;
    GFile* file = g_file_new_for_path(QFile::encodeName(absolutePath(path)).constData());
    GList* files = g_list_append(nullptr, file);
    GError* error = nullptr;
    // GIO expands the entry's Exec line into an argument vector and spawns it directly.
    const bool launched = g_app_info_launch(G_APP_INFO(info.get()), files, nullptr, &error);
    if (error)
        g_error_free(error);
    g_list_free_full(files, g_object_unref);
    return launched;
}

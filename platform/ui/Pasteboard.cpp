#include "Pasteboard.h"

#include <QDir>
#include <QUrl>

namespace {
const QString PrivatePrefix = QStringLiteral("application/x-velmara-pasteboard.");
const QString UriList = QStringLiteral("text/uri-list");
} // namespace

QString Pasteboard::mimeTypeForType(const QString& type)
{
    return type == NSFilenamesPboardType ? UriList : PrivatePrefix + type;
}

QString Pasteboard::typeForMimeType(const QString& mimeType)
{
    if (mimeType == UriList)
        return NSFilenamesPboardType;
    if (mimeType.startsWith(PrivatePrefix))
        return mimeType.mid(PrivatePrefix.size());
    return {};
}

QStringList Pasteboard::types() const
{
    QStringList types;
    for (const QString& format : data_->formats()) {
        const QString type = typeForMimeType(format);
        if (!type.isEmpty() && !types.contains(type))
            types.append(type);
    }
    return types;
}

QString Pasteboard::availableTypeFromArray(const QStringList& wanted) const
{
    const QStringList present = types();
    for (const QString& type : wanted)
        if (present.contains(type))
            return type;
    return {};
}

void Pasteboard::setData(const QByteArray& data, const QString& type)
{
    data_->setData(mimeTypeForType(type), data);
}

QByteArray Pasteboard::dataForType(const QString& type) const
{
    return data_->data(mimeTypeForType(type));
}

void Pasteboard::setFilenames(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data_->setUrls(urls);
}

QStringList Pasteboard::filenames() const
{
    QStringList paths;
    // A folder named with a trailing slash, or a path with "." or ".." parts, is the same item as its
    // clean path: only that one is handed on, so that one item never has two paths.
    for (const QUrl& url : data_->urls())
        if (url.isLocalFile())
            paths.append(QDir::cleanPath(url.toLocalFile()));
    return paths;
}

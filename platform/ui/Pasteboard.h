#pragma once
// Pasteboard (drag data) access by type name over QMimeData. Private types are carried under a MIME
// type of their own; the file-name type is the standard list of file URLs.
#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>

// The type of a list of file paths (files dragged from the file manager).
inline const QString NSFilenamesPboardType = QStringLiteral("NSFilenamesPboardType");

class Pasteboard {
public:
    explicit Pasteboard(QMimeData* data)
        : data_(data)
    {
    }

    static QString mimeTypeForType(const QString& type);
    static QString typeForMimeType(const QString& mimeType);

    // Type names present, in the data's order (file URLs as NSFilenamesPboardType).
    QStringList types() const;
    // The first of `types` that the pasteboard holds, or an empty string.
    QString availableTypeFromArray(const QStringList& types) const;

    void setData(const QByteArray& data, const QString& type);
    QByteArray dataForType(const QString& type) const;

    void setFilenames(const QStringList& paths);
    // Local file paths of NSFilenamesPboardType, in order, each clean (no trailing slash, no "." or "..").
    QStringList filenames() const;

    QMimeData* mimeData() const { return data_; }

private:
    QMimeData* data_;
};

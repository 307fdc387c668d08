#pragma once
// A named running order of song entries.
#include "platform/objectstore/ManagedObject.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Song;

class Setlist : public ManagedObject {
public:
    static constexpr const char* entityName() { return "Setlist"; }

    std::optional<QDateTime> dateCreated() const;
    void setDateCreated(const std::optional<QDateTime>& value);
    std::optional<QString> name() const { return stringValue(QStringLiteral("name")); }
    void setName(const std::optional<QString>& value);

    // The running order, first to last.
    QList<Song*> song() const;
    void setSong(const QList<Song*>& songs);
    void addSongObject(Song* song);
    void insertSong(Song* song, qsizetype index);
    void removeSongObject(Song* song);

    // Stamps dateCreated with the moment of insertion.
    void awakeFromInsert() override;
};

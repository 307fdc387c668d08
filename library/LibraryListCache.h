#pragma once
// The library list of the application: the arranged songs of the songs controller and the first song per
// path of them, built again only when the controller's arrangement has changed since they were last built
// (every change of the store's songs that matters to the list, and every search, changes it). A song's
// path is set when the song is made, so the arrangement alone decides the list.
#include <QList>
#include <QPointer>

class ArrayController;
class Song;

class LibraryListCache {
public:
    // Brings both lists up to the arrangement of `songs` (none: empty lists).
    void update(ArrayController* songs);
    // As of the last update.
    const QList<Song*>& songsArrayToCheck() const { return songsArrayToCheck_; }
    const QList<Song*>& filteredArray() const { return filteredArray_; }
    // How many times the lists were built.
    int buildCount() const { return buildCount_; }

private:
    QPointer<ArrayController> songs_;
    bool built_ = false;
    quint64 arrangement_ = 0;
    QList<Song*> songsArrayToCheck_;
    QList<Song*> filteredArray_;
    int buildCount_ = 0;
};

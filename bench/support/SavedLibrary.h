#pragma once
// A library saved in a home folder of its own, as the benchmarks of the store and of editing measure
// it: N library songs of three MIDI messages each, and N/5 setlist entries in setlists of 20 ("Show
// 00000", "Show 00001", ...), each entry a song of its own with the path of a library song.
#include <QTemporaryDir>

class SavedLibrary {
public:
    static constexpr int messagesPerSong = 3;
    static constexpr int entriesPerSetlist = 20;

    // Writes the store of a new home folder, which HOME then names.
    explicit SavedLibrary(int songs);
    // Points HOME at this library's home folder.
    void useHome() const;

    // The library of `songs` songs, made on the first request in this process; HOME then names it.
    static SavedLibrary& of(int songs);

private:
    QTemporaryDir home_;
};

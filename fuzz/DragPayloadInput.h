#pragma once
// The drag-payload target's input: the kind of drop (modulo DropKind::Count), the drop row as a signed byte
// (for drops from a file manager: the pointer's height in the table), a byte of DropFlags, then the
// payload.
#include <QString>

#include <cstdint>

enum class DropKind : uint8_t {
    RowsWithinSetlist,
    LibrarySongsOnSetlist,
    LibrarySongsOnListOfSetlists,
    FilesOnSetlist,
    FilesOnLibrary,
    Count
};

enum DropFlags : uint8_t {
    DropOnRow = 1, // else between rows
    AlsoAllSongTableType = 2, // a file drag that also offers "com.nortig.allsongTableView"
    AlsoSetlistTableType = 4, // a file drag that also offers the payload as "com.nortig.setlistTableView"
};

inline constexpr int kDropHeaderSize = 3;

// The identifier of the target's store, fixed so that record URIs in the corpus name its records:
// songs 1 to 3 are the library songs A, B and C, songs 4 to 8 the entries of the setlist "Show".
inline const QString kDropStoreIdentifier = QStringLiteral("5eed5eed-0000-4000-8000-00000000d2a6");

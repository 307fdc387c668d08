#include "LibraryListDataSource.h"

#include "AppDelegate.h"
#include "library/Song.h"

namespace {

// The record key a column shows.
QString keyForColumn(const QString& identifier)
{
    return identifier == QStringLiteral("midiOut") ? QStringLiteral("midiOutEnabled") : identifier;
}

} // namespace

long LibraryListDataSource::numberOfRowsInTableView(TableView*)
{
    return controller_.returnFilteredArray().size();
}

QVariant LibraryListDataSource::objectValueForTableColumn(TableView*, const TableColumn& column, long row)
{
    const QList<Song*> songs = controller_.returnFilteredArray();
    if (row < 0 || row >= songs.size() || !songs.at(row))
        return {};
    return songs.at(row)->valueForKey(keyForColumn(column.identifier));
}

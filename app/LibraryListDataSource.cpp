/*
 * Serves table cells from a cached song list. A change of arrangement just marks the cache stale;
 * the next question for a row count or a cell rebuilds it through songs(), so several changes
 * between two questions cost one rebuild.
 */
#include "LibraryListDataSource.h"

#include "AppDelegate.h"
#include "library/Song.h"
#include "platform/ui/ArrayController.h"

namespace {

// The record key a column shows.
QString keyForColumn(const QString& identifier)
{
    return identifier == QStringLiteral("midiOut") ? QStringLiteral("midiOutEnabled") : identifier;
}

} // namespace

LibraryListDataSource::LibraryListDataSource(AppDelegate& controller, ArrayController* songs)
    : controller_(controller)
    , arrangementChanged_(QObject::connect(songs, &ArrayController::arrangedObjectsChanged, [this] { stale_ = true; }))
{
}

LibraryListDataSource::~LibraryListDataSource()
{
    // The connected lambda captures this without a context object, so a later signal would write
    // into a destroyed source.
    QObject::disconnect(arrangementChanged_);
}

const QList<Song*>& LibraryListDataSource::songs()
{
    if (stale_) {
        songs_ = controller_.returnFilteredArray();
        stale_ = false;
    }
    return songs_;
}

long LibraryListDataSource::numberOfRowsInTableView(TableView*)
{
    return songs().size();
}

QVariant LibraryListDataSource::objectValueForTableColumn(TableView*, const TableColumn& column, long row)
{
    const QList<Song*>& list = songs();
    if (row < 0 || row >= list.size() || !list.at(row))
        return {};
    return list.at(row)->valueForKey(keyForColumn(column.identifier));
}

#pragma once
// Rows of a library table: the library list, one song per project path. The list is rebuilt through the
// controller's returnFilteredArray only when the songs controller's arrangement changed since the last
// question, so painting a large library does not rebuild it for every cell. Read-only: program numbers
// and MIDI output are edited by the library editor, which takes these tables over.
#include "platform/ui/TableView.h"

#include <QList>
#include <QMetaObject>

class AppDelegate;
class ArrayController;
class Song;

class LibraryListDataSource : public TableViewDataSource {
public:
    LibraryListDataSource(AppDelegate& controller, ArrayController* songs);
    ~LibraryListDataSource() override;
    LibraryListDataSource(const LibraryListDataSource&) = delete;
    LibraryListDataSource& operator=(const LibraryListDataSource&) = delete;

    long numberOfRowsInTableView(TableView* table) override;
    QVariant objectValueForTableColumn(TableView* table, const TableColumn& column, long row) override;

private:
    const QList<Song*>& songs();

    AppDelegate& controller_;
    QMetaObject::Connection arrangementChanged_;
    QList<Song*> songs_;
    bool stale_ = true;
};

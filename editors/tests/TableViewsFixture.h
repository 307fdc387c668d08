#pragma once
// Tables with a fixed number of empty rows of a fixed height, and a recorder of the tables' notifications.
#include "editors/TableNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"

#include <QHeaderView>
#include <QStringList>

#include <memory>

namespace tableviews {

inline constexpr int kRowHeight = 20;

class EmptyRows : public TableViewDataSource {
public:
    explicit EmptyRows(long count)
        : count_(count)
    {
    }
    long numberOfRowsInTableView(TableView*) override { return count_; }

private:
    long count_;
};

// Gives the table `rows` empty rows of kRowHeight points in one column, `width` points wide.
inline void fillTable(TableView& table, EmptyRows& rows, int width = 300, int height = 200)
{
    table.addTableColumn({ QStringLiteral("title"), QStringLiteral("Title"), QString(), true });
    table.horizontalHeader()->hide();
    table.verticalHeader()->setMinimumSectionSize(1);
    table.verticalHeader()->setDefaultSectionSize(kRowHeight);
    table.setFrameShape(QFrame::NoFrame);
    table.resize(width, height);
    table.setDataSource(&rows);
}

// Records, in order, which of the tables' notifications were posted.
class NotificationRecorder {
public:
    NotificationRecorder()
    {
        for (const QString& name : { RightClickNotification, BlankSetlistNotification, SongsChangedNotification })
            tokens_.append(NotificationCenter::defaultCenter().addObserver(name,
                [this](const Notification& notification) { posted.append(notification.name); }));
    }
    ~NotificationRecorder()
    {
        for (const ObserverToken& token : tokens_)
            NotificationCenter::defaultCenter().removeObserver(token);
    }
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    QStringList posted;

private:
    QList<ObserverToken> tokens_;
};

} // namespace tableviews

// A process killed while it saves leaves the old store file or the new one, whole.
#include "TestModel.h"

#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kItems = 20000;

void writeLargeStore(const QString& path)
{
    OpenStore store = openStore(path);
    ManagedObject* box = store.context->insertNewObjectForEntityForName(QStringLiteral("Box"));
    QList<ManagedObject*> items;
    for (int i = 0; i < kItems; ++i) {
        ManagedObject* item = store.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
        item->setValueForKey(QStringLiteral("A reasonably long title for item %1").arg(i), QStringLiteral("title"));
        item->setValueForKey(0, QStringLiteral("number"));
        items.append(item);
    }
    box->setObjectsForKey(items, QStringLiteral("items"));
    ASSERT_TRUE(store.context->save());
}

// The generation the whole file holds, or -1 when it is not a whole store of one generation.
qlonglong wholeGeneration(const QString& path)
{
    StoreContents contents;
    if (!PersistentStoreCoordinator::readStoreFile(path, shelfModel(), &contents, nullptr))
        return -1;
    const int number = shelfModel().entity(QStringLiteral("Item"))->attributeIndex(QStringLiteral("number"));
    std::optional<qlonglong> generation;
    int items = 0;
    for (const StoredRecord& record : contents.records) {
        if (record.entityName != QStringLiteral("Item"))
            continue;
        ++items;
        const qlonglong value = record.attributes[number].toLongLong();
        if (generation && *generation != value)
            return -1;
        generation = value;
    }
    return items == kItems && generation ? *generation : -1;
}

} // namespace

TEST(CrashDuringSave, KilledSaverLeavesTheOldOrTheNewFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.storedata"));
    writeLargeStore(path);
    ASSERT_EQ(wholeGeneration(path), 0);

    int killedMidSave = 0;
    qlonglong previous = 0;
    for (int round = 0; round < 12 && killedMidSave < 3; ++round) {
        QProcess saver;
        saver.start(QStringLiteral(OBJECTSTORE_SAVE_HELPER), {path});
        ASSERT_TRUE(saver.waitForStarted(10000));
        // Wait until the saver has begun its first, second or third save, then kill it a little later,
        // at another point of the save each round.
        const QByteArray mark = QByteArray("saving ") + QByteArray::number(round % 3 + 1) + '\n';
        QByteArray output;
        while (!output.contains(mark) && saver.state() == QProcess::Running)
            if (saver.waitForReadyRead(10000))
                output += saver.readAllStandardOutput();
        ASSERT_TRUE(output.contains(mark)) << output.constData();
        QThread::msleep((round * 23) % 150);
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(10000));
        output += saver.readAllStandardOutput();
        const QList<QByteArray> lines = output.trimmed().split('\n');
        if (lines.last().startsWith("saving"))
            ++killedMidSave;

        // The file holds what the last begun save wrote, or what was there before it began.
        const qlonglong generation = wholeGeneration(path);
        const qlonglong begun = lines.last().split(' ').last().toLongLong();
        const qlonglong before = begun > 1 ? begun - 1 : previous;
        EXPECT_TRUE(generation == begun || generation == before)
            << "round " << round << ": generation " << generation << " after beginning " << begun;
        previous = generation;
    }
    EXPECT_GE(killedMidSave, 1);
}

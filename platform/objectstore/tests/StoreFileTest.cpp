#include "TestModel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/objectstore/StoreFileCheck.h"
#include "platform/objectstore/StoreFileWriter.h"
#include "tests/support/FullDisk.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <cstring>
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QList<ManagedObject*> all(ManagedObjectContext& context, const QString& entity)
{
    FetchRequest request;
    request.entityName = entity;
    return context.executeFetchRequest(request);
}

class StoreFileTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("shelf.storedata")); }

    // A saved store of one box holding three items, last to first.
    QByteArray writeValidStore()
    {
        OpenStore store = openStore(path());
        ManagedObject* box = store.context->insertNewObjectForEntityForName(QStringLiteral("Box"));
        QList<ManagedObject*> items;
        for (int i = 0; i < 3; ++i) {
            ManagedObject* item = store.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
            item->setValueForKey(QStringLiteral("item %1").arg(i), QStringLiteral("title"));
            item->setValueForKey(i, QStringLiteral("number"));
            items.prepend(item);
        }
        box->setObjectsForKey(items, QStringLiteral("items"));
        EXPECT_TRUE(store.context->save());
        return readAll(path());
    }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(StoreFileTest, KeepsEveryValueAndTheOrderOfRelationships)
{
    const QStringList texts {QStringLiteral("line\r\nbreak\tand tab"), QStringLiteral("\x01 control \x1f"),
        QStringLiteral("Ünïcødé ♫ 日本"), QStringLiteral("<&>\"' ]]>"), QStringLiteral("  spaced  "), QString()};
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123);
    {
        OpenStore store = openStore(path());
        ManagedObject* box = store.context->insertNewObjectForEntityForName(QStringLiteral("Box"));
        box->setValueForKey(when, QStringLiteral("created"));
        QList<ManagedObject*> items;
        for (const QString& text : texts) {
            ManagedObject* item = store.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
            item->setValueForKey(text, QStringLiteral("title"));
            items.prepend(item);
        }
        items[0]->setValueForKey(-9007199254740993LL, QStringLiteral("number"));
        items[0]->setValueForKey(0.1, QStringLiteral("weight"));
        items[0]->setValueForKey(false, QStringLiteral("flag"));
        box->setObjectsForKey(items, QStringLiteral("items"));
        store.context->insertNewObjectForEntityForName(QStringLiteral("Item")); // no values, no box
        ASSERT_TRUE(store.context->save());
    }
    OpenStore store = openStore(path());
    ASSERT_TRUE(store.opened) << store.error.localizedFailureReason().toStdString();
    const QList<ManagedObject*> boxes = all(*store.context, QStringLiteral("Box"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->valueForKey(QStringLiteral("created")).toDateTime(), when);
    const QList<ManagedObject*> items = boxes[0]->objectsForKey(QStringLiteral("items"));
    ASSERT_EQ(items.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QVariant title = items[i]->valueForKey(QStringLiteral("title"));
        EXPECT_TRUE(title.isValid());
        EXPECT_EQ(title.toString(), texts[texts.size() - 1 - i]) << i;
        EXPECT_EQ(items[i]->objectForKey(QStringLiteral("box")), boxes[0]);
    }
    EXPECT_EQ(items[0]->integerValue(QStringLiteral("number")), -9007199254740993LL);
    EXPECT_EQ(items[0]->valueForKey(QStringLiteral("weight")).toDouble(), 0.1);
    EXPECT_EQ(items[0]->valueForKey(QStringLiteral("flag")), QVariant(false));
    EXPECT_FALSE(items[1]->valueForKey(QStringLiteral("number")).isValid());

    const QList<ManagedObject*> loose = all(*store.context, QStringLiteral("Item"));
    ASSERT_EQ(loose.size(), texts.size() + 1);
    EXPECT_FALSE(loose.last()->valueForKey(QStringLiteral("title")).isValid());
    EXPECT_EQ(loose.last()->objectForKey(QStringLiteral("box")), nullptr);
}

TEST_F(StoreFileTest, NewKeysAreNeverReusedAfterDeletion)
{
    qint64 deletedKey = 0;
    {
        OpenStore store = openStore(path());
        store.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
        ManagedObject* last = store.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
        deletedKey = last->objectID().key();
        store.context->deleteObject(last);
        ASSERT_TRUE(store.context->save());
    }
    OpenStore store = openStore(path());
    EXPECT_GT(store.context->insertNewObjectForEntityForName(QStringLiteral("Item"))->objectID().key(), deletedKey);
}

TEST_F(StoreFileTest, AFileThatIsNotAStoreOfThisModelIsNeverTouched)
{
    const QByteArray valid = writeValidStore();
    QByteArray otherModel = valid;
    otherModel.replace("model=\"Shelf\"", "model=\"Cellar\"");
    QByteArray unknownEntity = valid;
    unknownEntity.replace("e=\"Box\"", "e=\"Crate\"");
    QByteArray dangling = valid;
    dangling.replace("<r n=\"items\">3 2 1</r>", "<r n=\"items\">3 2 99</r>");
    QByteArray twice = valid;
    twice.replace("<r n=\"items\">3 2 1</r>", "<r n=\"items\">3 2 2</r>");
    QByteArray badNumber = valid;
    badNumber.replace(">1</a>", ">one</a>");
    QByteArray badEscape = valid;
    badEscape.replace("item 1<", "item &bogus; 1<");
    QByteArray badText = valid;
    badText.replace("item 1<", "item \xff\xfe 1<");
    const QByteArray trailing = valid + "<o e=\"Item\" k=\"50\"/>";
    for (const QByteArray& changed : {unknownEntity, dangling, twice, badNumber, badEscape, badText})
        ASSERT_NE(changed, valid);
    const QList<QByteArray> damaged {QByteArray(), QByteArray("garbage"), valid.left(valid.size() / 2),
        QByteArray("<?xml version=\"1.0\"?><plist/>"), otherModel, unknownEntity, dangling, twice, badNumber,
        badEscape, badText, trailing, QByteArray(4096, '\0')};

    for (qsizetype i = 0; i < damaged.size(); ++i) {
        writeAll(path(), damaged[i]);
        OpenStore store = openStore(path());
        EXPECT_FALSE(store.opened) << "case " << i;
        EXPECT_EQ(store.error.code, PersistentStoreIncompatibleError) << "case " << i;
        EXPECT_EQ(store.error.userInfo.value(QString::fromLatin1(NSFilePathErrorKey)).toString(), path());
        Error saveError;
        EXPECT_FALSE(store.context->save(&saveError)) << "case " << i;
        EXPECT_EQ(saveError.code, NoPersistentStoreError);
        EXPECT_FALSE(store.coordinator->writeContents(StoreContents {}, nullptr));
        EXPECT_EQ(readAll(path()), damaged[i]) << "case " << i;
    }
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList {QStringLiteral("shelf.storedata")});
}

TEST_F(StoreFileTest, AFailedSaveKeepsTheChangesAndTheOldFile)
{
    writeValidStore();
    OpenStore store = openStore(path());
    ASSERT_TRUE(store.opened);
    ManagedObject* added = store.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
    // The store file's place becomes a folder: the new file cannot take it.
    const QByteArray before = readAll(path());
    ASSERT_TRUE(QFile::rename(path(), path() + QStringLiteral(".kept")));
    ASSERT_TRUE(QDir().mkdir(path()));
    Error error;
    EXPECT_FALSE(store.context->save(&error));
    EXPECT_EQ(error.code, PersistentStoreSaveError);
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    EXPECT_TRUE(store.context->hasChanges());
    EXPECT_TRUE(added->isInserted());

    ASSERT_TRUE(QDir().rmdir(path()));
    ASSERT_TRUE(QFile::rename(path() + QStringLiteral(".kept"), path()));
    EXPECT_EQ(readAll(path()), before);
    ASSERT_TRUE(store.context->save());
    EXPECT_EQ(all(*openStore(path()).context, QStringLiteral("Item")).size(), 4);
}

namespace {

// A store file of the shelf model with the given records between its head and its end.
QByteArray shelfFile(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<velmaraStore version=\"1\" model=\"Shelf\" identifier=\"0b5e1c8e-5d0f-4b53-9a53-1c2f4b6f2a11\">\n"
        + body + "</velmaraStore>\n";
}

QList<qint64> keysOf(const QList<ManagedObject*>& objects)
{
    QList<qint64> keys;
    for (ManagedObject* object : objects)
        keys.append(object ? object->objectID().key() : 0);
    return keys;
}

} // namespace

TEST_F(StoreFileTest, TheListsOfRecordsDecideWhenTheTwoSidesOfARelationshipDisagree)
{
    // Box 1 lists items 1, 3 and 4; box 2 lists 4 (listed by box 1 before it) and 5. Item 1 names no
    // box, item 2 names box 1, which does not list it, item 3 names box 2, item 5 names box 1.
    writeAll(path(), shelfFile(" <o e=\"Box\" k=\"1\">\n  <r n=\"items\">1 3 4</r>\n </o>\n"
                               " <o e=\"Item\" k=\"1\"/>\n"
                               " <o e=\"Item\" k=\"2\"><r n=\"box\">1</r></o>\n"
                               " <o e=\"Item\" k=\"3\"><r n=\"box\">2</r></o>\n"
                               " <o e=\"Item\" k=\"4\"><r n=\"box\">2</r></o>\n"
                               " <o e=\"Item\" k=\"5\"><r n=\"box\">1</r></o>\n"
                               " <o e=\"Box\" k=\"2\"><r n=\"items\">4 5</r></o>\n"));
    {
        OpenStore store = openStore(path());
        ASSERT_TRUE(store.opened) << store.error.localizedFailureReason().toStdString();
        const QList<ManagedObject*> boxes = all(*store.context, QStringLiteral("Box"));
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(keysOf(boxes[0]->objectsForKey(QStringLiteral("items"))), (QList<qint64> {1, 3, 4}));
        EXPECT_EQ(keysOf(boxes[1]->objectsForKey(QStringLiteral("items"))), (QList<qint64> {5}));
        QList<ManagedObject*> owners;
        for (ManagedObject* item : all(*store.context, QStringLiteral("Item")))
            owners.append(item->objectForKey(QStringLiteral("box")));
        EXPECT_EQ(owners, (QList<ManagedObject*> {boxes[0], nullptr, boxes[0], boxes[0], boxes[1]}));

        // Deleting the first box takes its items with it and leaves no reference to them.
        store.context->deleteObject(boxes[0]);
        ASSERT_TRUE(store.context->save());
    }
    OpenStore store = openStore(path());
    ASSERT_TRUE(store.opened) << store.error.localizedFailureReason().toStdString();
    EXPECT_EQ(keysOf(all(*store.context, QStringLiteral("Item"))), (QList<qint64> {2, 5}));
    EXPECT_EQ(keysOf(all(*store.context, QStringLiteral("Box")).first()->objectsForKey(QStringLiteral("items"))),
        (QList<qint64> {5}));
}

TEST_F(StoreFileTest, KeysThatLeaveNoRoomForNewRecordsAreRefused)
{
    const QByteArray largest = QByteArray::number(LargestStoreKey);
    const QByteArray beyond = QByteArray::number(LargestStoreKey + 1);
    const QByteArray int64Max = "9223372036854775807";
    for (const QByteArray& body : {" <o e=\"Item\" k=\"" + int64Max + "\"/>\n", " <o e=\"Item\" k=\"" + beyond + "\"/>\n",
             " <lastKey entity=\"Item\" value=\"" + int64Max + "\"/>\n",
             " <o e=\"Box\" k=\"1\"><r n=\"items\">" + int64Max + "</r></o>\n"}) {
        writeAll(path(), shelfFile(body));
        OpenStore store = openStore(path());
        EXPECT_FALSE(store.opened) << body.constData();
        EXPECT_EQ(store.error.code, PersistentStoreIncompatibleError);
    }

    // The last key of all: the store reads, and a new record is refused rather than given a key that
    // counts past the end.
    writeAll(path(), shelfFile(" <lastKey entity=\"Item\" value=\"" + largest + "\"/>\n <o e=\"Item\" k=\"7\"/>\n"));
    {
        OpenStore store = openStore(path());
        ASSERT_TRUE(store.opened) << store.error.localizedFailureReason().toStdString();
        EXPECT_EQ(store.context->insertNewObjectForEntityForName(QStringLiteral("Item")), nullptr);
        EXPECT_FALSE(store.context->hasChanges());
        ASSERT_NE(store.context->insertNewObjectForEntityForName(QStringLiteral("Box")), nullptr);
        ASSERT_TRUE(store.context->save());
    }
    OpenStore store = openStore(path());
    ASSERT_TRUE(store.opened) << store.error.localizedFailureReason().toStdString();
    EXPECT_EQ(all(*store.context, QStringLiteral("Item")).size(), 1);
    EXPECT_EQ(all(*store.context, QStringLiteral("Box")).size(), 1);
}

TEST_F(StoreFileTest, ContentsThatTheReaderWouldRefuseAreNeverWritten)
{
    const QByteArray valid = writeValidStore();
    OpenStore store = openStore(path());
    ASSERT_TRUE(store.opened);
    StoreContents good;
    ASSERT_TRUE(PersistentStoreCoordinator::readStoreFile(path(), shelfModel(), &good, nullptr));
    ASSERT_EQ(good.records.front().entityName, QStringLiteral("Box"));
    auto changed = [&](const std::function<void(StoreContents&)>& change) {
        StoreContents contents = good;
        change(contents);
        return contents;
    };
    StoredRecord& box = good.records.front();
    const QList<std::pair<const char*, StoreContents>> refused {
        {"missing record", changed([](StoreContents& c) { c.records.front().relationships[0].append(99); })},
        {"record twice in a list", changed([&](StoreContents& c) { c.records.front().relationships[0].append(box.relationships[0].first()); })},
        {"key used twice", changed([](StoreContents& c) { c.records.push_back(c.records.back()); })},
        {"key 0", changed([](StoreContents& c) { c.records.back().key = 0; })},
        {"key past the last", changed([](StoreContents& c) { c.records.back().key = LargestStoreKey + 1; })},
        {"last key past the last", changed([](StoreContents& c) { c.lastKeys[QStringLiteral("Item")] = LargestStoreKey + 1; })},
        {"two boxes for one item", changed([](StoreContents& c) { c.records.back().relationships[0] = {1, 2}; })},
        {"unknown entity", changed([](StoreContents& c) { c.records.back().entityName = QStringLiteral("Crate"); })},
        {"missing attribute slot", changed([](StoreContents& c) { c.records.back().attributes.pop_back(); })},
    };
    for (const auto& [name, contents] : refused) {
        Error error;
        EXPECT_FALSE(store.coordinator->writeContents(contents, &error)) << name;
        EXPECT_EQ(error.code, PersistentStoreSaveError) << name;
        EXPECT_EQ(readAll(path()), valid) << name;
    }
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("shelf.storedata")});
    EXPECT_TRUE(store.coordinator->writeContents(good));
}

namespace {

// Each record as one line: entity, key, attribute values, related keys.
QStringList recordLines(ManagedObjectContext& context)
{
    QStringList lines;
    const ObjectModel model = shelfModel();
    for (const EntityDescription& entity : model.entities())
        for (ManagedObject* record : all(context, entity.name)) {
            QString line = QStringLiteral("%1 %2").arg(entity.name).arg(record->objectID().key());
            for (const AttributeDescription& attribute : entity.attributes) {
                const QVariant value = record->valueForKey(attribute.name);
                line += value.isValid() ? QStringLiteral(" %1=[%2]").arg(attribute.name, value.toString()) : QString();
            }
            for (const RelationshipDescription& relationship : entity.relationships) {
                const QList<ManagedObject*> related = relationship.toMany
                    ? record->objectsForKey(relationship.name)
                    : QList<ManagedObject*> {record->objectForKey(relationship.name)};
                line += QStringLiteral(" %1:").arg(relationship.name);
                for (const qint64 key : keysOf(related))
                    line += QStringLiteral(" %1").arg(key);
            }
            lines.append(line);
        }
    return lines;
}

} // namespace

TEST_F(StoreFileTest, ReadsWellFormedXmlOfTheSameShapeThatItDidNotWrite)
{
    const QStringList expected {
        QStringLiteral("Box 1 label=[Tom's \U0001F3B8 box] items: 2 1"),
        QStringLiteral("Item 1 title=[] number=[7] box: 1"),
        QStringLiteral("Item 2 title=[a\rb\nc <x> & ]] d] box: 1"),
    };
    const QByteArray reference = shelfFile(" <lastKey entity=\"Item\" value=\"2\"/>\n"
                                           " <o e=\"Box\" k=\"1\">\n  <a n=\"label\">Tom&apos;s \xF0\x9F\x8E\xB8 box</a>\n"
                                           "  <r n=\"items\">2 1</r>\n </o>\n"
                                           " <o e=\"Item\" k=\"1\">\n  <a n=\"title\"></a>\n  <a n=\"number\">7</a>\n"
                                           "  <r n=\"box\">1</r>\n </o>\n"
                                           " <o e=\"Item\" k=\"2\">\n  <a n=\"title\">a&#13;b\nc &lt;x&gt; &amp; ]] d</a>\n"
                                           "  <r n=\"box\">1</r>\n </o>\n");
    const QByteArray head = "<velmaraStore version=\"1\" model=\"Shelf\" identifier=\"0b5e1c8e-5d0f-4b53-9a53-1c2f4b6f2a11\">";
    const QList<std::pair<const char*, QByteArray>> variants {
        {"as written", reference},
        {"no declaration", reference.sliced(reference.indexOf('\n') + 1)},
        {"declaration in single quotes, byte order mark", "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes'?>"
                + reference.sliced(reference.indexOf('\n'))},
        {"comments and processing instructions", QByteArray(reference)
                .replace("<velmaraStore", "<!-- fixed by hand --><?editor keep?>\n<velmaraStore")
                .replace(" <o e=\"Item\" k=\"1\">", " <!-- <o e=\"Item\" k=\"9\"/> --> <o e=\"Item\" k=\"1\"><!--x-->")
                .replace("Tom&apos;s", "To<!-- a comment inside the text -->m&apos;s")
                .replace("</velmaraStore>\n", "</velmaraStore>\n<!-- end -->\n")},
        {"self-closing empty elements", QByteArray(reference).replace("<a n=\"title\"></a>", "<a n=\"title\"/>")},
        {"character references", QByteArray(reference)
                .replace("Tom&apos;s \xF0\x9F\x8E\xB8", "Tom&#39;s &#x1F3B8;")
                .replace("&lt;x&gt;", "&#60;x&#x3e;")},
        {"character data section", QByteArray(reference).replace("&lt;x&gt; &amp;", "<![CDATA[<x> &]]>")},
        {"attributes in any order and quotes", QByteArray(reference)
                .replace(head, "<velmaraStore identifier = '0b5e1c8e-5d0f-4b53-9a53-1c2f4b6f2a11'\n model='Shelf' version=\"1\" >")
                .replace("<o e=\"Item\" k=\"2\">", "<o\tk='2' e=\"It&#101;m\">")},
        {"relationships first, keys on several lines", QByteArray(reference)
                .replace("  <a n=\"label\">Tom&apos;s \xF0\x9F\x8E\xB8 box</a>\n  <r n=\"items\">2 1</r>",
                    "  <r n=\"items\">\n   2\n\t1\n  </r>\n  <a n=\"label\">Tom&apos;s \xF0\x9F\x8E\xB8 box</a>")},
        {"last keys after the records", QByteArray(reference)
                .replace(" <lastKey entity=\"Item\" value=\"2\"/>\n", "")
                .replace("</velmaraStore>", "<lastKey value=\"2\" entity=\"Item\"></lastKey></velmaraStore>")},
        {"line ends of another system", QByteArray(reference).replace("\n", "\r\n")},
    };
    for (const auto& [name, file] : variants) {
        writeAll(path(), file);
        OpenStore store = openStore(path());
        ASSERT_TRUE(store.opened) << name << ": " << store.error.localizedFailureReason().toStdString();
        EXPECT_EQ(recordLines(*store.context), expected) << name;
    }

    const QList<std::pair<const char*, QByteArray>> refused {
        {"document type", QByteArray(reference).replace("<velmaraStore", "<!DOCTYPE velmaraStore [<!ENTITY x \"y\">]>\n<velmaraStore")},
        {"undeclared entity", QByteArray(reference).replace("&apos;", "&nbsp;")},
        {"reference to a character XML cannot hold", QByteArray(reference).replace("&apos;", "&#1;")},
        {"reference to half a surrogate pair", QByteArray(reference).replace("&apos;", "&#xD83C;")},
        {"control character", QByteArray(reference).replace("Tom", "T\x01m")},
        {"attribute given twice", QByteArray(reference).replace("<o e=\"Item\" k=\"2\">", "<o e=\"Item\" k=\"2\" k=\"3\">")},
        {"unknown attribute", QByteArray(reference).replace("<a n=\"number\">", "<a n=\"number\" unit=\"cm\">")},
        {"unknown element", QByteArray(reference).replace("<a n=\"number\">7</a>", "<b n=\"number\">7</b>")},
        {"property given twice", QByteArray(reference).replace("<a n=\"number\">7</a>", "<a n=\"number\">7</a><a n=\"number\">8</a>")},
        {"element inside a value", QByteArray(reference).replace(">7</a>", "><i>7</i></a>")},
        {"text between elements", QByteArray(reference).replace("  <r n=\"box\">1</r>\n </o>\n <o e=\"Item\" k=\"2\">", "  <r n=\"box\">1</r>\n </o>\n stray <o e=\"Item\" k=\"2\">")},
        {"end tag that does not match", QByteArray(reference).replace(">7</a>", ">7</r>")},
        {"another encoding", QByteArray(reference).replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"")},
        {"another version of XML", QByteArray(reference).replace("version=\"1.0\"", "version=\"1.1\"")},
        {"unclosed comment", QByteArray(reference).replace("<r n=\"box\">1</r>", "<!-- <r n=\"box\">1</r>")},
        {"end of a character data section in text", QByteArray(reference).replace("]] d", "]]> d")},
        {"a second root", reference + "<velmaraStore/>"},
    };
    for (const auto& [name, file] : refused) {
        ASSERT_NE(file, reference) << name;
        writeAll(path(), file);
        EXPECT_FALSE(openStore(path()).opened) << name;
        EXPECT_EQ(readAll(path()), file) << name;
    }
}

TEST_F(StoreFileTest, AFileLargerThanAnyStoreIsRefusedUnread)
{
    for (const qint64 size : {LargestStoreFileSize + 1, qint64(64) << 30}) {
        {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(file.resize(size)); // sparse: no disk space is used
        }
        OpenStore store = openStore(path());
        EXPECT_FALSE(store.opened);
        EXPECT_EQ(store.error.code, PersistentStoreIncompatibleError);
        EXPECT_TRUE(store.error.localizedFailureReason().contains(QStringLiteral("larger"))) << store.error.localizedFailureReason().toStdString();
        EXPECT_EQ(QFileInfo(path()).size(), size);
    }
}

TEST_F(StoreFileTest, ASaveOnAFullDiskGivesTheSystemsReasonAndKeepsTheOldFile)
{
    testsupport::FullDisk disk;
    const QString onDisk = disk.path() + QStringLiteral("/shelf.storedata");
    {
        OpenStore store = openStore(onDisk);
        store.context->insertNewObjectForEntityForName(QStringLiteral("Item"))->setValueForKey(QStringLiteral("first"), QStringLiteral("title"));
        ASSERT_TRUE(store.context->save());
    }
    const QByteArray before = readAll(onDisk);
    OpenStore store = openStore(onDisk);
    ASSERT_TRUE(store.opened);
    for (int i = 0; i < 2000; ++i)
        store.context->insertNewObjectForEntityForName(QStringLiteral("Item"))->setValueForKey(QString(40, QLatin1Char('x')), QStringLiteral("title"));
    // Room for some of the new file: the write stops short, then fails.
    disk.fill(16384);
    Error error;
    EXPECT_FALSE(store.context->save(&error));
    EXPECT_EQ(error.code, PersistentStoreSaveError);
    EXPECT_EQ(error.localizedFailureReason(), QString::fromLocal8Bit(std::strerror(disk.errorNumber())));
    EXPECT_TRUE(store.context->hasChanges());
    EXPECT_EQ(readAll(onDisk), before);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList {QStringLiteral("shelf.storedata")});

    disk.makeRoom();
    ASSERT_TRUE(store.context->save());
    EXPECT_EQ(all(*openStore(onDisk).context, QStringLiteral("Item")).size(), 2001);
}

TEST_F(StoreFileTest, ASaveWithoutChangesLeavesTheFileAlone)
{
    writeValidStore();
    const auto inode = [this] {
        struct stat status {};
        ::stat(QFile::encodeName(path()).constData(), &status);
        return status.st_ino;
    };
    const ino_t before = inode();
    OpenStore store = openStore(path());
    ASSERT_TRUE(store.opened);
    QSignalSpy saved(store.context.get(), &ManagedObjectContext::didSave);
    EXPECT_TRUE(store.context->save());
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(saved.count(), 0);

    store.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
    EXPECT_TRUE(store.context->save());
    EXPECT_NE(inode(), before);
}

TEST(StoreFileWriterTest, StopsBeforeTheFileOutgrowsWhatTheReaderReads)
{
    const ObjectModel model = shelfModel();
    QByteArray bytes;
    StoreFileWriter writer(model, [&bytes](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    }, 4096);
    ASSERT_TRUE(writer.begin(QStringLiteral("0b5e1c8e-5d0f-4b53-9a53-1c2f4b6f2a11"), {}));
    StoredRecord item {QStringLiteral("Item"), 0, {QString(100, QLatin1Char('x')), {}, {}, {}}, {{}}};
    for (qint64 key = 1; key <= 40; ++key) {
        item.key = key;
        ASSERT_TRUE(writer.addRecord(item));
    }
    EXPECT_FALSE(writer.finish());
    EXPECT_TRUE(writer.problem().contains(QStringLiteral("larger"))) << writer.problem().toStdString();
    EXPECT_LE(bytes.size(), 4096);
}

TEST(StoreFileCheckTest, BothSidesOfAOneToOneRelationshipMustAgree)
{
    const ObjectModel model = *ObjectModel::fromJson(R"({ "name": "Pairs", "entities": [
        { "name": "Dancer", "attributes": [],
          "relationships": [ { "name": "partner", "destination": "Dancer", "inverse": "partner" } ] } ] })");
    auto dancer = [](qint64 key, QList<qint64> partner) {
        return StoredRecord {QStringLiteral("Dancer"), key, {}, {partner}};
    };
    const QList<std::pair<QList<StoredRecord>, bool>> cases {
        {{dancer(1, {2}), dancer(2, {1}), dancer(3, {})}, true},
        {{dancer(1, {2}), dancer(2, {})}, false},
        {{dancer(1, {2}), dancer(2, {3}), dancer(3, {2})}, false},
    };
    for (const auto& [records, agree] : cases) {
        StoreFileCheck check(model);
        for (const StoredRecord& record : records)
            ASSERT_TRUE(check.addRecord(record));
        EXPECT_EQ(check.finish(), agree) << check.problem().toStdString();
    }
}

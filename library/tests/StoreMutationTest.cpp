// Every store file the reader accepts stays readable through the edits the application makes: many
// damaged variants of a small library are read, changed by one insert or one delete of a record of
// each kind, saved and read again; what is read back is what was saved.
#include "library/LibraryRecords.h"
#include "platform/foundation/Bundle.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ObjectModel.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Returns a copy of the model. The result of fromFile is dereferenced unchecked, so the resource
// must be present in the bundle.
ObjectModel libraryModel()
{
    return *ObjectModel::fromFile(Bundle::mainBundle().pathForResource(QStringLiteral("VelmaraTwo"), QStringLiteral("objectmodel")));
}

// The context holds a plain pointer to the coordinator. It is declared after it and so destroyed
// before it.
struct OpenLibrary {
    std::unique_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
    bool opened = false;
};

// Opens the store at the path, whether or not the file exists yet. The context is always created
// but gets its coordinator only on success, so callers that may meet a refused file must look at
// opened before using it.
OpenLibrary openLibrary(const QString& path)
{
    registerLibraryRecordClasses();
    OpenLibrary library;
    library.coordinator = std::make_unique<PersistentStoreCoordinator>(libraryModel());
    library.opened = library.coordinator->addPersistentStore(QString::fromLatin1(XMLStoreType), path);
    library.context = std::make_unique<ManagedObjectContext>();
    if (library.opened)
        library.context->setPersistentStoreCoordinator(library.coordinator.get());
    return library;
}

QList<ManagedObject*> all(ManagedObjectContext& context, const QString& entity)
{
    FetchRequest request;
    request.entityName = entity;
    return context.executeFetchRequest(request);
}

// Turns both kinds of relationship into a list, so that callers need not tell them apart; a to-one
// relationship without a target gives an empty list.
QList<ManagedObject*> related(const ManagedObject* object, const RelationshipDescription& relationship)
{
    if (relationship.toMany)
        return object->objectsForKey(relationship.name);
    ManagedObject* one = object->objectForKey(relationship.name);
    return one ? QList<ManagedObject*> {one} : QList<ManagedObject*> {};
}

// Every record with its values and the keys of the records it relates to, in key order.
QString describe(ManagedObjectContext& context)
{
    QStringList lines;
    for (const EntityDescription& entity : context.persistentStoreCoordinator()->managedObjectModel().entities()) {
        QList<ManagedObject*> records = all(context, entity.name);
        // Sorted by key, so the order in which records are fetched does not matter. The targets of
        // a relationship are not sorted below, so their order does count in the comparison.
        std::sort(records.begin(), records.end(),
            [](ManagedObject* a, ManagedObject* b) { return a->objectID().key() < b->objectID().key(); });
        for (ManagedObject* record : records) {
            QString line = entity.name + QString::number(record->objectID().key());
            for (int a = 0; a < entity.attributes.size(); ++a) {
                const QVariant& value = record->attributeValue(a);
                // A date reads back in UTC: the moment is what counts.
                line += QLatin1Char(' ')
                    + (value.typeId() == QMetaType::QDateTime ? QString::number(value.toDateTime().toMSecsSinceEpoch())
                                                              : value.toString());
            }
            for (const RelationshipDescription& relationship : entity.relationships) {
                line += QStringLiteral(" %1:").arg(relationship.name);
                for (ManagedObject* target : related(record, relationship))
                    line += QLatin1Char(' ') + QString::number(target->objectID().key());
            }
            lines.append(line);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// The first place where the two sides of a relationship disagree, or nothing.
QString disagreement(ManagedObjectContext& context)
{
    // Every link is followed from the record that names it. As all records of all entities are
    // visited, a link known to only one side is found whichever side that is.
    for (const EntityDescription& entity : context.persistentStoreCoordinator()->managedObjectModel().entities())
        for (ManagedObject* record : all(context, entity.name))
            for (const RelationshipDescription& relationship : entity.relationships)
                for (ManagedObject* target : related(record, relationship)) {
                    const RelationshipDescription& inverse =
                        target->entity().relationships[target->entity().relationshipIndex(relationship.inverseName)];
                    // A link to a deleted record counts as a disagreement too, even if that record
                    // still names this one.
                    if (target->isDeleted() || !related(target, inverse).contains(record))
                        return QStringLiteral("%1 %2 names %3 %4, which does not name it back")
                            .arg(entity.name)
                            .arg(record->objectID().key())
                            .arg(target->entityName())
                            .arg(target->objectID().key());
                }
    return {};
}

// Truncates what was there and checks the full length, as each round overwrites the same path. A
// failed ASSERT leaves only this helper.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two setlists of entries, three library songs, messages on every song and one install record.
QByteArray smallLibrary(const QString& path)
{
    // The entries of the setlists are song records of their own with the same titles as the
    // library songs. That makes six songs, twelve messages, two setlists and one install record.
    OpenLibrary library = openLibrary(path);
    ManagedObjectContext& context = *library.context;
    auto song = [&](const QString& title) {
        ManagedObject* record = context.insertNewObject(QStringLiteral("Song"));
        record->setValueForKey(title, QStringLiteral("title"));
        record->setValueForKey(QStringLiteral("/music/%1.logicx").arg(title), QStringLiteral("path"));
        // The two messages differ by channel, 0 and 1, so an exchange of their order would show in
        // the description.
        for (int m = 0; m < 2; ++m) {
            ManagedObject* message = context.insertNewObject(QStringLiteral("MidiMessage"));
            message->setValueForKey(m, QStringLiteral("mMchannel"));
            record->addObjectForKey(message, QStringLiteral("midiMessage"));
        }
        return record;
    };
    for (const char* title : {"one", "two", "three"})
        song(QString::fromLatin1(title));
    for (const QStringList& entries : {QStringList {"one", "two"}, QStringList {"three"}}) {
        ManagedObject* setlist = context.insertNewObject(QStringLiteral("Setlist"));
        setlist->setValueForKey(entries.join(QLatin1Char('+')), QStringLiteral("name"));
        for (const QString& title : entries)
            setlist->addObjectForKey(song(title), QStringLiteral("song"));
    }
    context.insertNewObject(QStringLiteral("Install"))->setValueForKey(1, QStringLiteral("stamp"));
    EXPECT_TRUE(context.save());
    // Read after the save, so these are the bytes the store itself writes for a valid library.
    return readFile(path);
}

// Damaged variants of a store file, made line by line: numbers replaced by other keys and by
// extremes, lines dropped, repeated, swapped or moved into other records, keys added to lists.
class Mutator {
public:
    explicit Mutator(const QByteArray& valid)
        : lines_(valid.split('\n'))
    {
    }

    QByteArray next()
    {
        // Every variant starts from a copy of the valid lines, so damage does not pile up from one
        // variant to the next. Each gets one to three edits.
        QList<QByteArray> lines = lines_;
        const int edits = 1 + int(random_() % 3);
        for (int e = 0; e < edits; ++e)
            edit(lines);
        return lines.join('\n');
    }

private:
    // Leaves the first two and the last two lines alone: with 100 lines the result lies between 2
    // and 97. There must be more than four lines, or the remainder has no valid divisor.
    qsizetype anyLine(const QList<QByteArray>& lines) { return 2 + qsizetype(random_() % (lines.size() - 4)); }

    QByteArray anyNumber()
    {
        // The small numbers may hit keys that exist, giving duplicates and links to the wrong
        // records. The large ones lie around 2^53, where a double stops holding every integer, and
        // at the limits of signed 64 bits; the last is 2^64 + 1 and fits no 64-bit type.
        static const QByteArray numbers[] {"0", "-1", "1", "2", "3", "4", "5", "6", "7", "9", "12", "99",
            "9007199254740991", "9007199254740992", "9007199254740993", "9223372036854775806",
            "9223372036854775807", "-9223372036854775808", "18446744073709551617"};
        return numbers[random_() % std::size(numbers)];
    }

    void edit(QList<QByteArray>& lines)
    {
        static const QRegularExpression number(QStringLiteral("-?\\d+"));
        const qsizetype at = anyLine(lines);
        // Values 2 to 5 have a case each, and the other four (0, 1, 6 and 7) fall to the default,
        // so about half of the edits change a number.
        switch (random_() % 8) {
        default: { // one number of a line becomes another
            const QString line = QString::fromUtf8(lines[at]);
            QList<QRegularExpressionMatch> found;
            for (const QRegularExpressionMatch& match : number.globalMatch(line))
                found.append(match);
            // A line without digits is left as it is, so this edit does nothing.
            if (found.isEmpty())
                return;
            const QRegularExpressionMatch& chosen = found[random_() % found.size()];
            // Only the chosen match is replaced, sign included; other numbers on the same line
            // stay.
            lines[at] = (line.left(chosen.capturedStart()) + QString::fromLatin1(anyNumber())
                + line.mid(chosen.capturedEnd())).toUtf8();
            return;
        }
        case 2:
            lines.removeAt(at);
            return;
        case 3:
            // The copied line may come from another record, which then shares a field or a list
            // with this one.
            lines.insert(at, lines[anyLine(lines)]);
            return;
        case 4:
            // May carry a line across the border between two records, or change nothing if both
            // picks are the same line.
            std::swap(lines[at], lines[anyLine(lines)]);
            return;
        case 5: // a key more in a list
            // A list ending in "3 4</r>" may become "3 4 7</r>". On the opening line of a record a
            // whole new list is put in after it instead, whatever the kind of record, so it may
            // name a relationship that the record does not have. Other lines are left alone.
            if (lines[at].contains("</r>"))
                lines[at].replace("</r>", " " + anyNumber() + "</r>");
            else if (lines[at].contains("<o "))
                lines.insert(at + 1, random_() % 2 ? "  <r n=\"setlist\">" + anyNumber() + "</r>"
                                                   : "  <r n=\"song\">" + anyNumber() + "</r>");
            return;
        }
    }

    QList<QByteArray> lines_;
    // The fixed seed makes every run try the same variants, so a failure can be repeated.
    std::mt19937 random_ {20240611};
};

// One change the application could make to a freshly read store.
enum class Change { Insert, Delete };

void apply(Change change, const QString& entity, ManagedObjectContext& context)
{
    const QList<ManagedObject*> existing = all(context, entity);
    if (change == Change::Delete) {
        // With no record of this kind there is nothing to delete, and the store is saved as it was
        // read.
        if (!existing.isEmpty())
            context.deleteObject(existing.first());
        return;
    }
    ManagedObject* record = context.insertNewObject(entity);
    ASSERT_NE(record, nullptr);
    const QList<ManagedObject*> songs = all(context, QStringLiteral("Song"));
    const QList<ManagedObject*> setlists = all(context, QStringLiteral("Setlist"));
    // The new record is also linked, so the edit touches records that came from the damaged file.
    // A song goes into the first setlist and a message to the first song, while a new setlist
    // takes the last song, which may have to leave another setlist for it. An install record has
    // no link.
    if (entity == QStringLiteral("Song") && !setlists.isEmpty())
        setlists.first()->addObjectForKey(record, QStringLiteral("song"));
    else if (entity == QStringLiteral("MidiMessage") && !songs.isEmpty())
        songs.first()->addObjectForKey(record, QStringLiteral("midiMessage"));
    else if (entity == QStringLiteral("Setlist") && !songs.isEmpty())
        record->addObjectForKey(songs.last(), QStringLiteral("song"));
}

} // namespace

TEST(StoreMutation, EveryAcceptedStoreSurvivesAnInsertOrADeleteOfEachKindAndASave)
{
    // Thousands of saves, each flushed to disk: in memory where the system offers a folder there.
    QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/velmara-XXXXXX") : QString());
    const QString path = dir.filePath(QStringLiteral("Marquill.storedata"));
    // The variants are all written over this same path, so the valid bytes are kept only in
    // memory.
    const QByteArray valid = smallLibrary(path);
    Mutator mutator(valid);
    QSet<QByteArray> tried;
    int accepted = 0;
    int failures = 0;
    for (int round = 0; round < 3600 && failures < 5; ++round) {
        const QByteArray mutant = mutator.next();
        // Edits can cancel out or repeat an earlier result; such a variant is not tried twice.
        if (tried.contains(mutant))
            continue;
        tried.insert(mutant);
        writeFile(path, mutant);
        // Opening alone must not write: a file that is refused has to keep its bytes.
        if (!openLibrary(path).opened) {
            EXPECT_EQ(readFile(path), mutant) << "a refused file was changed";
            continue;
        }
        ++accepted;
        for (const char* entity : {"Song", "Setlist", "MidiMessage", "Install"})
            for (Change change : {Change::Insert, Change::Delete}) {
                // Each of the eight combinations of kind and change starts from the damaged file
                // again, since the one before has saved over it.
                writeFile(path, mutant);
                OpenLibrary library = openLibrary(path);
                ASSERT_TRUE(library.opened);
                // Checked before the edit, so that a one-sided link left by reading can be told
                // from one caused by the change.
                const QString read = disagreement(*library.context);
                apply(change, QString::fromLatin1(entity), *library.context);
                const QString changed = disagreement(*library.context);
                Error error;
                const bool saved = library.context->save(&error);
                // Describes the records in memory after the save; the file is then read by a
                // second library and must give the same text.
                const QString expected = describe(*library.context);
                OpenLibrary again = openLibrary(path);
                // The order of the conditions matters: again has a usable context only if it was
                // opened, so its description is asked for last.
                if (!read.isEmpty() || !changed.isEmpty() || !saved || !again.opened
                    || describe(*again.context) != expected) {
                    // The message names the edit, the stage that went wrong and the whole variant.
                    // It does not end the test, so the other combinations still run; the outer
                    // loop stops once five failures are counted.
                    ADD_FAILURE() << (change == Change::Insert ? "insert " : "delete ") << entity << ": "
                                  << (read.isEmpty() ? "" : "as read, ") << read.toStdString()
                                  << (changed.isEmpty() ? "" : "; after the change, ") << changed.toStdString()
                                  << (saved ? "" : "; the save failed: ")
                                  << error.localizedFailureReason().toStdString()
                                  << (again.opened || !saved ? "" : "; the saved file is refused") << "\n"
                                  << mutant.toStdString();
                    ++failures;
                }
            }
    }
    // The variants must reach the reader's repairs, not only its refusals.
    EXPECT_GT(accepted, 300);
}

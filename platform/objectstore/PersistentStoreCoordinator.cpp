/*
 * Connects an object model to one store file: it loads the file when the store is added, keeps the
 * contents until takeContents hands them over, and later rewrites the whole file from a stream of
 * records. addPersistentStore has to succeed first, because it sets the path and the identifier
 * that writeRecords uses. Parsing and formatting are left to StoreFileReader and StoreFileWriter;
 * the code here handles files, the size limit and errors. readStoreFile and serialize are static
 * and do not touch an open store.
 */
#include "PersistentStoreCoordinator.h"

#include "StoreFileCheck.h"
#include "StoreFileReader.h"
#include "StoreFileWriter.h"
#include "platform/foundation/AtomicFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

Error storeError(long code, const QString& description, const QString& path, const QString& reason = {})
{
    Error error = Error::make(QString::fromLatin1(ObjectStoreErrorDomain), code, description, reason);
    error.userInfo.insert(QString::fromLatin1(NSFilePathErrorKey), path);
    return error;
}

// The file's bytes, read in pieces so that no file (a huge one, a device) is read beyond the limit.
QByteArray readAtMost(QFile& file, qint64 limit)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(std::clamp<qint64>(file.size(), 0, limit + 1)));
    for (;;) {
        const qsizetype before = bytes.size();
        // Reading may go one byte past the limit, so the caller can tell a file that is too large
        // from one that just fits: with a limit of 10, a larger file gives 11 bytes and an exact
        // fit gives 10.
        const qint64 wanted = std::min<qint64>(qint64(1) << 20, limit + 1 - before);
        if (wanted <= 0)
            return bytes;
        bytes.resize(before + qsizetype(wanted));
        const qint64 got = file.read(bytes.data() + before, wanted);
        bytes.resize(before + qsizetype(std::max<qint64>(got, 0)));
        if (got <= 0)
            return bytes;
    }
}

} // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(ObjectModel model)
    : model_(std::move(model))
{
}

bool PersistentStoreCoordinator::addPersistentStore(const QString& storeType, const QString& path, Error* error)
{
    if (hasStore_ || storeType != QLatin1String(XMLStoreType)) {
        if (error)
            *error = storeError(PersistentStoreOpenError,
                QStringLiteral("The store could not be added."), path,
                hasStore_ ? QStringLiteral("A store is already open.") : QStringLiteral("Unknown store type %1.").arg(storeType));
        return false;
    }
    // Read into a local first, so a failed read leaves the coordinator's members as they were and
    // another attempt is possible.
    StoreContents contents;
    if (QFileInfo::exists(path)) {
        if (!readStoreFile(path, model_, &contents, error))
            return false;
    } else {
        contents.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    // Copied before the move below, which may leave contents without its identifier.
    identifier_ = contents.identifier;
    contents_ = std::move(contents);
    path_ = path;
    hasStore_ = true;
    return true;
}

StoreContents PersistentStoreCoordinator::takeContents()
{
    StoreContents contents = std::exchange(contents_, StoreContents());
    // A second call finds the contents emptied by the first and returns no records, but still the
    // store's identifier.
    contents.identifier = identifier_;
    return contents;
}

bool PersistentStoreCoordinator::readStoreFile(const QString& path, const ObjectModel& model,
    StoreContents* contents, Error* error)
{
    auto fail = [&](long code, const QString& description, const QString& reason) {
        if (error)
            *error = storeError(code, description, path, reason);
        return false;
    };
    const QString name = QFileInfo(path).fileName();
    const QString unreadable = QStringLiteral("The store file “%1” could not be read as a store of the model %2.").arg(name, model.name());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(PersistentStoreOpenError, QStringLiteral("The store file “%1” could not be opened.").arg(name), file.errorString());
    const QString tooLarge = QStringLiteral("The file is larger than %1 MB, more than any store holds.").arg(LargestStoreFileSize >> 20);
    if (file.size() > LargestStoreFileSize)
        return fail(PersistentStoreIncompatibleError, unreadable, tooLarge);
    const QByteArray bytes = readAtMost(file, LargestStoreFileSize);
    if (file.error() != QFileDevice::NoError)
        return fail(PersistentStoreOpenError, QStringLiteral("The store file “%1” could not be read.").arg(name), file.errorString());
    // The size asked before reading can be too small, for a device or a file that grows meanwhile,
    // so the bytes really read are checked too.
    if (bytes.size() > LargestStoreFileSize)
        return fail(PersistentStoreIncompatibleError, unreadable, tooLarge);
    StoreFileReader reader(model, bytes);
    if (!reader.read(contents))
        return fail(PersistentStoreIncompatibleError, unreadable, reader.problem());
    return true;
}

QByteArray PersistentStoreCoordinator::serialize(const StoreContents& contents, const ObjectModel& model)
{
    QByteArray bytes;
    StoreFileWriter writer(model, [&bytes](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    bool written = writer.begin(contents.identifier, contents.lastKeys);
    for (const StoredRecord& record : contents.records)
        written = written && writer.addRecord(record);
    return written && writer.finish() ? bytes : QByteArray();
}

bool PersistentStoreCoordinator::writeRecords(const QHash<QString, qint64>& lastKeys,
    const StoredRecordSource& nextRecord, Error* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = storeError(PersistentStoreSaveError,
                QStringLiteral("The store file “%1” could not be saved.").arg(QFileInfo(path_).fileName()), path_,
                reason);
        return false;
    };
    if (!hasStore_)
        return fail(QStringLiteral("No store is open."));
    AtomicFileWriter file(path_);
    if (!file.open())
        return fail(file.errorString());
    StoreFileWriter writer(model_, [&file](QByteArrayView bytes) { return file.write(bytes); });
    StoredRecord record;
    bool written = writer.begin(identifier_, lastKeys);
    // The same record object is passed each time, so the source must set every field, or values of
    // the previous record remain. The source is not asked again once the writer has failed.
    while (written && nextRecord(record))
        written = writer.addRecord(record);
    // If the writer names no problem, the file's own error is reported instead. Returning here
    // skips commit, the step that puts the new file in the place of the old one.
    if (!written || !writer.finish())
        return fail(writer.problem().isEmpty() ? file.errorString() : writer.problem());
    return file.commit() || fail(file.errorString());
}

bool PersistentStoreCoordinator::writeContents(const StoreContents& contents, Error* error)
{
    // Captured by reference below, so the position moves on from call to call. The identifier
    // inside contents is not used; writeRecords writes that of the open store.
    auto next = contents.records.cbegin();
    return writeRecords(contents.lastKeys, [&](StoredRecord& record) {
        if (next == contents.records.cend())
            return false;
        record = *next++;
        return true;
    }, error);
}

#pragma once
// The link between a context and its one store file. The XML store keeps every record with its
// attributes and the order of its relationships in one file of our own format:
//   <velmaraStore version="1" model="VelmaraTwo" identifier="uuid">
//     <lastKey entity="Song" value="12"/>            the highest key ever given, per entity
//     <o e="Song" k="1">                             one record: entity and key
//       <a n="title">...</a>                         an attribute with a value (b64="1": base64 of UTF-8,
//                                                    for a text that XML cannot hold)
//       <r n="midiMessage">4 5 6</r>                 the keys of the related records, in order
//     </o> ...
//   </velmaraStore>
// Short element names keep a large library's file small and quick to read. StoreFileWriter writes
// this form, StoreFileReader reads it (also as other XML tools write it), and StoreFileCheck holds the
// rules that both keep.
// Adding the store reads the whole file; a file that cannot be read as a store of this model makes the
// adding fail and is left exactly as it was. A save streams the records into a temporary file, flushes
// it to disk and only then puts it in the place of the old one.
#include "ObjectModel.h"
#include "platform/foundation/Error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

inline constexpr char XMLStoreType[] = "XML";

// The records of a store, as read from or written to its file.
struct StoredRecord {
    QString entityName;
    qint64 key = 0;
    std::vector<QVariant> attributes;           // by the entity's attribute index
    std::vector<QList<qint64>> relationships;   // keys of the related records, by relationship index
};

struct StoreContents {
    QString identifier;
    std::vector<StoredRecord> records;
    QHash<QString, qint64> lastKeys; // the highest key ever given per entity
};

class PersistentStoreCoordinator {
public:
    explicit PersistentStoreCoordinator(ObjectModel model);

    const ObjectModel& managedObjectModel() const { return model_; }

    // Opens the store of `storeType` (only XMLStoreType) at `path`, no configuration, no options. A
    // missing file is a new, empty store (written with the first save). Only one store is held.
    bool addPersistentStore(const QString& storeType, const QString& path, Error* error = nullptr);
    bool hasStore() const { return hasStore_; }
    QString storePath() const { return path_; }
    QString storeIdentifier() const { return identifier_; }

    // What the store held when it was added, handed over once (to the context that reads it).
    StoreContents takeContents();

    // Gives the next record to write, or false after the last.
    using StoredRecordSource = std::function<bool(StoredRecord& record)>;
    // Replaces the file by the records (safely, see above), under this store's identifier. A record
    // that the reader would refuse makes the save fail and leaves the old file as it was.
    bool writeRecords(const QHash<QString, qint64>& lastKeys, const StoredRecordSource& nextRecord, Error* error = nullptr);
    bool writeContents(const StoreContents& contents, Error* error = nullptr);

    // The store file format on its own, for tests and tools.
    static bool readStoreFile(const QString& path, const ObjectModel& model, StoreContents* contents, Error* error);
    static QByteArray serialize(const StoreContents& contents, const ObjectModel& model);

private:
    ObjectModel model_;
    QString path_;
    QString identifier_;
    StoreContents contents_;
    bool hasStore_ = false;
};

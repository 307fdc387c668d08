#pragma once
// Writes a store file (its form: PersistentStoreCoordinator.h) record by record through a small
// buffer, so that a large library is never held whole in memory. A text stands as plain XML text, with
// the markup characters escaped and a carriage return as a character reference (XML readers turn a bare
// one into a line feed); only a text that XML cannot hold at all (control characters, lone surrogates,
// U+FFFE, U+FFFF) is written as base64 of its UTF-8 bytes. Every record is checked as StoreFileCheck
// says, and the file may not grow beyond what the reader reads, so that a file the reader would refuse
// is never finished.
#include "ObjectModel.h"
#include "StoreFileCheck.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <functional>
#include <string>

struct StoredRecord;

class StoreFileWriter {
public:
    // Takes the next bytes of the file; false stops the writing (the sink knows why).
    using Sink = std::function<bool(QByteArrayView bytes)>;

    StoreFileWriter(const ObjectModel& model, Sink sink, qint64 largestFileSize = LargestStoreFileSize);

    // Each is false once the writing has stopped: problem() tells why, or is empty when the sink failed.
    bool begin(const QString& identifier, const QHash<QString, qint64>& lastKeys);
    bool addRecord(const StoredRecord& record);
    // Ends the document and makes the checks that need every record; the file is whole only when
    // this is true.
    bool finish();

    QString problem() const { return problem_; }

private:
    bool fail(const QString& problem);
    bool flush();
    bool flushWhenFull();
    bool appendValue(AttributeType type, const QVariant& value);
    void appendText(const QString& text);
    void appendEscaped(QByteArrayView utf8);
    void appendNumber(qint64 number);

    const ObjectModel& model_;
    Sink sink_;
    const qint64 largestFileSize_;
    qint64 written_ = 0;
    std::string buffer_;
    StoreFileCheck check_;
    QString problem_;
    bool stopped_ = false;
};

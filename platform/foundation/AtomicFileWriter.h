#pragma once
// Replaces a file whole or not at all: the bytes go into a temporary file beside it, which takes the
// file's place only when every write has succeeded and the bytes have reached the disk; the folder's
// entry is then flushed too, so that the new file survives a crash. Until commit() the old file stays
// exactly as it was, and a writer that is destroyed without commit() leaves it so and removes its
// temporary file.
//
// Every write is checked against the system's own answer: a short write (a disk that fills in the
// middle) or a failed flush fails with the system's reason, never an empty "Unknown error".
#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString& path);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Each is false after any failure, with errorString() telling why; later calls do nothing.
    bool open();
    bool write(QByteArrayView bytes);
    bool commit();

    QString errorString() const { return error_; }

private:
    bool fail(const QString& reason);
    bool failWithSystemError(int errorNumber);

    QSaveFile file_;
    QString error_;
    bool failed_ = false;
};

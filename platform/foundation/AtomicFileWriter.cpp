/*
 * Fills a QSaveFile's temporary file and lets it replace the target at the end. Calls go open(),
 * any number of write(), then commit(); the first failure is kept in the object and makes the
 * later calls return false at once.
 */
#include "AtomicFileWriter.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

AtomicFileWriter::AtomicFileWriter(const QString& path)
    : file_(path)
{
}

bool AtomicFileWriter::fail(const QString& reason)
{
    // Keeps the first reason, as later failures tend to be only its consequences. The false it
    // returns lets callers pass it straight on.
    if (!failed_) {
        failed_ = true;
        error_ = reason;
    }
    if (file_.isOpen())
        file_.cancelWriting();
    return false;
}

bool AtomicFileWriter::failWithSystemError(int errorNumber)
{
    return fail(QString::fromLocal8Bit(std::strerror(errorNumber)));
}

bool AtomicFileWriter::open()
{
    if (failed_)
        return false;
    // Unbuffered: the bytes go to the system at once, through write() below.
    return file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || fail(file_.errorString());
}

bool AtomicFileWriter::write(QByteArrayView bytes)
{
    if (failed_ || !file_.isOpen())
        return false;
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    // The system may take only part: of 10 bytes with 4 taken, the next round offers the remaining
    // 6.
    while (left > 0) {
        const ssize_t written = ::write(file_.handle(), data, size_t(left));
        if (written < 0) {
            // Interrupted by a signal before anything was written, so the same bytes are offered
            // again.
            if (errno == EINTR)
                continue;
            return failWithSystemError(errno);
        }
        // A write that takes nothing would loop for ever; the system reports no reason for it.
        if (written == 0)
            return failWithSystemError(EIO);
        data += written;
        left -= written;
    }
    return true;
}

bool AtomicFileWriter::commit()
{
    if (failed_ || !file_.isOpen())
        return false;
    // Must precede the rename in commit(); otherwise a crash could leave the new name with
    // incomplete content.
    if (::fsync(file_.handle()) != 0)
        return failWithSystemError(errno);
    if (!file_.commit()) {
        failed_ = true;
        error_ = file_.errorString();
        return false;
    }
    const int folder = ::open(QFile::encodeName(QFileInfo(file_.fileName()).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

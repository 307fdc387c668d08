#pragma once
// A folder on a disk that a test can fill: a small tmpfs mounted in a mount namespace that only the
// calling thread sees, so that the mount goes away with the process whatever becomes of the test.
// Where this process may not mount (no CAP_SYS_ADMIN), the same folder lives on the ordinary disk and
// fill() limits the size of every file this process writes instead (RLIMIT_FSIZE), which fails writes
// in the same way: a short write, then an error.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

class FullDisk {
public:
    FullDisk()
    {
        const QByteArray folder = QFile::encodeName(dir_.path());
        mounted_ = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=4m,mode=0700") == 0;
    }
    ~FullDisk()
    {
        makeRoom();
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    QString path() const { return dir_.path(); }
    bool isTmpfs() const { return mounted_; }
    // The error that a write meets on the full disk.
    int errorNumber() const { return mounted_ ? ENOSPC : EFBIG; }

    // From now on, a new file takes at most about `room` bytes (a whole number of pages on the tmpfs)
    // before its writes fail.
    void fill(qint64 room = 0)
    {
        if (!mounted_) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit {rlim_t(room), previousLimit()};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            limited_ = true;
            return;
        }
        QFile filler(fillerPath());
        filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.resize(std::max<qint64>(0, filler.size() - room));
    }

    void makeRoom()
    {
        if (limited_) {
            const rlimit limit {previousLimit(), previousLimit()};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            limited_ = false;
        }
        QFile::remove(fillerPath());
    }

private:
    QString fillerPath() const { return dir_.filePath(QStringLiteral(".filler")); }
    static rlim_t previousLimit()
    {
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        return limit.rlim_max;
    }

    QTemporaryDir dir_;
    bool mounted_ = false;
    bool limited_ = false;
};

} // namespace testsupport

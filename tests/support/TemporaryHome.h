#pragma once
// Points HOME at a fresh temporary folder for the life of the object, so that code writing under the
// user's folders never touches the real ones.
#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

namespace testsupport {

class TemporaryHome {
public:
    TemporaryHome()
        : previous_(qgetenv("HOME"))
    {
        qputenv("HOME", dir_.path().toUtf8());
    }
    // A home folder made inside `parent` (on a disk of the test's choosing).
    explicit TemporaryHome(const QString& parent)
        : dir_(parent + QStringLiteral("/home-XXXXXX"))
        , previous_(qgetenv("HOME"))
    {
        qputenv("HOME", dir_.path().toUtf8());
    }
    ~TemporaryHome() { qputenv("HOME", previous_); }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

} // namespace testsupport

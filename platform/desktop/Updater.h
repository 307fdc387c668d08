#pragma once
// The software-update service, kept on this machine: a check never touches the network; it reports the
// running version as the newest one and appends a line about the check to Updates.log in the service folder.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QMetaType>
#include <QTimer>
#include <optional>

class Updater;

struct UpdateCheckResult {
    QString currentVersion;
    QString latestVersion;
    bool updateAvailable = false;
    bool preReleasesIncluded = false;
    bool testMode = false;
    QDateTime checkedAt;
};

Q_DECLARE_METATYPE(UpdateCheckResult)

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual bool isUpdaterInTestMode(Updater&) { return false; }
    virtual bool updaterShouldCheckForPreReleaseUpdates(Updater&) { return false; }
};

class Updater : public QObject {
    Q_OBJECT
public:
    static constexpr int automaticCheckIntervalMs = 24 * 60 * 60 * 1000;

    static Updater& sharedUpdater();
    explicit Updater(QObject* parent = nullptr);

    void setDelegate(UpdaterDelegate* delegate) { delegate_ = delegate; }
    UpdaterDelegate* delegate() const { return delegate_; }

    // With automatic checks on, a check runs in the background once a day.
    bool automaticallyChecksForUpdates() const { return automaticTimer_.isActive(); }
    void setAutomaticallyChecksForUpdates(bool on);

    // Starts a check on a worker thread and returns at once; checkFinished follows on this object's thread.
    void checkForUpdatesInBackground();

    std::optional<UpdateCheckResult> lastCheck() const { return lastCheck_; }
    static QString currentVersion();
    static QString logFilePath();

signals:
    void checkFinished(const UpdateCheckResult& result);

private:
    void finishCheck(const UpdateCheckResult& result);

    UpdaterDelegate* delegate_ = nullptr;
    QTimer automaticTimer_;
    std::optional<UpdateCheckResult> lastCheck_;
};

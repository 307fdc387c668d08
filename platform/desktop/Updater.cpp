/*
 * Runs update checks off the calling thread and brings each result back through the event loop. A
 * check reads the delegate's answers first, then a pool thread builds the result and appends the
 * log line, and finally a queued call stores the result and emits the signal. The timer starts the
 * same path as a direct call.
 */
#include "Updater.h"

#include "ServiceFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThreadPool>

namespace {

// A pre-release check in test mode reads "(pre-release channel, test mode)"; an ordinary one reads
// "(release channel)".
QByteArray logLine(const UpdateCheckResult& result)
{
    const QString channel = result.preReleasesIncluded ? QStringLiteral("pre-release") : QStringLiteral("release");
    return QStringLiteral("%1 checked on this machine (%2 channel%3): running %4, newest known %5, %6\n")
        .arg(result.checkedAt.toString(Qt::ISODateWithMs), channel,
             result.testMode ? QStringLiteral(", test mode") : QString(), result.currentVersion,
             result.latestVersion,
             result.updateAvailable ? QStringLiteral("update available") : QStringLiteral("up to date"))
        .toUtf8();
}

// The check itself: no update source is consulted, so the running version is the newest one known.
UpdateCheckResult checkLocally(bool preReleases, bool testMode)
{
    UpdateCheckResult result;
    result.currentVersion = Updater::currentVersion();
    result.latestVersion = result.currentVersion;
    result.preReleasesIncluded = preReleases;
    result.testMode = testMode;
    result.checkedAt = QDateTime::currentDateTimeUtc();
    // Logging is optional to the check: if the folder or file cannot be had, the result is still
    // returned.
    if (!serviceSubfolderPath().isEmpty()) {
        QFile log(Updater::logFilePath());
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(logLine(result));
    }
    return result;
}

} // namespace

Updater& Updater::sharedUpdater()
{
    // Never destroyed: it may be reached until the process ends.
    static Updater* updater = new Updater;
    return *updater;
}

Updater::Updater(QObject* parent)
    : QObject(parent)
{
    // 86,400,000 ms, which fits the timer's int interval.
    automaticTimer_.setInterval(automaticCheckIntervalMs);
    connect(&automaticTimer_, &QTimer::timeout, this, &Updater::checkForUpdatesInBackground);
}

QString Updater::currentVersion()
{
    return serviceApplicationVersion();
}

QString Updater::logFilePath()
{
    return serviceFolderPath() + QStringLiteral("/Updates.log");
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    // The first automatic check comes a full interval after this, not at once. Switching on again
    // while active restarts the countdown.
    if (on)
        automaticTimer_.start();
    else
        automaticTimer_.stop();
}

void Updater::checkForUpdatesInBackground()
{
    // The delegate is asked here, on the caller's thread, so the worker never calls it. Without a
    // delegate both answers are false.
    const bool preReleases = delegate_ && delegate_->updaterShouldCheckForPreReleaseUpdates(*this);
    const bool testMode = delegate_ && delegate_->isUpdaterInTestMode(*this);
    QPointer<Updater> self(this);
    QThreadPool::globalInstance()->start([self, preReleases, testMode] {
        const UpdateCheckResult result = checkLocally(preReleases, testMode);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result] {
                // Tested when the queued call runs on the application's thread; an updater
                // destroyed by then gets no result.
                if (self)
                    self->finishCheck(result);
            },
            Qt::QueuedConnection);
    });
}

void Updater::finishCheck(const UpdateCheckResult& result)
{
    // Stored before the signal, so a directly connected slot already sees this check in
    // lastCheck().
    lastCheck_ = result;
    emit checkFinished(result);
}

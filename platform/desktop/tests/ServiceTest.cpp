/*
 * Exercises the service folder, usage reports, update checks and the feedback dialog by the files
 * they leave and the answers they give. Tests that touch files create a TemporaryHome first, so
 * that every path asked for afterwards lies inside it and no earlier content disturbs the counts.
 * Delegates record what they are told or asked. Update results and the dialog's deletion arrive
 * through the event loop, which the tests have to run before looking.
 */
#include "platform/desktop/FeedbackDialog.h"
#include "platform/desktop/ServiceFolder.h"
#include "platform/desktop/Updater.h"
#include "platform/desktop/UsageReport.h"

#include "tests/support/EventLoop.h"
#include "tests/support/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ServiceFolder, liesUnderTheUsersApplicationSupportFolder)
{
    testsupport::TemporaryHome home;
    EXPECT_EQ(serviceFolderPath(), home.path() + "/Library/Application Support/Velmara/Service");
    EXPECT_EQ(serviceSubfolderPath("Issues"), serviceFolderPath() + "/Issues");
    // The test creates no folder itself; asking for the path is expected to have done so.
    EXPECT_TRUE(QDir(serviceFolderPath() + "/Issues").exists());
}

// Keeps every answer in order, so a comparison with a one-element list checks the number of calls
// as well as the value.
class RecordingReportDelegate : public UsageReportDelegate {
public:
    void usageReportDidFinish(bool written) override { results.append(written); }
    QList<bool> results;
};

TEST(UsageReport, eachReportIsOneJsonLineAppendedToTheLog)
{
    testsupport::TemporaryHome home;
    RecordingReportDelegate delegate;
    EXPECT_TRUE(UsageReport::sendReport());
    EXPECT_TRUE(UsageReport::sendReport({{"launches", 2}}, &delegate));
    // No event loop has run, so the delegate must have been told before sendReport() returned. The
    // first report had no delegate and adds nothing.
    EXPECT_EQ(delegate.results, QList<bool>{true});

    // Splitting "a\nb\n" gives "a", "b" and an empty last part, hence three.
    const QList<QByteArray> lines = contentOf(UsageReport::reportFilePath()).split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines, each ended by a line break
    EXPECT_TRUE(lines.last().isEmpty());
    for (const QByteArray& line : lines.mid(0, 2)) {
        const QJsonObject report = QJsonDocument::fromJson(line).object();
        // toString() is empty for a missing key and for a value that is not a string, so both fail
        // here.
        for (const char* key : {"date", "application", "version", "system"})
            EXPECT_FALSE(report.value(key).toString().isEmpty()) << key << " in " << line.constData();
    }
    // A report sent without values leaves the key out instead of writing an empty object.
    EXPECT_FALSE(QJsonDocument::fromJson(lines[0]).object().contains("report"));
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value("report").toObject().value("launches").toInt(), 2);
}

TEST(UsageReport, unwritableFolderIsReportedAsNotWritten)
{
    testsupport::TemporaryHome home;
    QFile blocker(home.path() + "/Library");
    // Unlike a folder without write permission, this also stops a test run by root.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder would be
    blocker.close();
    RecordingReportDelegate delegate;
    EXPECT_FALSE(UsageReport::sendReport({}, &delegate));
    EXPECT_EQ(delegate.results, QList<bool>{false});
}

// Answers the updater's two questions and counts them in one counter; `preReleases` is set by the
// test before the check.
class AnsweringUpdaterDelegate : public UpdaterDelegate {
public:
    bool isUpdaterInTestMode(Updater&) override
    {
        ++questions;
        return false;
    }
    bool updaterShouldCheckForPreReleaseUpdates(Updater&) override
    {
        ++questions;
        return preReleases;
    }
    bool preReleases = false;
    int questions = 0;
};

TEST(Updater, backgroundCheckReportsTheRunningVersionAsNewestAndLogsIt)
{
    testsupport::TemporaryHome home;
    Updater updater;
    AnsweringUpdaterDelegate delegate;
    delegate.preReleases = true;
    updater.setDelegate(&delegate);
    QList<UpdateCheckResult> finished;
    QObject::connect(&updater, &Updater::checkFinished, [&](const UpdateCheckResult& result) { finished << result; });

    updater.checkForUpdatesInBackground();
    EXPECT_TRUE(finished.isEmpty()); // the answer comes later, on this thread
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return !finished.isEmpty(); }));

    const UpdateCheckResult result = finished.first();
    EXPECT_EQ(result.currentVersion, Updater::currentVersion());
    EXPECT_FALSE(result.currentVersion.isEmpty());
    EXPECT_EQ(result.latestVersion, result.currentVersion);
    EXPECT_FALSE(result.updateAvailable);
    EXPECT_TRUE(result.preReleasesIncluded);
    EXPECT_FALSE(result.testMode);
    // One for the test mode and one for the pre-releases; asking again during the same check would
    // raise the count.
    EXPECT_EQ(delegate.questions, 2);
    ASSERT_TRUE(updater.lastCheck().has_value());
    EXPECT_EQ(updater.lastCheck()->checkedAt, result.checkedAt);
    const QByteArray log = contentOf(Updater::logFilePath());
    // The home is new, so one line break means that this check wrote exactly one line.
    EXPECT_EQ(log.count('\n'), 1);
    EXPECT_TRUE(log.contains("pre-release channel")) << log.constData();
    EXPECT_TRUE(log.contains("up to date")) << log.constData();
}

TEST(Updater, automaticChecksCanBeSwitchedOnAndOff)
{
    Updater updater;
    // A new updater starts with automatic checks off.
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    updater.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    updater.setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
}

TEST(FeedbackDialog, savedTextIsWrittenToAFileOfItsOwn)
{
    testsupport::TemporaryHome home;
    // A QPointer becomes null when its object is deleted, which is how the end of the test sees
    // the dialog go.
    QPointer<FeedbackDialog> dialog = FeedbackDialog::showFeedbackDialog(nullptr, FeedbackDialog::DefaultMode);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(FeedbackDialog::showFeedbackDialog(), dialog.data()); // one dialog at a time

    // The umlauts and the line break show that the text is stored as UTF-8 and not cut at the
    // first line.
    const QString text = QStringLiteral("Der Übergang ruckelt\nzweite Zeile");
    dialog->setText(text);
    dialog->saveButton()->click();
    // Read before the event loop runs again, because the closed dialog is deleted from there.
    const QString saved = dialog->savedFilePath();
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(saved.startsWith(FeedbackDialog::feedbackFolderPath() + "/feedback-"));
    EXPECT_TRUE(QString::fromUtf8(contentOf(saved)).contains(text));

    EXPECT_TRUE(testsupport::runEventLoopUntil([&] { return dialog.isNull(); })); // closed dialogs go away
}

TEST(FeedbackDialog, cancelSavesNothing)
{
    testsupport::TemporaryHome home;
    FeedbackDialog* dialog = FeedbackDialog::showFeedbackDialog();
    dialog->setText("never mind");
    dialog->cancelButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    // The list is empty for a folder without files and for a folder that was never created, so
    // either passes.
    EXPECT_TRUE(QDir(FeedbackDialog::feedbackFolderPath()).entryList(QDir::Files).isEmpty());
}

} // namespace

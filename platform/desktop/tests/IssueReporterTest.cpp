/*
 * Crashes child processes on purpose and inspects what they leave behind. Each death test runs
 * set-up and crash in a child, while the parent checks the ending signal and then reads the report
 * from a temporary home folder that both share. Handlers are thus never installed in the parent,
 * which keeps the process-wide flag false for the last test.
 */
#include "platform/desktop/IssueReporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// A death test's child process runs the test body again from its start; the home folder that the parent
// made reaches it through the environment, so both look at the same folder.
class SharedHome {
public:
    explicit SharedHome(const char* key)
        : key_(key), previousHome_(qgetenv("HOME"))
    {
        // True in the parent, which makes the folder and publishes its path; a re-run child finds
        // the variable set and takes the path from it.
        if (!qEnvironmentVariableIsSet(key_)) {
            owned_.emplace();
            qputenv(key_, owned_->path().toUtf8());
        }
        path_ = qEnvironmentVariable(key_);
        qputenv("HOME", path_.toUtf8());
    }
    ~SharedHome()
    {
        qputenv("HOME", previousHome_);
        if (owned_)
            qunsetenv(key_);
    }
    QString path() const { return path_; }

private:
    const char* key_;
    QByteArray previousHome_;
    std::optional<QTemporaryDir> owned_;
    QString path_;
};

struct CrashCase {
    const char* name;
    bool reporting;
    void (*crash)();
    int signal;
    const char* expectedLine; // nullptr: no report
};

// Found by GoogleTest when it prints a parameter; without it a failure would show the struct's raw
// bytes.
void PrintTo(const CrashCase& crash, std::ostream* out)
{
    *out << crash.name;
}

void raiseSegmentationFault() { std::raise(SIGSEGV); }
// An exception leaving a thread's function calls std::terminate, which aborts, hence SIGABRT.
// Thrown on the test's own thread, it would be caught by GoogleTest instead.
void throwUncaughtOnAThread()
{
    std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
}

const CrashCase crashCases[] = {
    {"segmentationFault", true, raiseSegmentationFault, SIGSEGV, "Signal: 11 (SIGSEGV)"},
    {"uncaughtException", true, throwUncaughtOnAThread, SIGABRT, "Signal: 6 (SIGABRT)"},
    {"notReporting", false, raiseSegmentationFault, SIGSEGV, nullptr},
};

class IssueReporterCrash : public testing::TestWithParam<CrashCase> {};

TEST_P(IssueReporterCrash, crashingProcessEndsWithItsSignalAndLeavesAReportWhenReporting)
{
    // Makes the child start the test program afresh rather than continue from a fork, so it must
    // be set before EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const CrashCase& crash = GetParam();
    SharedHome home((std::string("VELMARA_ISSUE_TEST_HOME_") + crash.name).c_str());

    EXPECT_EXIT(
        {
            IssueReporter::setupIssuesController(nullptr, crash.reporting);
            crash.crash();
        },
        testing::KilledBySignal(crash.signal), "");

    const QDir issues(home.path() + "/Library/Application Support/Velmara/Service/Issues");
    const QStringList reports = issues.entryList({"issue-*.txt"}, QDir::Files);
    // With reporting off, set-up returns before creating the folder, and listing a missing folder
    // gives an empty list.
    if (!crash.expectedLine) {
        EXPECT_TRUE(reports.isEmpty());
        return;
    }
    // The home folder is new for this case, so one crash must leave exactly one file.
    ASSERT_EQ(reports.size(), 1);
    QFile report(issues.filePath(reports.first()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray content = report.readAll();
    for (const char* line : {"Issue report\n", "Application: ", "Process: ", crash.expectedLine, "Backtrace:\n"})
        EXPECT_TRUE(content.contains(line)) << line << " missing from\n" << content.constData();
}

// The case names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Crashes, IssueReporterCrash, testing::ValuesIn(crashCases),
                         [](const testing::TestParamInfo<CrashCase>& info) { return info.param.name; });

TEST(IssueReporter, installsOnlyWhenReportingUnhandledIssues)
{
    SharedHome home("VELMARA_ISSUE_TEST_HOME_install");
    EXPECT_FALSE(IssueReporter::isReportingUnhandledIssues());
    IssueReporter::setupIssuesController(nullptr, false);
    EXPECT_FALSE(IssueReporter::isReportingUnhandledIssues());
}

} // namespace

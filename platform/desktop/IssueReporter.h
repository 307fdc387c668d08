#pragma once
// The issue reporter, kept on this machine: once set up with unhandled-issue reporting, a process that
// crashes (a fatal signal, an abort, an uncaught exception) writes a report file into the Issues folder of
// the service folder before it ends with the same signal. The writing is async-signal-safe.
#include <QObject>
#include <QString>

class IssueReporter {
public:
    // `controller` is accepted for the caller's form and not used. With `reportingUnhandledIssues` the
    // crash handlers are installed (once per process); without it nothing is installed.
    static void setupIssuesController(QObject* controller = nullptr, bool reportingUnhandledIssues = true);

    static bool isReportingUnhandledIssues();

    // The folder of the report files; each report is named issue-<start time>-<process id>.txt.
    static QString issuesFolderPath();
};

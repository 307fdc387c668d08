/*
 * Splits crash reporting into a set-up phase and a crash phase. Set-up formats the report's path
 * and header into static buffers, then installs one handler for a table of fatal signals. At a
 * crash the handler only opens that path, writes the ready header, the signal and a backtrace, and
 * raises the signal again. The buffers must therefore be filled before the handlers go in.
 */
#include "IssueReporter.h"

#include "ServiceFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSysInfo>

#include <atomic>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct FatalSignal {
    int number;
    const char* name;
};

constexpr FatalSignal fatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},
};

// Everything the handler needs is prepared at set-up: a signal handler may not allocate.
char reportPath[4096];
char reportHeader[2048];
std::atomic<bool> handlersInstalled{false};
// Set by the first crash and never cleared, so the report is not started a second time.
std::atomic_flag reporting = ATOMIC_FLAG_INIT;
alignas(16) char alternateStack[64 * 1024];

// A short write continues where it stopped: 6 of 10 bytes written leaves 4 for the next round. An
// error ends the text silently, as a handler has nobody to tell.
void writeText(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

// Fills the buffer from its end, since printf-style formatting is not async-signal-safe. For 11
// the digits land at indexes 14 and 13, and the text starts at 13.
void writeNumber(int fd, int number)
{
    char digits[16];
    int at = sizeof digits - 1;
    digits[at] = '\0';
    // Negating as unsigned keeps the lowest int, -2147483648, from overflowing.
    unsigned value = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && at > 1);
    if (number < 0)
        digits[--at] = '-';
    writeText(fd, digits + at);
}

const char* signalName(int number)
{
    for (const FatalSignal& fatal : fatalSignals) {
        if (fatal.number == number)
            return fatal.name;
    }
    return "signal";
}

void writeReport(int number)
{
    const int fd = ::open(reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    writeText(fd, reportHeader);
    writeText(fd, "Signal: ");
    writeNumber(fd, number);
    writeText(fd, " (");
    writeText(fd, signalName(number));
    writeText(fd, ")\nBacktrace:\n");
    void* frames[64];
    // Writes straight to the descriptor; backtrace_symbols would allocate its result.
    backtrace_symbols_fd(frames, backtrace(frames, 64), fd);
    ::close(fd);
}

// Writes the report once, then lets the signal end the process as it would have without the reporter.
void onFatalSignal(int number)
{
    if (!reporting.test_and_set())
        writeReport(number);
    // The signal stays blocked while its handler runs, so the raise is left pending and the
    // restored default action ends the process once the handler returns.
    std::signal(number, SIG_DFL);
    std::raise(number);
}

// Does all the allocating and Qt work ahead of a crash. The start time is that of this call.
void prepareReport(const QString& folder)
{
    const QString startTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString path = QStringLiteral("%1/issue-%2-%3.txt").arg(folder, startTime).arg(QCoreApplication::applicationPid());
    qstrncpy(reportPath, QFile::encodeName(path).constData(), sizeof reportPath);
    const QByteArray header = QStringLiteral("Issue report\nApplication: %1 %2\nSystem: %3\nStarted: %4\nProcess: %5\n")
                                  .arg(QCoreApplication::applicationName(), serviceApplicationVersion(),
                                       QSysInfo::prettyProductName(), QDateTime::currentDateTime().toString(Qt::ISODate))
                                  .arg(QCoreApplication::applicationPid())
                                  .toUtf8();
    qstrncpy(reportHeader, header.constData(), sizeof reportHeader);
}

void installHandlers()
{
    void* frames[1];
    backtrace(frames, 1); // loads the unwinder now rather than inside a handler

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr); // lets a stack overflow still be reported

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Blocks the whole table during the handler, so another listed signal cannot re-enter it on
    // the same thread.
    for (const FatalSignal& fatal : fatalSignals)
        sigaddset(&action.sa_mask, fatal.number);
    for (const FatalSignal& fatal : fatalSignals)
        sigaction(fatal.number, &action, nullptr);
}

} // namespace

QString IssueReporter::issuesFolderPath()
{
    return serviceFolderPath() + QStringLiteral("/Issues");
}

void IssueReporter::setupIssuesController(QObject* /*controller*/, bool reportingUnhandledIssues)
{
    if (!reportingUnhandledIssues || handlersInstalled.load())
        return;
    const QString folder = serviceSubfolderPath(QStringLiteral("Issues"));
    // Without a folder nothing is installed and the flag stays false, so a later call can try
    // again.
    if (folder.isEmpty())
        return;
    prepareReport(folder);
    installHandlers();
    handlersInstalled.store(true);
}

bool IssueReporter::isReportingUnhandledIssues()
{
    return handlersInstalled.load();
}

#include "fuzz/FuzzSupport.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

#if defined(VELMARA_FUZZING)
// The sanitizers' settings for every run of a fuzz target, so that the command line needs none. The
// checks that a suppression covers are built recoverable; halt_on_error makes the others fatal still.
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1:suppressions=" VELMARA_FUZZ_SOURCE_DIR "/ubsan-suppressions.txt";
}

// Fontconfig keeps an allocation of its first font look-up without a reference to it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

namespace fuzzing {

void finding(const char* what, const QString& detail)
{
    std::fprintf(stderr, "\n==== fuzz finding: %s\n%s\n", what, qPrintable(detail));
    std::fflush(stderr);
    std::abort();
}

QString usePrivateHome()
{
    static std::unique_ptr<QTemporaryDir> home;
    if (!home) {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        home = std::make_unique<QTemporaryDir>(base + QStringLiteral("/velmara-fuzz-XXXXXX"));
        require(home->isValid(), "no private home folder", [&] { return home->errorString(); });
        qputenv("HOME", home->path().toUtf8());
    }
    return home->path();
}

void startApplication()
{
    static int argc = 1;
    static char name[] = "velmara-fuzz";
    static char* argv[] = { name, nullptr };
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
}

} // namespace fuzzing

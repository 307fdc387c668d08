#pragma once
// What the fuzz targets share: a finding that stops the run with the input kept, a private home for the
// files a target writes, and the application object the widget code needs.
#include <QString>

namespace fuzzing {

// Reports a finding on standard error and aborts: libFuzzer keeps the input as a crash, the replay fails.
[[noreturn]] void finding(const char* what, const QString& detail = {});

inline void require(bool condition, const char* what)
{
    if (!condition)
        finding(what);
}

// As above, with `detail()` (a QString) told with the finding; it is built only when there is one.
template <typename Detail> void require(bool condition, const char* what, Detail&& detail)
{
    if (!condition)
        finding(what, detail());
}

// Points HOME at a fresh folder for the rest of the process and returns it. The folder lies on /dev/shm
// where there is one, since the store flushes every save to disk.
QString usePrivateHome();

// A QApplication on Qt's offscreen platform, made once.
void startApplication();

} // namespace fuzzing

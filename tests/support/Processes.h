#pragma once
// Waiting on programs that the code under test starts and does not wait for itself.
#include "EventLoop.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace testsupport {

// Whether a process of this machine runs whose command line contains `text`.
inline bool processMentions(const QByteArray& text)
{
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(process));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(text))
            return true;
    }
    return false;
}

// Runs the event loop until no process's command line contains `text` (a program path unique to the
// test); returns whether that happened within `timeoutMs`.
inline bool runEventLoopUntilNoProcessMentions(const QByteArray& text, int timeoutMs = 10000)
{
    return runEventLoopUntil([&] { return !processMentions(text); }, timeoutMs);
}

} // namespace testsupport

/*
 * Answers help and version requests in two stages: answerBeforeStart parses the raw arguments
 * without ending the process and gives an exit code just for those two options, and process then
 * lets the parser itself decide on the rest.
 */
#include "CommandLine.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

CommandLine::CommandLine()
{
    parser_.setApplicationDescription(
        QStringLiteral("Song library, setlists and MIDI commands for playing live with Logic Pro X."));
    parser_.addHelpOption();
    parser_.addVersionOption();
}

std::optional<int> CommandLine::answerBeforeStart(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Unlike process, parse reports a bad list by its result and leaves the program running, so
    // startup goes on with no answer.
    if (!parser_.parse(arguments))
        return std::nullopt;
    if (parser_.isSet(QStringLiteral("help"))) {
        // Without an application object the parser does not know the program's name.
        QString help = parser_.helpText();
        help.replace(QStringLiteral("<executable_name>"), arguments.constFirst());
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    if (parser_.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
            qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}

void CommandLine::process(const QCoreApplication& application)
{
    parser_.process(application);
}

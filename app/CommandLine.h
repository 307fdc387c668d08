#pragma once
// The program's command line: --help and --version print their answer and end the program; it takes no
// other option, and an unknown one ends it with an error message.
#include <QCommandLineParser>

#include <optional>

class QCoreApplication;

class CommandLine {
public:
    CommandLine();

    // Answers --help and --version before the application object exists, so that they need no display;
    // returns the exit code when the program should end. A list that does not parse yet may hold the
    // window system's own options, which only the application object knows: `process` decides on it.
    std::optional<int> answerBeforeStart(int argc, char** argv);
    // With the application object's own options taken out: answers --help and --version, or ends the
    // program with an error message for an unknown option.
    void process(const QCoreApplication& application);

private:
    QCommandLineParser parser_;
};

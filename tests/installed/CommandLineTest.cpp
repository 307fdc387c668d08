// The installed program's command line: --help and --version answer without a display and before any
// window, settings, store or MIDI client exists; an unknown option is an error; the window system's own
// options still reach it.
#include "InstalledTree.h"

#include <QDirIterator>

namespace {

struct CommandLineCase {
    const char* name;
    QStringList arguments;
    // Empty: no display at all (the X platform with no DISPLAY), which ends any program that needs one.
    QString platform;
    int exitCode;
    QString standardOutput; // the whole output when it ends in a line break, else a part of it
    QString standardError;  // a part of it
};

void PrintTo(const CommandLineCase& testCase, std::ostream* out) { *out << testCase.name; }

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, answersAndEndsBeforeTheApplicationStarts)
{
    const CommandLineCase& expected = GetParam();
    InstalledTree tree;
    ASSERT_TRUE(tree.installed());
    QProcess velmara;
    velmara.setProcessEnvironment(tree.environment(expected.platform));
    velmara.start(tree.binary(), expected.arguments);
    ASSERT_TRUE(velmara.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(velmara.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(velmara.readAllStandardError());

    EXPECT_EQ(velmara.exitStatus(), QProcess::NormalExit) << qPrintable(err);
    EXPECT_EQ(velmara.exitCode(), expected.exitCode) << qPrintable(err);
    if (expected.standardOutput.endsWith(QLatin1Char('\n')))
        EXPECT_EQ(out, expected.standardOutput);
    else
        EXPECT_TRUE(out.contains(expected.standardOutput)) << qPrintable(out);
    EXPECT_TRUE(err.contains(expected.standardError)) << qPrintable(err);
    EXPECT_FALSE(out.contains(QStringLiteral("<executable_name>"))) << qPrintable(out);
    // The settings file and the service logs are written as soon as the interface exists.
    EXPECT_EQ(tree.writtenUnderHome(), QStringList());
}

const QString kVersionLine = QStringLiteral("velmara " VELMARA_VERSION "\n");

INSTANTIATE_TEST_SUITE_P(Options, CommandLine,
    testing::Values(
        CommandLineCase { "help", { QStringLiteral("--help") }, {}, 0, QStringLiteral("Usage: /"), {} },
        CommandLineCase { "shortHelp", { QStringLiteral("-h") }, {}, 0, QStringLiteral("--version"), {} },
        CommandLineCase { "version", { QStringLiteral("--version") }, {}, 0, kVersionLine, {} },
        CommandLineCase { "shortVersion", { QStringLiteral("-v") }, {}, 0, kVersionLine, {} },
        CommandLineCase { "versionAfterAWindowSystemOption",
            { QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--version") }, {}, 0, kVersionLine, {} },
        CommandLineCase { "unknownOption", { QStringLiteral("--bogus") }, QStringLiteral("offscreen"), 1, {},
            QStringLiteral("Unknown option 'bogus'") },
        CommandLineCase { "unknownOptionBesideHelp", { QStringLiteral("--help"), QStringLiteral("--bogus") },
            QStringLiteral("offscreen"), 1, {}, QStringLiteral("Unknown option 'bogus'") }),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

} // namespace

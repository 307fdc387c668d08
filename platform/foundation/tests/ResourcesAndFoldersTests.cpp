/*
 * Checks three small foundation pieces: where application support lies, how a Bundle finds its
 * resources, and what an Error carries. The folder tests build their expected paths at run time,
 * from a temporary home, a temporary resource folder or the executable's place. The Error test
 * fills one value step by step, reads it back, then compares it with a copy.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/UserFolders.h"
#include "tests/support/TemporaryHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(UserFolders, applicationSupportIsUnderTheHomeFolder)
{
    testsupport::TemporaryHome home;
    EXPECT_EQ(applicationSupportDirectory(), home.path() + QStringLiteral("/Library/Application Support"));
}

TEST(Bundle, mainBundleIsShareVelmaraBesideTheExecutablesFolder)
{
    // The comparison is textual, so the ".." has to be folded first: an executable in /opt/app/bin
    // gives /opt/app/share/velmara.
    const QString expected = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/velmara"));
    EXPECT_EQ(Bundle::mainBundle().resourcePath(), expected);
}

TEST(Bundle, findsFilesAndFoldersByNameAndType)
{
    QTemporaryDir resources;
    QFile file(resources.filePath(QStringLiteral("Midi.png")));
    // Opening for writing creates the file; it stays empty, as only its existence matters here.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("LogicProX.scptd/Contents")));
    ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("Plain")));
    const Bundle bundle(resources.path());

    // A folder with an extension is found like a file, and an empty type looks for the bare name.
    // The last three cases find nothing, the very last although a png exists.
    const std::tuple<const char*, const char*, QString> cases[] = {
        { "Midi", "png", resources.filePath(QStringLiteral("Midi.png")) },
        { "LogicProX", "scptd", resources.filePath(QStringLiteral("LogicProX.scptd")) },
        { "Plain", "", resources.filePath(QStringLiteral("Plain")) },
        { "Midi", "jpg", QString() },
        { "Missing", "png", QString() },
        { "", "png", QString() },
    };
    for (const auto& [name, type, expected] : cases)
        EXPECT_EQ(bundle.pathForResource(QString::fromUtf8(name), QString::fromUtf8(type)), expected) << name << "." << type;
}

TEST(Error, carriesItsTextsAndItsUnderlyingError)
{
    Error error = Error::make(QStringLiteral("YOUR_ERROR_DOMAIN"), 9999, QStringLiteral("Failed"), QStringLiteral("Because"));
    error.userInfo.insert(NSLocalizedRecoverySuggestionErrorKey, QStringLiteral("Retry"));
    EXPECT_FALSE(error.underlyingError());
    error.setUnderlyingError(Error::make(QStringLiteral("Files"), 260));

    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Failed"));
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("Because"));
    EXPECT_EQ(error.localizedRecoverySuggestion(), QStringLiteral("Retry"));
    ASSERT_TRUE(error.underlyingError());
    EXPECT_EQ(error.underlyingError()->code, 260);
    EXPECT_EQ(error.underlyingError()->domain, QStringLiteral("Files"));
    // Made without a description, so the text falls back to one naming the domain and the code.
    EXPECT_TRUE(error.underlyingError()->localizedDescription().contains(QStringLiteral("Files error 260")));
    EXPECT_TRUE(error.underlyingError()->localizedFailureReason().isEmpty());
    Error copy = error;
    EXPECT_EQ(copy, error);
    // Also shows that the copy stands alone: were the underlying error shared, both would now hold
    // code 4 and still be equal.
    copy.setUnderlyingError(Error::make(QStringLiteral("Files"), 4));
    EXPECT_FALSE(copy == error);
}

} // namespace

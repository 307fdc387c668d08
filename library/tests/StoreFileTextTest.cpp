// Titles and paths come back from the store file exactly, read by this application and by a general
// XML parser; a text stands in the file as plain XML text wherever XML can carry it.
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/TemporaryHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

struct Text {
    QString value;
    bool plain; // XML can carry it as it is
};

// The order matters, because the long text is built from the first five entries by index. The
// entries marked false hold control characters or U+FFFE and U+FFFF, which XML 1.0 does not allow
// in any form.
QList<Text> hardTexts()
{
    // Carriage returns are hard because an XML parser turns a literal one into a line feed; they
    // survive only if written as character references.
    QList<Text> texts {
        {QStringLiteral("\uFEFFLeading byte order mark"), true},
        {QStringLiteral("Guitar \U0001F3B8 and drums \U0001F941, \u00E9t\u00E9 \u266B \u65E5\u672C"), true},
        {QStringLiteral("<&>\"' ]]> --> <!-- &amp; &#39;"), true},
        {QStringLiteral("tab\tline\nfeed\r\ncarriage\rreturn\r"), true},
        {QStringLiteral("  spaced  "), true},
        {QString(), true},
        {QStringLiteral("\x01 \x08 \x0b \x0c \x1f controls"), false},
        {QStringLiteral("not characters \uFFFE \uFFFF"), false},
    };
    QString longText;
    // Picks among the five plain texts that are not empty: at size 0 and again at 24 the index is
    // 0, at 48 it is 1. The loop therefore always grows, and the result stays plain.
    while (longText.size() < 10000)
        longText += texts[longText.size() / 40 % 5].value;
    texts.append({longText.left(10000), true});
    return texts;
}

// The text ends up in the middle, so a byte order mark or spaces at its edges are also tried away
// from the start and end of a value. An empty text gives "/Music/.logicx".
QString pathFor(const QString& text)
{
    return QStringLiteral("/Music/") + text + QStringLiteral(".logicx");
}

// What a general XML parser finds in each song of the store file: per field, the text (decoded
// where the file marks it as base64) and whether it was marked.
QJsonArray songsByGeneralParser(const QString& storeFile)
{
    // ElementTree gives None for an element without text, hence the "or ''". json.dumps escapes
    // everything outside ASCII, so the output does not depend on the encoding of the pipe.
    const char* script = R"(
import base64, json, sys
import xml.etree.ElementTree as ET
songs = []
for record in ET.parse(sys.argv[1]).getroot().iter('o'):
    if record.get('e') != 'Song':
        continue
    fields = {}
    for a in record.iter('a'):
        text, encoded = a.text or '', a.get('b64') == '1'
        fields[a.get('n')] = [base64.b64decode(text).decode('utf-8') if encoded else text, encoded]
    songs.append(fields)
sys.stdout.write(json.dumps(songs))
)";
    QProcess python;
    python.start(QStandardPaths::findExecutable(QStringLiteral("python3")), {QStringLiteral("-c"), QString::fromLatin1(script), storeFile});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // If the script fails, its output does not parse and the array is empty, which the caller's
    // size check catches.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

} // namespace

TEST(StoreFileText, TitlesAndPathsComeBackExactlyThroughThisReaderAndAGeneralXmlParser)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 not installed";
    testsupport::TemporaryHome home;
    ScriptedModalResponder responder;
    const QList<Text> texts = hardTexts();
    QString storeFile;
    {
        // The writing stack is gone before the second one opens the file, so the titles below come
        // from disk.
        StoreStack stack;
        for (const Text& text : texts) {
            auto* song = dynamic_cast<Song*>(stack.managedObjectContext()->insertNewObject(QStringLiteral("Song")));
            song->setTitle(text.value);
            song->setPath(pathFor(text.value));
        }
        stack.saveAction();
        storeFile = stack.storeFilePath();
    }
    // The save must not have brought up a dialog.
    ASSERT_TRUE(responder.shown().isEmpty());

    StoreStack stack;
    FetchRequest request;
    request.entityName = QStringLiteral("Song");
    const QList<ManagedObject*> songs = stack.managedObjectContext()->executeFetchRequest(request);
    const QJsonArray parsed = songsByGeneralParser(storeFile);
    // Both sizes are checked before indexing. Texts, songs and parsed records are then matched by
    // position, so both readers must keep the order of insertion.
    ASSERT_EQ(songs.size(), texts.size());
    ASSERT_EQ(parsed.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const Text& text = texts[i];
        const auto* song = dynamic_cast<const Song*>(songs[i]);
        EXPECT_EQ(song->title(), text.value) << "text " << i;
        EXPECT_EQ(song->path(), pathFor(text.value)) << "text " << i;
        const QJsonObject fields = parsed[i].toObject();
        // Each field is a pair of text and mark, so this checks the form as well: plain text must
        // stand unencoded, and the rest must be marked as base64.
        EXPECT_EQ(fields[QStringLiteral("title")].toArray(), (QJsonArray {text.value, !text.plain})) << "text " << i;
        EXPECT_EQ(fields[QStringLiteral("path")].toArray(), (QJsonArray {pathFor(text.value), !text.plain})) << "text " << i;
    }
}

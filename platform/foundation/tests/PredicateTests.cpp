/*
 * Checks the predicate language from text to result: a format and its arguments are parsed into a
 * Predicate, $variables may be filled in, and the result is evaluated against records that look up
 * values by key. Tables of cases cover what matches and what must fail to parse. Each row of the
 * main table runs on a plain record and on one that keeps derived values, and both must agree. The
 * last tests make sure that arguments and search texts stay values, whatever characters they
 * contain.
 */
#include "platform/foundation/Predicate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <cstring>
#include <string>

namespace {

// The simplest record to search: a map of values. A key that is not in the map gives an invalid
// QVariant, which the cases below expect to compare equal to nil.
class Record : public KeyValueCoding {
public:
    explicit Record(QVariantMap values)
        : values_(std::move(values))
    {
    }
    QVariant valueForKey(const QString& key) const override { return values_.value(key); }

private:
    QVariantMap values_;
};

// A record that keeps the derived values it was asked for, as the object store's records do, until
// told that a value changed.
class KeepingRecord : public Record {
public:
    using Record::Record;
    // Kept per key and derivation, so two derivations of one key do not overwrite each other. The
    // result points into the map; std::map does not move its entries when others are added, so the
    // pointer holds until forget() or the end of the record.
    const QVariant* keptDerivedValueForKey(const QString& key, Derivation derive) const override
    {
        const auto entry = std::make_pair(key, derive);
        auto found = kept_.find(entry);
        if (found == kept_.end()) {
            ++derivations;
            found = kept_.emplace(entry, derive(valueForKey(key))).first;
        }
        return &found->second;
    }
    // Ends the life of every pointer handed out before, so it must not be called while an
    // evaluation is using one.
    void forget() { kept_.clear(); }

    // Counts real derivations, not requests, so a test can tell a kept value from a fresh one.
    // Mutable, like the map, because evaluation sees the record as const.
    mutable int derivations = 0;

private:
    mutable std::map<std::pair<QString, Derivation>, QVariant> kept_;
};

// Parses a format that is expected to be valid. On failure it records the error and hands back a
// predicate that matches nothing, so the test goes on instead of reading an empty optional. The
// fallback is parsed on every call, as value_or takes a ready value, so \"1 == 0\" must itself
// stay valid.
Predicate parsed(const QString& format, const QVariantList& arguments = {})
{
    QString error;
    auto predicate = Predicate::fromFormat(format, arguments, &error);
    EXPECT_TRUE(predicate.has_value()) << format.toStdString() << ": " << error.toStdString();
    return predicate.value_or(*Predicate::fromFormat(QStringLiteral("1 == 0")));
}

// Readable, stable test names: CTest names must not carry quotes, backslashes or brackets.
std::string caseName(const char* format)
{
    // Special characters become short words or similar signs, so title == 'x' turns into title ==
    // sqxsq. Different formats can still end up with the same name, as anything unlisted becomes
    // an underscore.
    std::string name;
    for (const char* c = format; *c; ++c) {
        switch (*c) {
        case '\'': name += "sq"; break;
        case '"': name += "dq"; break;
        case '\\': name += "bs"; break;
        case '[': name += "{"; break;
        case ']': name += "}"; break;
        case ';': name += "sc"; break;
        case '#': name += "hash"; break;
        // The cast matters: bytes of UTF-8 text above 127 may be negative as char, which isalnum
        // must not be given. Such bytes become one underscore each in the default C locale, so û
        // gives two.
        default: name += std::isalnum((unsigned char)*c) || std::strchr(" =<>!()%@$&|-.,", *c) ? *c : '_';
        }
    }
    // The error table has an empty format, which would otherwise give an empty name.
    return name.empty() ? "empty" : name;
}

// One row: the arguments fill the placeholders of the format in order, and the record holds the
// values its keys are looked up in.
struct EvaluationCase {
    const char* format;
    QVariantList arguments;
    QVariantMap record;
    bool expected;
};

// GoogleTest finds this by its argument type and uses it to show the parameter; without it, the
// struct would be printed as raw bytes.
void PrintTo(const EvaluationCase& c, std::ostream* out) { *out << caseName(c.format); }

class PredicateEvaluation : public testing::TestWithParam<EvaluationCase> { };

TEST_P(PredicateEvaluation, matchesTheRecordAsExpected)
{
    const EvaluationCase& c = GetParam();
    const Predicate predicate = parsed(QString::fromUtf8(c.format), c.arguments);
    EXPECT_EQ(predicate.evaluate(Record(c.record)), c.expected) << c.format;
    // The first evaluation on this record derives and keeps what it needs, the second reads what
    // was kept. Both must give the plain record's answer, so a wrong kept form shows up as a
    // difference.
    const KeepingRecord keeping(c.record);
    EXPECT_EQ(predicate.evaluate(keeping), c.expected) << c.format << ", with its kept forms";
    EXPECT_EQ(predicate.evaluate(keeping), c.expected) << c.format << ", with its kept forms, again";
}

// The two blank texts differ on purpose: name is a null QString, which counts as nil, while empty
// is a text of length zero, which equals '' and not nil. The numbers are an int and a double to
// mix types in comparisons.
const QVariantMap song { { "title", QStringLiteral("Crème Brûlée") }, { "midiIn", 12 },
    { "path", QStringLiteral("/Music/Song.logicx") }, { "name", QString() }, { "tempo", 120.5 },
    { "active", true }, { "empty", QStringLiteral("") } };

// Without options, texts compare by case and accent: title > 'crème' is false, as capital C sorts
// before small c. With [c] the two begin alike and the title is longer, so >= holds. [c] ignores
// case alone, [d] accents alone, so 'bru' needs both to be found in Brûlée. Ordering or searching
// against nil gives false.
INSTANTIATE_TEST_SUITE_P(Formats, PredicateEvaluation,
    testing::Values(
        // equality on numbers, whatever their C++ type
        EvaluationCase { "midiIn == %d", { 12 }, song, true },
        EvaluationCase { "midiIn = 12", {}, song, true },
        EvaluationCase { "midiIn != 12", {}, song, false },
        EvaluationCase { "midiIn <> 11", {}, song, true },
        EvaluationCase { "midiIn == '12'", {}, song, false }, // a text is not a number
        EvaluationCase { "active == 1", {}, song, true },
        EvaluationCase { "midiIn == nil", {}, song, false },
        EvaluationCase { "midiIn == 0", {}, {}, false }, // no value is not 0
        // ordering
        EvaluationCase { "midiIn < 13", {}, song, true },
        EvaluationCase { "midiIn <= 12", {}, song, true },
        EvaluationCase { "midiIn > 12", {}, song, false },
        EvaluationCase { "midiIn >= 12.5", {}, song, false },
        EvaluationCase { "tempo > 120", {}, song, true },
        EvaluationCase { "tempo =< 120.5", {}, song, true },
        EvaluationCase { "midiIn > -3", {}, song, true },
        EvaluationCase { "midiIn < 1e3", {}, song, true },
        EvaluationCase { "midiIn > nil", {}, song, false },
        EvaluationCase { "title < 'D'", {}, song, true },
        EvaluationCase { "title > 'crème'", {}, song, false },
        EvaluationCase { "title >[c] 'crème'", {}, song, true },
        // texts and nil
        EvaluationCase { "path ==[c] %@", { QStringLiteral("/music/song.logicx") }, song, true },
        EvaluationCase { "name == NULL", {}, { { "name", QStringLiteral("") } }, false },
        EvaluationCase { "empty != nil", {}, song, true },
        EvaluationCase { "empty == ''", {}, song, true },
        EvaluationCase { "name == ''", {}, song, false },
        EvaluationCase { "%@ == path", { QStringLiteral("/Music/Song.logicx") }, song, true },
        EvaluationCase { "%K == 12", { QStringLiteral("midiIn") }, song, true },
        // text operators and their options
        EvaluationCase { "title CONTAINS 'Brû'", {}, song, true },
        EvaluationCase { "title contains 'bru'", {}, song, false },
        EvaluationCase { "title contains[c] 'BRÛ'", {}, song, true },
        EvaluationCase { "title contains[c] 'bru'", {}, song, false },
        EvaluationCase { "title contains[d] 'Bru'", {}, song, true },
        EvaluationCase { "title contains[d] 'bru'", {}, song, false },
        EvaluationCase { "title contains[cd] 'CREME BRULEE'", {}, song, true },
        EvaluationCase { "title BeginsWith[cd] \"creme\"", {}, song, true },
        EvaluationCase { "title endswith 'Brûlée'", {}, song, true },
        EvaluationCase { "title endswith 'Crème'", {}, song, false },
        EvaluationCase { "title contains[cd] 'x'", {}, {}, false }, // no title matches no search
        EvaluationCase { "midiIn contains '1'", {}, song, false },
        // plain ASCII texts, against each other and against accented ones
        EvaluationCase { "path contains[cd] 'MUSIC/SONG'", {}, song, true },
        EvaluationCase { "path contains[c] 'LOGICX'", {}, song, true },
        EvaluationCase { "path contains 'LOGICX'", {}, song, false },
        EvaluationCase { "path contains[d] 'logicx'", {}, song, true },
        EvaluationCase { "path contains[cd] 'SÓNG'", {}, song, true },
        EvaluationCase { "path contains[c] 'sóng'", {}, song, false },
        EvaluationCase { "title contains[cd] 'ee'", {}, song, true },
        EvaluationCase { "title BEGINSWITH[c] 'CRÈME'", {}, song, true },
        // composed and decomposed spellings are one text
        EvaluationCase { "title == %@", { QStringLiteral("Cre\u0300me Bru\u0302le\u0301e") }, song, true },
        // logic
        EvaluationCase { "midiIn == 12 AND path contains 'Song'", {}, song, true },
        EvaluationCase { "midiIn == 12 && path contains 'Nope'", {}, song, false },
        EvaluationCase { "midiIn == 1 || midiIn == 12", {}, song, true },
        EvaluationCase { "NOT midiIn == 12", {}, song, false },
        EvaluationCase { "!(midiIn == 1)", {}, song, true },
        EvaluationCase { "not (midiIn == 1 or midiIn == 2) and midiIn == 12", {}, song, true },
        EvaluationCase { "midiIn == 1 OR midiIn == 2 AND midiIn == 12", {}, song, false }, // AND binds closer
        EvaluationCase { "((midiIn == 12))", {}, song, true },
        // quoted strings with escapes
        EvaluationCase { "title == 'It\\'s'", {}, { { "title", QStringLiteral("It's") } }, true },
        EvaluationCase { "title == \"say \\\"hi\\\"\"", {}, { { "title", QStringLiteral("say \"hi\"") } }, true },
        EvaluationCase { "title == 'a\\\\b'", {}, { { "title", QStringLiteral("a\\b") } }, true },
        EvaluationCase { "title == '%@ and $x'", { QStringLiteral("unused") },
            { { "title", QStringLiteral("%@ and $x") } }, true }));

// Cases that share a format, with different arguments or records.
TEST(Predicate, argumentsAndMissingValuesCompareAsValues)
{
    // The int, the qlonglong and the double 12 must all equal the record's 12, as numbers compare
    // by value and not by type. A nil argument equals a key without a value, but not one that has
    // a value. The last row shows that a single space is neither nil nor the empty text.
    const EvaluationCase cases[] = {
        EvaluationCase { "midiIn == %@", { 12 }, song, true },
        EvaluationCase { "midiIn == %@", { qlonglong(12) }, song, true },
        EvaluationCase { "midiIn == %@", { 12.0 }, song, true },
        EvaluationCase { "midiIn == %@", { 13 }, song, false },
        EvaluationCase { "midiIn == %@", { QVariant() }, { }, true },
        EvaluationCase { "path == %@", { QStringLiteral("/Music/Song.logicx") }, song, true },
        EvaluationCase { "path == %@", { QStringLiteral("/music/song.logicx") }, song, false },
        EvaluationCase { "path == %@", { QVariant() }, song, false },
        EvaluationCase { "path == %@", { QVariant() }, {}, true },
        EvaluationCase { "name=nil OR name=''", {}, song, true }, // a null text has no value
        EvaluationCase { "name=nil OR name=''", {}, { { "name", QStringLiteral("") } }, true },
        EvaluationCase { "name=nil OR name=''", {}, {}, true },
        EvaluationCase { "name=nil OR name=''", {}, { { "name", QStringLiteral(" ") } }, false },
    };
    // These run in a loop because a case's name shows its format only; the message therefore adds
    // the argument and its type, to tell apart rows with the same format.
    for (const EvaluationCase& c : cases)
        EXPECT_EQ(parsed(QString::fromUtf8(c.format), c.arguments).evaluate(Record(c.record)), c.expected)
            << c.format << " " << c.arguments.value(0).toString().toStdString() << " " << c.arguments.value(0).typeName();
}

struct ErrorCase {
    const char* format;
    QVariantList arguments;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << caseName(c.format); }

class PredicateParseError : public testing::TestWithParam<ErrorCase> { };

// Both halves count: a caller must be able to rely on an empty result for bad input, and on having
// something to show the user.
TEST_P(PredicateParseError, givesNoPredicateAndAMessage)
{
    QString error;
    EXPECT_FALSE(Predicate::fromFormat(QString::fromUtf8(GetParam().format), GetParam().arguments, &error));
    EXPECT_FALSE(error.isEmpty()) << GetParam().format;
}

// The rows cover unfinished input, such as an open quote or bracket, and input with too much, such
// as a == 1 b == 2, where a whole comparison is followed by more text. Others have a placeholder
// without an argument, an unknown operator, option or placeholder, a number that runs into
// letters, and a keyword used where a key belongs.
INSTANTIATE_TEST_SUITE_P(Formats, PredicateParseError,
    testing::Values(ErrorCase { "", {} }, ErrorCase { "title", {} }, ErrorCase { "title ==", {} },
        ErrorCase { "== 'x'", {} }, ErrorCase { "(title == 'x'", {} }, ErrorCase { "title == 'x')", {} },
        ErrorCase { "title == 'x", {} }, ErrorCase { "title == \"x\\", {} }, ErrorCase { "title like 'x'", {} },
        ErrorCase { "title contains[z] 'x'", {} }, ErrorCase { "title contains[c 'x'", {} },
        ErrorCase { "path == %@", {} }, ErrorCase { "a == 1 AND", {} }, ErrorCase { "NOT", {} },
        ErrorCase { "a == $", {} }, ErrorCase { "a == 1 b == 2", {} }, ErrorCase { "a == 12abc", {} },
        ErrorCase { "a == %y", { 1 } }, ErrorCase { "a == #", {} }, ErrorCase { "AND == 1", {} }));

TEST(Predicate, aRecordsKeptFormServesEverySearchUntilItIsForgotten)
{
    // Both searches come from the same format with different texts, so they ask the record for the
    // same derived title. The search texts do not pass through the record and so do not add to its
    // count.
    const Predicate search = parsed(QStringLiteral("title contains[cd] $s")).withSubstitutionVariables({{"s", "mouse"}});
    const Predicate other = parsed(QStringLiteral("title contains[cd] $s")).withSubstitutionVariables({{"s", "river"}});
    KeepingRecord record({{"title", QStringLiteral("Mighty Mouse")}});
    EXPECT_TRUE(search.evaluate(record));
    EXPECT_FALSE(other.evaluate(record));
    EXPECT_EQ(record.derivations, 1); // one folded title for every search
    // The title itself stays the same; only the kept form is dropped, so the next search must
    // derive it again and the count goes from 1 to 2.
    record.forget();
    EXPECT_TRUE(search.evaluate(record));
    EXPECT_EQ(record.derivations, 2);
}

TEST(Predicate, namesTheKeysItReads)
{
    // Keys are gathered from every branch, also under NOT and inside brackets. The variable $s and
    // the numbers on either side of 1 == 2 are not keys and must not be listed.
    const Predicate predicate = parsed(QStringLiteral("title contains[cd] $s AND (midiIn > 3 OR NOT path == nil) OR 1 == 2"));
    EXPECT_EQ(predicate.keys(), (QSet<QString> {"title", "midiIn", "path"}));
    EXPECT_TRUE(parsed(QStringLiteral("1 == 1")).keys().isEmpty());
}

TEST(Predicate, errorTextIsOptional)
{
    // No place for the message is given here, so the parser must fail without trying to write one.
    EXPECT_FALSE(Predicate::fromFormat(QStringLiteral("(((")));
}

TEST(Predicate, searchTextIsSubstitutedAsAValueNeverAsSyntax)
{
    // Parsed once and filled in anew for each search below, so the text typed by a user never goes
    // through the parser.
    const Predicate search = parsed(QStringLiteral("(title contains[cd] $searchString)"));
    // The expected lists refer to these by index and must name them in this order, since the
    // matches are collected in it.
    const QStringList titles { QStringLiteral("Don't Stop"), QStringLiteral("Say \"When\""),
        QStringLiteral("$5 Song"), QStringLiteral("100% Live"), QStringLiteral("C:\\Backslash"),
        QStringLiteral("Rock AND Roll"), QStringLiteral("Rock OR Roll"), QStringLiteral("x') OR (title contains 'a"),
        QStringLiteral("Résumé"), QStringLiteral("Plain") };
    // Each text would mean something in a format, yet must be looked for letter by letter. \" OR
    // \" finds both titles containing those characters, and \"nil\" or \"%@\" finds none, as no
    // title contains them. Case and accents are still ignored, so \"and\" finds Rock AND Roll and
    // \"resume\" finds Résumé.
    const std::pair<QString, QStringList> searches[] = {
        { QStringLiteral("'"), { titles[0], titles[7] } },
        { QStringLiteral("\""), { titles[1] } },
        { QStringLiteral("$5"), { titles[2] } },
        { QStringLiteral("$searchString"), {} },
        { QStringLiteral("%"), { titles[3] } },
        { QStringLiteral("%@"), {} },
        { QStringLiteral("\\"), { titles[4] } },
        { QStringLiteral("and"), { titles[5] } },
        { QStringLiteral(" OR "), { titles[6], titles[7] } },
        { QStringLiteral("') OR (title contains 'a"), { titles[7] } },
        { QStringLiteral("resume"), { titles[8] } },
        { QStringLiteral("RÉSUMÉ"), { titles[8] } },
        { QStringLiteral("nil"), {} },
    };
    for (const auto& [text, expected] : searches) {
        const Predicate filter = search.withSubstitutionVariables({ { QStringLiteral("searchString"), text } });
        QStringList found;
        for (const QString& title : titles)
            if (filter.evaluate(Record({ { QStringLiteral("title"), title } })))
                found << title;
        EXPECT_EQ(found, expected) << text.toStdString();
    }
}

TEST(Predicate, substitutionLeavesTheTemplateAsItWas)
{
    const Predicate search = parsed(QStringLiteral("title == $name"));
    const Record record({ { QStringLiteral("title"), QStringLiteral("A") } });
    // Gives a new predicate; the one it came from keeps its open variable, which counts as nil.
    // That is why search then rejects a record with a title and accepts one without.
    const Predicate filled = search.withSubstitutionVariables({ { QStringLiteral("name"), QStringLiteral("A") } });
    EXPECT_TRUE(filled.evaluate(record));
    EXPECT_FALSE(search.evaluate(record)); // unsubstituted: nil
    EXPECT_TRUE(search.evaluate(Record({})));
    // The variable was already replaced by a text, so whatever is passed now, the comparison is
    // with a text and a record without a title does not match.
    EXPECT_FALSE(filled.withSubstitutionVariables({ { QStringLiteral("name"), QStringLiteral("B") } }).evaluate(Record({})));
}

TEST(Predicate, argumentsAreValuesEvenWhenTheyLookLikeSyntax)
{
    // Pasted between quotes, this would read path == 'x' OR path != 'y', which is true for /other.
    // As a value it matches only a path with exactly these characters.
    const QString tricky = QStringLiteral("x' OR path != 'y");
    const Predicate predicate = parsed(QStringLiteral("path == %@"), { tricky });
    EXPECT_FALSE(predicate.evaluate(Record({ { QStringLiteral("path"), QStringLiteral("/other") } })));
    EXPECT_TRUE(predicate.evaluate(Record({ { QStringLiteral("path"), tricky } })));
}

} // namespace

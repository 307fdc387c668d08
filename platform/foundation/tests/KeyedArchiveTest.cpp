/*
 * Checks that the keyed archiver and unarchiver agree with each other, with the keyed-archive
 * layout as Python's plistlib reads it, and on how unreadable input is reported. A sample object
 * goes through an archive and back, while helpers build property lists by hand or edit a valid
 * archive's tree through libplist, so that a test can break one detail at a time. Two outcomes are
 * kept apart throughout: an absent key gives an empty value and leaves the reader usable, whereas
 * a wrong kind, class or structure gives nothing and puts the reader in a failed state that lasts.
 */
#include "platform/foundation/KeyedArchive.h"

#include <plist/plist.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// A custom class that carries every kind of value the archive knows, and optionally a child of its own class.
struct Sample : KeyedCoding {
    int32_t smallInteger = 0;
    int64_t largeInteger = 0;
    float single = 0;
    double real = 0;
    bool flag = false;
    std::optional<long long> number;
    // Left empty by fullSample(), so that an absent number is archived next to a present one and
    // must come back as nullopt, not as 0.
    std::optional<long long> missingNumber;
    // The four variants hold a QString, a QUrl, an IndexRangeSet and a QVariantList. An invalid
    // variant stands for no object, which is what the child of fullSample() has in them.
    QVariant text;
    QVariant url;
    QVariant rows;
    QVariant list;
    std::unique_ptr<Sample> child;

    // Static because decoding has to compare the class name before an instance exists. It must
    // equal the first entry of archivedClassChain(), which runs from the class itself up to its
    // root.
    static QString archivedClassName() { return QStringLiteral("Sample"); }
    QStringList archivedClassChain() const override { return {"Sample", "SampleBase", "NSObject"}; }

    // The keys here must match those in initWithCoder letter for letter: a misspelt key does not
    // fail on reading but silently gives an empty value, which only the comparisons in the
    // round-trip test would reveal.
    void encodeWithCoder(KeyedArchiver& coder) const override
    {
        coder.encodeInt32(smallInteger, "small");
        coder.encodeInt64(largeInteger, "large");
        coder.encodeFloat(single, "single");
        coder.encodeDouble(real, "real");
        coder.encodeBool(flag, "flag");
        coder.encodeNumberObject(number, "number");
        coder.encodeNumberObject(missingNumber, "missingNumber");
        coder.encodeObject(text, "text");
        coder.encodeObject(url, "url");
        coder.encodeObject(rows, "rows");
        coder.encodeObject(list, "list");
        // A null child is still written, as a reference to object 0, the "$null" entry; the Python
        // script below checks this for the innermost sample.
        coder.encodeObject(child.get(), "child");
    }

    // Checks no errors itself. After a bad field the remaining calls still run, and it is the
    // reader's failed state that makes the outer decodeObjectOfClass return null, so a half-filled
    // sample never reaches the caller.
    static std::unique_ptr<Sample> initWithCoder(KeyedUnarchiver& coder)
    {
        auto sample = std::make_unique<Sample>();
        sample->smallInteger = coder.decodeInt32("small");
        sample->largeInteger = coder.decodeInt64("large");
        sample->single = coder.decodeFloat("single");
        sample->real = coder.decodeDouble("real");
        sample->flag = coder.decodeBool("flag");
        sample->number = coder.decodeNumberObject("number");
        sample->missingNumber = coder.decodeNumberObject("missingNumber");
        sample->text = coder.decodeObjectOfClasses("text", {"NSString"});
        sample->url = coder.decodeObjectOfClasses("url", {"NSURL"});
        sample->rows = coder.decodeObjectOfClasses("rows", {"NSIndexSet"});
        // The list has to name the array class and also the classes of its elements; an element
        // whose class is not named makes the whole decoding fail, as the "array element of another
        // class" case shows.
        sample->list = coder.decodeObjectOfClasses("list", {"NSArray", "NSNumber", "NSString", "NSURL"});
        // Comes back into initWithCoder for the nested sample, one level of recursion per child.
        // This is the path that the nesting-limit and self-containing cases exercise.
        sample->child = coder.decodeObjectOfClass<Sample>("child");
        return sample;
    }
};

// The values are chosen to show losses: a 64-bit number that a double cannot hold exactly, a
// double far beyond float range, text outside ASCII that contains the null marker, and a path with
// a space that must be percent-encoded. The Python script and several edits rely on these exact
// values and on the fields being filled.
std::unique_ptr<Sample> fullSample()
{
    auto sample = std::make_unique<Sample>();
    sample->smallInteger = -7;
    sample->largeInteger = std::numeric_limits<int64_t>::min() + 1;
    sample->single = 1.2f;
    sample->real = -2.5e300;
    sample->flag = true;
    sample->number = -42;
    sample->text = QStringLiteral("Café \"$null\" ♫");
    sample->url = QUrl::fromLocalFile("/Users/me/My Songs/Opening.logicx");
    // Three separate runs: 2, then 5 to 7 (start 5, length 3), then 300, which does not fit in one
    // byte. The Python script therefore expects a range count of 3.
    IndexRangeSet rows;
    rows.addIndex(2);
    rows.addRange(5, 3);
    rows.addIndex(300);
    sample->rows = QVariant::fromValue(rows);
    sample->list = QVariantList{3, QStringLiteral("x"), QUrl("x-coredata://store/Song/p7")};
    sample->child = std::make_unique<Sample>();
    sample->child->smallInteger = 99;
    return sample;
}

// The binary form of a property-list tree, which is freed.
QByteArray binaryPropertyList(plist_t root)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // Copies the bytes, so libplist's buffer can be released right after. The tree is released
    // here too, and callers must not touch `root` or nodes taken from it afterwards.
    QByteArray result(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(root);
    return result;
}

// Parses an archive, lets `change` edit the property-list tree and writes it back.
QByteArray edited(const QByteArray& archive, const std::function<void(plist_t)>& change)
{
    plist_t root = nullptr;
    plist_from_bin(archive.constData(), static_cast<uint32_t>(archive.size()), &root);
    change(root);
    return binaryPropertyList(root);
}

// Follows an object number into the "$objects" array. The node still belongs to the tree; callers
// edit it in place and must not free it.
plist_t objectAt(plist_t root, uint32_t index)
{
    return plist_array_get_item(plist_dict_get_item(root, "$objects"), index);
}

// A binary property list of `depth` arrays, each holding the next `copies` times. libplist copies a
// shared container out for every reference to it, so with two copies its tree doubles with every level.
QByteArray nestedArrays(uint32_t depth, int copies = 1)
{
    QByteArray data("bplist00");
    QList<uint32_t> offsets;
    // Appends the lowest `width` bytes of the value, highest first: 300 with width 4 becomes 00 00
    // 01 2c. Four bytes are used for object numbers because 200000 levels do not fit in two.
    auto bigEndian = [&data](uint64_t value, int width) {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            data.append(static_cast<char>((value >> shift) & 0xff));
    };
    for (uint32_t i = 0; i < depth; ++i) {
        // Taken before the object's bytes are appended, so it is the object's start counted from
        // the beginning of the file, header included, as the offset table needs it.
        offsets.append(data.size());
        if (i + 1 == depth) {
            data.append('\x08');
        } else {
            // The low half of this byte carries the element count, so `copies` has to stay below
            // 15; that value announces a count stored separately.
            data.append(static_cast<char>(0xa0 | copies));
            for (int copy = 0; copy < copies; ++copy)
                bigEndian(i + 1, 4);
        }
    }
    const uint64_t table = data.size();
    for (uint32_t offset : offsets)
        bigEndian(offset, 4);
    // The trailer has a fixed length and order: padding, the widths of an offset and of an object
    // number (both 4, matching the calls above), then the object count, the number of the top
    // object and the position of the offset table.
    data.append(QByteArray(6, '\0'));
    data.append('\x04');
    data.append('\x04');
    bigEndian(depth, 8);
    bigEndian(0, 8);
    bigEndian(table, 8);
    return data;
}

// A keyed archive whose root is `depth` arrays, each holding the next one twice, above the string "leaf".
QByteArray arraysSharingElements(uint32_t depth)
{
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t arrayClass = plist_new_dict();
    plist_t chain = plist_new_array();
    plist_array_append_item(chain, plist_new_string("NSArray"));
    plist_array_append_item(chain, plist_new_string("NSObject"));
    plist_dict_set_item(arrayClass, "$classes", chain);
    plist_dict_set_item(arrayClass, "$classname", plist_new_string("NSArray"));
    plist_array_append_item(objects, arrayClass);
    const uint32_t firstArray = 2;
    for (uint32_t level = 0; level < depth; ++level) {
        plist_t array = plist_new_dict();
        plist_t elements = plist_new_array();
        // Both elements refer to the following object. At the last level that is firstArray +
        // depth, the number the string gets, so the string must be appended directly after the
        // loop.
        plist_array_append_item(elements, plist_new_uid(firstArray + level + 1));
        plist_array_append_item(elements, plist_new_uid(firstArray + level + 1));
        plist_dict_set_item(array, "NS.objects", elements);
        plist_dict_set_item(array, "$class", plist_new_uid(1));
        plist_array_append_item(objects, array);
    }
    plist_array_append_item(objects, plist_new_string("leaf"));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(firstArray));
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$version", plist_new_uint(100000));
    plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive, "$top", top);
    plist_dict_set_item(archive, "$objects", objects);
    return binaryPropertyList(archive);
}

// Compares most fields with literal values instead of with the original, so that a mistake in
// building the sample cannot hide behind two equal wrong values. archivedData stores its argument
// under the key "root", which is the key to ask for.
TEST(KeyedArchive, RoundTripsCustomObjectsAndEveryValueKind)
{
    const auto original = fullSample();
    KeyedUnarchiver coder(KeyedArchiver::archivedData(*original));
    const auto copy = coder.decodeObjectOfClass<Sample>("root");

    // Asserted, not merely expected, because the lines below dereference the copy; the failure
    // reason says which part was refused.
    ASSERT_TRUE(copy) << coder.failureReason().toStdString();
    EXPECT_FALSE(coder.failed());
    EXPECT_EQ(copy->smallInteger, -7);
    EXPECT_EQ(copy->largeInteger, std::numeric_limits<int64_t>::min() + 1);
    EXPECT_EQ(copy->single, 1.2f);
    EXPECT_EQ(copy->real, -2.5e300);
    EXPECT_TRUE(copy->flag);
    EXPECT_EQ(copy->number, -42);
    EXPECT_EQ(copy->missingNumber, std::nullopt);
    EXPECT_EQ(copy->text, original->text);
    EXPECT_EQ(copy->url.toUrl(), original->url.toUrl());
    EXPECT_EQ(copy->rows.value<IndexRangeSet>(), original->rows.value<IndexRangeSet>());
    EXPECT_EQ(copy->rows.value<IndexRangeSet>().indexes(), (std::set<long>{2, 5, 6, 7, 300}));
    EXPECT_EQ(copy->list.toList(), original->list.toList());
    ASSERT_TRUE(copy->child);
    EXPECT_EQ(copy->child->smallInteger, 99);
    // The child was given only its small integer, so its own child and text show that null objects
    // are read back as empty at a nested level too.
    EXPECT_FALSE(copy->child->child);
    EXPECT_FALSE(copy->child->text.isValid());
}

TEST(KeyedArchive, RoundTripsSingleAndEmptyIndexSets)
{
    // Covers no run, one run of a single index, and two runs (1 to 3, and 9). The set is archived
    // directly as the root, without a custom object around it.
    for (const IndexRangeSet& rows : {IndexRangeSet(), IndexRangeSet({4}), IndexRangeSet({1, 2, 3, 9})}) {
        KeyedUnarchiver coder(KeyedArchiver::archivedData(QVariant::fromValue(rows)));
        EXPECT_EQ(coder.decodeObjectOfClasses("root", {"NSIndexSet"}).value<IndexRangeSet>(), rows);
        EXPECT_FALSE(coder.failed());
    }
}

// Absence is a normal state for a keyed reader, for instance with a field that the writer did not
// know. Reading "present" last shows that the lookups before it left the reader working.
TEST(KeyedArchive, MissingKeysGiveEmptyValuesWithoutFailing)
{
    KeyedArchiver archiver;
    archiver.encodeInt32(1, "present");
    KeyedUnarchiver coder(archiver.encodedData());

    EXPECT_FALSE(coder.containsValueForKey("absent"));
    EXPECT_EQ(coder.decodeInt32("absent"), 0);
    EXPECT_EQ(coder.decodeFloat("absent"), 0.0f);
    EXPECT_FALSE(coder.decodeBool("absent"));
    EXPECT_EQ(coder.decodeNumberObject("absent"), std::nullopt);
    EXPECT_FALSE(coder.decodeObjectOfClass<Sample>("absent"));
    EXPECT_EQ(coder.decodeInt32("present"), 1);
    EXPECT_FALSE(coder.failed());
}

// A round trip alone would also pass if writer and reader shared the same mistake, so Python's
// plistlib looks at the raw layout: object numbers, class records, null references and URL text.
TEST(KeyedArchive, IndependentReaderSeesTheKeyedArchiveForm)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("sample.archive");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(KeyedArchiver::archivedData(*fullSample()));
    // Closing flushes the buffered bytes, which must be on disk before the other process opens the
    // file.
    file.close();

    // The raw literal passes the backslash escapes on unchanged, so Python, not the C++ compiler,
    // turns them into characters. The float is compared with a tolerance because 1.2f widened to a
    // double is not equal to Python's 1.2.
    const char* script = R"(
import plistlib, sys
a = plistlib.load(open(sys.argv[1], 'rb'))
o = a['$objects']
assert a['$archiver'] == 'NSKeyedArchiver' and a['$version'] == 100000, a
assert o[0] == '$null'
root = o[a['$top']['root'].data]
cls = o[root['$class'].data]
assert cls['$classname'] == 'Sample' and cls['$classes'] == ['Sample', 'SampleBase', 'NSObject'], cls
assert root['small'] == -7 and root['flag'] is True and abs(root['single'] - 1.2) < 1e-6
assert o[root['number'].data] == -42 and root['missingNumber'] == plistlib.UID(0)
assert o[root['text'].data] == 'Caf\u00e9 "$null" \u266b'
url = o[root['url'].data]
assert o[url['$class'].data]['$classname'] == 'NSURL' and url['NS.base'] == plistlib.UID(0)
assert o[url['NS.relative'].data] == 'file:///Users/me/My%20Songs/Opening.logicx', o[url['NS.relative'].data]
rows = o[root['rows'].data]
assert o[rows['$class'].data]['$classname'] == 'NSIndexSet' and rows['NSRangeCount'] == 3
lst = o[root['list'].data]
assert o[lst['$class'].data]['$classes'] == ['NSArray', 'NSObject']
assert [o[u.data] for u in lst['NS.objects']][:2] == [3, 'x']
child = o[root['child'].data]
assert child['small'] == 99 and child['$class'] == root['$class'] and child['child'] == plistlib.UID(0)
print('ok')
)";
    QProcess process;
    process.start(python, {"-c", script, path});
    // Also false when the interpreter cannot be started. A failed Python assertion instead ends
    // with a non-zero exit code, and its message appears through the standard error text below.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().trimmed(), "ok");
}

// Has just the two static functions that decoding by type needs. Its initWithCoder cannot fail, so
// when a Sample archive is refused as this type, the refusal comes from the class name.
struct OtherSample {
    static QString archivedClassName() { return QStringLiteral("OtherSample"); }
    static std::unique_ptr<OtherSample> initWithCoder(KeyedUnarchiver&) { return std::make_unique<OtherSample>(); }
};

TEST(KeyedArchive, DecodesOnlyTheClassesAskedFor)
{
    const QByteArray sample = KeyedArchiver::archivedData(*fullSample());
    struct Case {
        const char* name;
        QByteArray archive;
        std::function<void(KeyedUnarchiver&)> decode;
    };
    const Case cases[] = {
        {"custom object as a string", sample, [](KeyedUnarchiver& c) { c.decodeObjectOfClasses("root", {"NSString"}); }},
        {"custom object as another class", sample, [](KeyedUnarchiver& c) { c.decodeObjectOfClass<OtherSample>("root"); }},
        {"string as a number", KeyedArchiver::archivedData(QVariant("text")),
         [](KeyedUnarchiver& c) { c.decodeNumberObject("root"); }},
        {"string as a custom object", KeyedArchiver::archivedData(QVariant("text")),
         [](KeyedUnarchiver& c) { c.decodeObjectOfClass<Sample>("root"); }},
        {"array element of another class", KeyedArchiver::archivedData(QVariantList{QUrl("file:///a")}),
         [](KeyedUnarchiver& c) { c.decodeObjectOfClasses("root", {"NSArray", "NSString"}); }},
    };
    for (const Case& test : cases) {
        KeyedUnarchiver coder(test.archive);
        test.decode(coder);
        // The decoders above discard their result, so the reader's state is the only evidence of
        // the mismatch.
        EXPECT_TRUE(coder.failed()) << test.name;
        // On a fresh reader this request would be fine for the string and array archives, since
        // their classes are all named. It gives nothing here because the earlier failure sticks.
        EXPECT_FALSE(coder.decodeObjectOfClasses("root", {"NSString", "NSNumber", "NSArray", "NSURL"}).isValid())
            << test.name << ": a failed decoding stays failed";
    }
}

TEST(KeyedArchive, ReadsStringsAndKeysWithEmbeddedNul)
{
    KeyedArchiver archiver;
    archiver.encodeObject(QVariant("a@b"), "text");
    archiver.encodeInt32(5, "k@y");
    QByteArray archive = archiver.encodedData();
    // The replacements have the same length as the placeholders. Strings lie in the file with
    // their lengths and at recorded offsets, so a longer or shorter text would damage the archive
    // instead of just putting a NUL into it.
    archive.replace("a@b", QByteArray("a\0b", 3));
    archive.replace("k@y", QByteArray("k\0y", 3));

    // Reading them must not trip libplist's assertions; libplist itself ends such a string at the NUL.
    KeyedUnarchiver coder(archive);
    EXPECT_TRUE(coder.decodeObjectOfClasses("text", {"NSString"}).toString().startsWith("a"));
    // Looks up a key that is absent while the tree contains the key with the NUL; the search must
    // end in the ordinary zero without a failure.
    EXPECT_EQ(coder.decodeInt32("text2"), 0);
    EXPECT_FALSE(coder.failed());
}

TEST(KeyedArchive, DecodesAnObjectSharedByManyArraysOnce)
{
    // Forty levels would be 2^40 elements if every reference were decoded on its own.
    KeyedUnarchiver coder(arraysSharingElements(40));
    QVariant value = coder.decodeObjectOfClasses("root", {"NSArray", "NSString"});
    ASSERT_FALSE(coder.failed()) << coder.failureReason().toStdString();
    for (int level = 0; level < 40; ++level) {
        const QVariantList elements = value.toList();
        ASSERT_EQ(elements.size(), 2) << "level " << level;
        // Lists that share their storage compare equal at once. That keeps this cheap when both
        // elements come from one decoding; separately built subtrees would have to be walked in
        // full.
        EXPECT_EQ(elements[0], elements[1]) << "level " << level;
        value = elements[0];
    }
    EXPECT_EQ(value.toString(), "leaf");
}

TEST(KeyedArchive, DamagedOrHostileArchivesFailCleanly)
{
    const QByteArray valid = KeyedArchiver::archivedData(*fullSample());
    // The archiver puts the root directly after the null marker, so it is object 1. The edits
    // below depend on that position, also where they write a reference to 1.
    auto rootObject = [](plist_t root) { return objectAt(root, 1); };
    // Builds `length` children below a head, so 100 gives 101 nested samples. `tail` only points
    // at the innermost one; each sample owns the next.
    auto chainOf = [](int length) {
        auto head = std::make_unique<Sample>();
        Sample* tail = head.get();
        for (int i = 0; i < length; ++i) {
            tail->child = std::make_unique<Sample>();
            tail = tail->child.get();
        }
        return KeyedArchiver::archivedData(*head);
    };
    struct Case {
        const char* name;
        QByteArray archive;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("this is not a property list at all")},
        {"truncated", valid.left(valid.size() / 2)},
        {"last byte missing", valid.chopped(1)},
        {"oversized", QByteArray(KeyedUnarchiver::kMaximumArchiveSize + 1, 'b')},
        {"deeply nested property list", nestedArrays(200000)},
        {"property list whose arrays share arrays", nestedArrays(60, 2)},
        {"top is an array", edited(valid, [](plist_t root) {
             plist_dict_set_item(root, "$top", plist_new_array());
         })},
        {"archiver missing", edited(valid, [](plist_t root) { plist_dict_remove_item(root, "$archiver"); })},
        {"other archiver", edited(valid, [](plist_t root) {
             plist_dict_set_item(root, "$archiver", plist_new_string("Other"));
         })},
        {"objects not an array", edited(valid, [](plist_t root) {
             plist_dict_set_item(root, "$objects", plist_new_dict());
         })},
        {"root reference outside the objects", edited(valid, [](plist_t root) {
             // A reference of the right kind but with a number far past the end of the object
             // array.
             plist_dict_set_item(plist_dict_get_item(root, "$top"), "root", plist_new_uid(1u << 30));
         })},
        {"root reference not a reference", edited(valid, [](plist_t root) {
             // The number is the right one, yet it is stored as a plain integer instead of a
             // reference, so only the kind of the node is wrong.
             plist_dict_set_item(plist_dict_get_item(root, "$top"), "root", plist_new_uint(1));
         })},
        {"object contains itself", edited(valid, [&](plist_t root) {
             // Object 1 becomes its own child. Following the reference without noticing the cycle
             // would never end.
             plist_dict_set_item(rootObject(root), "child", plist_new_uid(1));
         })},
        {"chain deeper than the nesting limit", chainOf(100)},
        {"class missing", edited(valid, [&](plist_t root) { plist_dict_remove_item(rootObject(root), "$class"); })},
        {"class is a string", edited(valid, [&](plist_t root) {
             // Object 0 is the string "$null", so the reference is valid but leads to no class
             // record.
             plist_dict_set_item(rootObject(root), "$class", plist_new_uid(0));
         })},
        {"other class", edited(valid, [&](plist_t root) {
             // Follows the root's class reference to the shared record and changes the name there.
             // The "$classes" chain still begins with Sample, which must not be enough for a
             // match.
             plist_t classRef = plist_dict_get_item(rootObject(root), "$class");
             uint64_t index = 0;
             plist_get_uid_val(classRef, &index);
             plist_dict_set_item(objectAt(root, index), "$classname", plist_new_string("Intruder"));
         })},
        {"string for an integer", edited(valid, [&](plist_t root) {
             // The text looks like a number, but no conversion from a string is allowed.
             plist_dict_set_item(rootObject(root), "small", plist_new_string("7"));
         })},
        {"integer beyond 32 bits", edited(valid, [&](plist_t root) {
             // 2^40 is a sound property-list integer that decodeInt32 must refuse instead of
             // cutting it down to its low 32 bits, which would be 0.
             plist_dict_set_item(rootObject(root), "small", plist_new_uint(1ull << 40));
         })},
        {"number object inline", edited(valid, [&](plist_t root) {
             // A number object is stored as a reference to an entry in "$objects"; here the value
             // itself stands in the field.
             plist_dict_set_item(rootObject(root), "number", plist_new_uint(5));
         })},
        {"number object is a string", edited(valid, [&](plist_t root) {
             // Reuses the reference of the text field, so "number" points at an existing object of
             // the wrong kind.
             uint64_t text = 0;
             plist_get_uid_val(plist_dict_get_item(rootObject(root), "text"), &text);
             plist_dict_set_item(rootObject(root), "number", plist_new_uid(text));
         })},
        {"index set claims a huge count", edited(valid, [&](plist_t root) {
             uint64_t rows = 0;
             plist_get_uid_val(plist_dict_get_item(rootObject(root), "rows"), &rows);
             // The range data stays as it was, so the count promises 2^62 ranges that the bytes
             // cannot supply. Reserving memory by the count alone would fail.
             plist_dict_set_item(objectAt(root, rows), "NSRangeCount", plist_new_uint(1ull << 62));
         })},
        {"index set ranges out of order", edited(valid, [&](plist_t root) {
             uint64_t rows = 0;
             plist_get_uid_val(plist_dict_get_item(rootObject(root), "rows"), &rows);
             plist_dict_set_item(objectAt(root, rows), "NSRangeData", plist_new_data("\x09\x01\x02\x01\x05\x03", 6));
         })},
        {"array elements not references", edited(valid, [&](plist_t root) {
             uint64_t list = 0;
             plist_get_uid_val(plist_dict_get_item(rootObject(root), "list"), &list);
             plist_t elements = plist_new_array();
             // The original first element is also 3, but as a reference to a number object; inline
             // it must be refused.
             plist_array_append_item(elements, plist_new_uint(3));
             plist_dict_set_item(objectAt(root, list), "NS.objects", elements);
         })},
    };
    for (const Case& test : cases) {
        KeyedUnarchiver coder(test.archive);
        // Each case has to meet three conditions: no object, a failed state, and a reason that can
        // be shown.
        EXPECT_FALSE(coder.decodeObjectOfClass<Sample>("root")) << test.name;
        EXPECT_TRUE(coder.failed()) << test.name;
        EXPECT_FALSE(coder.failureReason().isEmpty()) << test.name;
    }
}

TEST(KeyedArchive, AcceptsAValidArchiveAfterEditing)
{
    // The editing helper itself keeps a sound archive sound, so the failures above come from the edits.
    KeyedUnarchiver coder(edited(KeyedArchiver::archivedData(*fullSample()), [](plist_t) {}));
    EXPECT_TRUE(coder.decodeObjectOfClass<Sample>("root"));
    EXPECT_FALSE(coder.failed());
}


TEST(KeyedArchive, SurvivesEveryTruncationAndByteDamage)
{
    const QByteArray valid = KeyedArchiver::archivedData(*fullSample());
    // Stops one byte short of the full length, so each prefix is incomplete and must fail,
    // starting with the empty one.
    for (qsizetype length = 0; length < valid.size(); ++length) {
        KeyedUnarchiver coder(valid.left(length));
        EXPECT_FALSE(coder.decodeObjectOfClass<Sample>("root")) << "truncated to " << length;
        EXPECT_TRUE(coder.failed()) << "truncated to " << length;
    }
    // A damaged byte may still leave a readable archive (a changed number, a renamed key); whatever is
    // decoded then is a whole object that archives and reads back again.
    for (qsizetype position = 0; position < valid.size(); ++position) {
        // The first two values may equal the byte already there and change nothing, but flipping
        // the top bit changes it in each case, for example 0x41 to 0xc1.
        for (char damage : {'\x00', '\xff', static_cast<char>(valid[position] ^ 0x80)}) {
            QByteArray archive = valid;
            archive[position] = damage;
            KeyedUnarchiver coder(archive);
            const auto sample = coder.decodeObjectOfClass<Sample>("root");
            // Either outcome is accepted, since some damage makes the archive unreadable. What
            // counts is that reading returns at all and that a decoded sample, whatever its
            // values, can be archived again.
            if (!sample)
                continue;
            KeyedUnarchiver again(KeyedArchiver::archivedData(*sample));
            EXPECT_TRUE(again.decodeObjectOfClass<Sample>("root")) << "byte " << position;
        }
    }
}

} // namespace

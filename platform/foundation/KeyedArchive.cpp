/*
 * Writes values as a binary property list in the keyed-archive layout and reads them back. The
 * writer keeps a flat table of objects: nested objects are named by their index in that table,
 * while primitive numbers stand inline in the dictionary of their owner. On both sides a stack of
 * open objects decides which dictionary a key belongs to, so opening and closing must stay paired.
 * The reader checks the outer structure first, then resolves references on demand against the
 * classes the caller permits. Its first failure sticks and later reads give empty values, so
 * callers can check once at the end.
 */
#include "platform/foundation/KeyedArchive.h"

#include "platform/foundation/KeyedArchivePropertyListCheck.h"

#include <plist/plist.h>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kArchiveVersion = 100000;
constexpr const char* kArchiverName = "NSKeyedArchiver";
constexpr const char* kNullMarker = "$null";
// Objects nested deeper than this (custom objects, arrays, URLs with bases) make the decoding fail.
constexpr size_t kMaximumNesting = 64;

// Keys beginning with "$" are reserved for the archive itself; such user keys get one more "$".
QByteArray archiveKey(const QString& key)
{
    QByteArray utf8 = key.toUtf8();
    // "$class" becomes "$$class", so a user key cannot overwrite the archive's own class entry.
    // Writer and reader both go through here and must keep the same rule.
    if (utf8.startsWith('$'))
        utf8.prepend('$');
    return utf8;
}

// Bool is absent because appendValue() has already stored it as a boolean node before it asks
// here.
bool isIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// libplist only has unsigned integers: negative numbers travel as their 64-bit two's complement.
plist_t newInteger(int64_t value)
{
    return plist_new_uint(static_cast<uint64_t>(value));
}

int64_t integerValue(plist_t node)
{
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // Undoes newInteger(): -1 is stored as 18446744073709551615 and the cast turns it back into
    // -1.
    return static_cast<int64_t>(value);
}

double realValue(plist_t node)
{
    double value = 0;
    plist_get_real_val(node, &value);
    return value;
}

bool boolValue(plist_t node)
{
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

// Reads a string node with its length, so that embedded NULs neither cut it short nor abort.
QString stringValue(plist_t node)
{
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (!text)
        return {};
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

bool stringEquals(plist_t node, const char* expected)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return false;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text && length == std::strlen(expected) && std::memcmp(text, expected, length) == 0;
}

bool fitsInInt64(double value)
{
    // The upper bound is exclusive because the largest int64_t has no exact double and would round
    // up to 2^63, which no longer fits. The lower bound, -2^63, is exact. Casting a double outside
    // this range is undefined, so callers test before they cast.
    return std::isfinite(value) && value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

// Writes seven bits per byte, lowest first, with the high bit set while more bytes follow. 300
// gives AC 02: the low seven bits are 2C, marked as continued, and the remaining 2 ends it.
void appendVarint(QByteArray& bytes, quint64 value)
{
    // The test comes last so that zero still produces one byte.
    do {
        char byte = static_cast<char>(value & 0x7f);
        value >>= 7;
        if (value)
            byte = static_cast<char>(byte | 0x80);
        bytes.append(byte);
    } while (value);
}

// Reads what appendVarint() wrote and moves the caller's cursor past it, so consecutive calls walk
// through packed numbers. Fails when the data ends in the middle of a number.
bool readVarint(const uchar*& cursor, const uchar* end, quint64& value)
{
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (cursor == end)
            return false;
        const uchar byte = *cursor++;
        value |= static_cast<quint64>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    // Ten bytes, shifts 0 to 63, were all marked as continued, which is more than a 64-bit number
    // needs.
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

IndexRangeSet::IndexRangeSet(const std::set<long>& indexes)
{
    for (long index : indexes) {
        // Positions are unsigned here: a negative index would turn into a huge one if it were
        // cast, so it is dropped.
        if (index >= 0)
            addIndex(static_cast<quint64>(index));
    }
}

// Keeps ranges_ ascending, without overlaps and without touching neighbours, which contains(),
// indexes() and the archive format build on. Adding [5, 7) to a set holding [2, 5) leaves the
// single range [2, 7).
void IndexRangeSet::addRange(quint64 location, quint64 length)
{
    if (length == 0)
        return;
    quint64 end = location + length;
    // The sum wrapped around, so the range is cut off at the largest position.
    if (end < location)
        end = std::numeric_limits<quint64>::max();
    // Merge every range that overlaps or touches [location, end).
    QList<Range> merged;
    merged.reserve(ranges_.size() + 1);
    bool placed = false;
    for (const Range& range : ranges_) {
        const quint64 rangeEnd = range.location + range.length;
        // The comparison is strict: a range ending exactly at location touches the new one and has
        // to be merged, not copied.
        if (rangeEnd < location) {
            merged.append(range);
        } else if (range.location > end) {
            // The first range beyond the new one marks its place. Since the list is ascending,
            // nothing after this point can widen the new range any more.
            if (!placed) {
                merged.append({location, end - location});
                placed = true;
            }
            merged.append(range);
        } else {
            // The range is absorbed: it is not copied, but stretches the new one, which may then
            // reach further ranges in the list.
            location = std::min(location, range.location);
            end = std::max(end, rangeEnd);
        }
    }
    // No range lay beyond the new one, or the list was empty, so it goes last.
    if (!placed)
        merged.append({location, end - location});
    ranges_ = merged;
}

bool IndexRangeSet::contains(quint64 index) const
{
    return std::any_of(ranges_.begin(), ranges_.end(), [index](const Range& range) {
        // Subtracting avoids location + length, which could overflow. For location 10 and length
        // 5, index 14 gives 4 and is inside, 15 gives 5 and is not. The first test keeps the
        // subtraction from wrapping.
        return index >= range.location && index - range.location < range.length;
    });
}

quint64 IndexRangeSet::count() const
{
    // A sum that would wrap stays at the largest quint64 instead.
    quint64 total = 0;
    for (const Range& range : ranges_)
        total = (total + range.length < total) ? std::numeric_limits<quint64>::max() : total + range.length;
    return total;
}

std::set<long> IndexRangeSet::indexes() const
{
    std::set<long> result;
    // Ranges are ascending, so each index belongs at the end of the result and the end() hint
    // spares the tree search. The work grows with the number of indexes, not of ranges.
    for (const Range& range : ranges_) {
        for (quint64 offset = 0; offset < range.length; ++offset)
            result.insert(result.end(), static_cast<long>(range.location + offset));
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------------

struct KeyedArchiver::Private {
    // The flat object table; an element's position is the number that references carry, so
    // elements must not be removed or reordered.
    plist_t objects = plist_new_array();
    plist_t top = plist_new_dict();
    // Objects being filled, innermost last. The pointers are borrowed: the nodes belong to
    // `objects`.
    std::vector<plist_t> openObjects;
    QHash<QString, uint64_t> classReferences;
    // Once set, `objects` and `top` no longer belong to this struct, and nothing may be added to
    // them.
    bool finished = false;
    QByteArray data;

    // The null marker has to be element 0, because reference 0 stands for "no object" throughout
    // the writer.
    Private() { plist_array_append_item(objects, plist_new_string(kNullMarker)); }
    ~Private()
    {
        if (!finished) {
            plist_free(objects);
            plist_free(top);
        }
    }

    // With no object open, keys go to the archive's top level.
    plist_t currentObject() const { return openObjects.empty() ? top : openObjects.back(); }

    void set(const QString& key, plist_t node)
    {
        // The dictionary would have taken ownership of the node; since it is not inserted, it must
        // be freed here.
        if (finished) {
            plist_free(node);
            return;
        }
        plist_dict_set_item(currentObject(), archiveKey(key).constData(), node);
    }

    uint64_t append(plist_t node)
    {
        // The size before appending is the index the node is about to get.
        const uint64_t reference = plist_array_get_size(objects);
        plist_array_append_item(objects, node);
        return reference;
    }

    // Gives the table index of a class description and writes each distinct chain once, so a
    // thousand objects of one class share a single entry. The chain runs from the object's own
    // class to its base classes; its first name becomes "$classname".
    uint64_t classReference(const QStringList& chain)
    {
        // The whole chain is the identity: the same class name with different bases gets an entry
        // of its own.
        const QString identity = chain.join(QLatin1Char('\n'));
        const auto found = classReferences.constFind(identity);
        if (found != classReferences.cend())
            return *found;
        plist_t classes = plist_new_array();
        for (const QString& name : chain)
            plist_array_append_item(classes, plist_new_string(name.toUtf8().constData()));
        plist_t description = plist_new_dict();
        plist_dict_set_item(description, "$classes", classes);
        plist_dict_set_item(description, "$classname", plist_new_string(chain.value(0).toUtf8().constData()));
        const uint64_t reference = append(description);
        classReferences.insert(identity, reference);
        return reference;
    }

    // A dictionary object of class `chain`, filled by `fill` while it is the current object.
    template <class Fill>
    uint64_t appendObject(const QStringList& chain, Fill fill)
    {
        plist_t object = plist_new_dict();
        // The object enters the table before it is filled, so its reference comes before those of
        // its contents. A URL as the first value gets 1, its text 2 and its class description 3.
        const uint64_t reference = append(object);
        openObjects.push_back(object);
        fill();
        // Closed before the caller stores the reference, so that the reference lands in the
        // enclosing object and not in this one.
        openObjects.pop_back();
        // Written directly and not through set(), which would escape the "$".
        plist_dict_set_item(object, "$class", plist_new_uid(classReference(chain)));
        return reference;
    }

    uint64_t appendValue(const QVariant& value);
    uint64_t appendIndexSet(const IndexRangeSet& set);
};

// Adds a value to the object table and returns its reference. Null and types without a branch
// below give 0, the null reference. Containers call back into this method for their elements.
uint64_t KeyedArchiver::Private::appendValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    const int type = value.metaType().id();
    if (type == QMetaType::Bool)
        return append(plist_new_bool(value.toBool()));
    // Must come before the general integer branch, which would pass the value through a signed
    // type.
    if (type == QMetaType::ULongLong || type == QMetaType::ULong)
        return append(plist_new_uint(value.toULongLong()));
    if (isIntegerType(type))
        return append(newInteger(value.toLongLong()));
    if (type == QMetaType::Double || type == QMetaType::Float)
        return append(plist_new_real(value.toDouble()));
    if (type == QMetaType::QString)
        return append(plist_new_string(value.toString().toUtf8().constData()));
    if (type == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return append(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
    }
    if (type == QMetaType::QUrl) {
        const QString text = value.toUrl().toString(QUrl::FullyEncoded);
        // The full address goes into the relative part and the base stays null, so the reader
        // needs no second URL to rebuild it.
        return appendObject({QStringLiteral("NSURL"), QStringLiteral("NSObject")}, [&] {
            set(QStringLiteral("NS.base"), plist_new_uid(0));
            set(QStringLiteral("NS.relative"), plist_new_uid(append(plist_new_string(text.toUtf8().constData()))));
        });
    }
    // A custom type has no constant id like the built-in ones, so the meta types themselves are
    // compared.
    if (value.metaType() == QMetaType::fromType<IndexRangeSet>())
        return appendIndexSet(value.value<IndexRangeSet>());
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        // A string list becomes a list of variants here, so both list types share the code below.
        const QVariantList elements = value.toList();
        return appendObject({QStringLiteral("NSArray"), QStringLiteral("NSObject")}, [&] {
            plist_t references = plist_new_array();
            set(QStringLiteral("NS.objects"), references);
            for (const QVariant& element : elements)
                plist_array_append_item(references, plist_new_uid(appendValue(element)));
        });
    }
    return 0;
}

// The range count selects the layout: none stores the count alone, one stores location and length
// as plain numbers, and several are packed as varint pairs. [2, 5) and [300, 301) become 02 03 AC
// 02 01.
uint64_t KeyedArchiver::Private::appendIndexSet(const IndexRangeSet& set)
{
    const QList<IndexRangeSet::Range>& ranges = set.ranges();
    return appendObject({QStringLiteral("NSIndexSet"), QStringLiteral("NSObject")}, [&] {
        // The parameter `set` hides the method of that name, hence the explicit this.
        this->set(QStringLiteral("NSRangeCount"), newInteger(ranges.size()));
        if (ranges.size() == 1) {
            this->set(QStringLiteral("NSLocation"), plist_new_uint(ranges.first().location));
            this->set(QStringLiteral("NSLength"), plist_new_uint(ranges.first().length));
        } else if (ranges.size() > 1) {
            QByteArray packed;
            for (const IndexRangeSet::Range& range : ranges) {
                appendVarint(packed, range.location);
                appendVarint(packed, range.length);
            }
            this->set(QStringLiteral("NSRangeData"),
                      plist_new_data(packed.constData(), static_cast<uint64_t>(packed.size())));
        }
    });
}

KeyedArchiver::KeyedArchiver()
    : d_(std::make_unique<Private>())
{
}

KeyedArchiver::~KeyedArchiver() = default;

void KeyedArchiver::encodeObject(const KeyedCoding* object, const QString& key)
{
    if (d_->finished)
        return;
    uint64_t reference = 0;
    // The object's encodeWithCoder() calls back into this archiver while its dictionary is the
    // current one, so its keys land there.
    if (object)
        reference = d_->appendObject(object->archivedClassChain(), [&] { object->encodeWithCoder(*this); });
    d_->set(key, plist_new_uid(reference));
}

void KeyedArchiver::encodeObject(const QVariant& value, const QString& key)
{
    if (d_->finished)
        return;
    // appendValue() stores the value in the table; the current dictionary gets just the reference.
    d_->set(key, plist_new_uid(d_->appendValue(value)));
}

void KeyedArchiver::encodeNumberObject(std::optional<long long> value, const QString& key)
{
    // An empty optional becomes an invalid QVariant and is written as a null reference, so the key
    // is still present.
    encodeObject(value ? QVariant(static_cast<qlonglong>(*value)) : QVariant(), key);
}

void KeyedArchiver::encodeBool(bool value, const QString& key)
{
    // Primitive encoders store the number inline, unlike encodeNumberObject(), which stores a
    // reference. The two forms are not interchangeable: decodeInt64() fails on a reference and
    // decodeNumberObject() on an inline number.
    d_->set(key, plist_new_bool(value));
}

void KeyedArchiver::encodeInt32(int32_t value, const QString& key)
{
    d_->set(key, newInteger(value));
}

void KeyedArchiver::encodeInt64(int64_t value, const QString& key)
{
    d_->set(key, newInteger(value));
}

void KeyedArchiver::encodeFloat(float value, const QString& key)
{
    // libplist writes a real that a float holds exactly in 4 bytes.
    d_->set(key, plist_new_real(static_cast<double>(value)));
}

void KeyedArchiver::encodeDouble(double value, const QString& key)
{
    d_->set(key, plist_new_real(value));
}

// Closes the archive and returns its bytes. Later calls return the same bytes, and encoding after
// this point has no effect.
QByteArray KeyedArchiver::encodedData()
{
    if (d_->finished)
        return d_->data;
    // From here the archive dictionary takes over `top` and `objects`. The flag keeps the
    // destructor from freeing them a second time after plist_free(archive).
    d_->finished = true;
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$version", plist_new_uint(kArchiveVersion));
    plist_dict_set_item(archive, "$archiver", plist_new_string(kArchiverName));
    plist_dict_set_item(archive, "$top", d_->top);
    plist_dict_set_item(archive, "$objects", d_->objects);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(archive, &bytes, &length);
    // If libplist delivers nothing, the result stays an empty byte array.
    if (bytes) {
        d_->data = QByteArray(bytes, static_cast<qsizetype>(length));
        plist_to_bin_free(bytes);
    }
    plist_free(archive);
    return d_->data;
}

QByteArray KeyedArchiver::archivedData(const KeyedCoding& object)
{
    KeyedArchiver archiver;
    // "root" is the top-level key, so the reader has to ask for the same one.
    archiver.encodeObject(&object, QStringLiteral("root"));
    return archiver.encodedData();
}

QByteArray KeyedArchiver::archivedData(const QVariant& value)
{
    KeyedArchiver archiver;
    archiver.encodeObject(value, QStringLiteral("root"));
    return archiver.encodedData();
}

// ---------------------------------------------------------------------------------------------------------

struct KeyedUnarchiver::Private {
    // Owns the whole tree; `objects`, `top` and the open objects are pointers into it and are
    // never freed on their own.
    plist_t archive = nullptr;
    plist_t objects = nullptr;
    plist_t top = nullptr;
    std::vector<plist_t> openObjects;
    // References being decoded, outermost first: a reference met again is a cycle.
    std::vector<uint64_t> decoding;
    // Value objects already decoded, by object and the classes allowed for it. Arrays may share their
    // elements; decoding a shared object anew for every reference would double the work with every
    // level of such sharing, so each is decoded once and the (implicitly shared) result handed out again.
    std::map<std::pair<uint64_t, QStringList>, QVariant> decodedValues;
    bool failed = false;
    QString reason;

    ~Private() { plist_free(archive); }

    void fail(const QString& why)
    {
        // The first reason is kept, since later failures are often just consequences of it.
        // Callers may therefore report a vaguer failure on top without hiding the cause.
        if (!failed)
            reason = why;
        failed = true;
    }

    plist_t currentObject() const { return openObjects.empty() ? top : openObjects.back(); }

    plist_t item(plist_t dict, const QString& key) const
    {
        // After a failure every key looks missing, which makes the decoders fall back to their
        // empty values.
        if (failed || !dict)
            return nullptr;
        return plist_dict_get_item(dict, archiveKey(key).constData());
    }

    void open(const QByteArray& data);

    // The object a UID node refers to, or nullptr for "$null" (also when decoding has failed).
    plist_t resolve(plist_t reference, uint64_t* index = nullptr);
    bool enter(uint64_t index);
    void leave() { decoding.pop_back(); }
    QString className(plist_t object);

    QVariant value(plist_t reference, const QStringList& classes);
    QVariant objectValue(plist_t object, uint64_t index, const QStringList& classes);
    QVariant dictionaryValue(plist_t object, const QStringList& classes);
    QVariant arrayValue(plist_t object, const QStringList& classes);
    QVariant urlValue(plist_t object, const QStringList& classes);
    QVariant indexSetValue(plist_t object);
    QVariant wrappedValue(plist_t object, const char* key, plist_type type);

    // An inline number for the primitive decoders: nullptr when missing, failure when of another kind.
    plist_t number(plist_t dict, const QString& key);
    int64_t integer(plist_t dict, const QString& key);
};

// Checks from the outside in: size, binary structure, then the entries of the archive dictionary.
// `objects` and `top` have the node types the other methods expect only if this ends without
// failure.
void KeyedUnarchiver::Private::open(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > kMaximumArchiveSize) {
        fail(QStringLiteral("archive is empty or too large"));
        return;
    }
    // Runs before plist_from_bin(), so data that is refused here is never parsed into nodes.
    if (!plist_is_binary(data.constData(), static_cast<uint32_t>(data.size()))
        || !isSafeBinaryPropertyList(data, kMaximumNesting)) {
        fail(QStringLiteral("not a sound binary property list"));
        return;
    }
    plist_from_bin(data.constData(), static_cast<uint32_t>(data.size()), &archive);
    if (!archive || plist_get_node_type(archive) != PLIST_DICT) {
        fail(QStringLiteral("not a property-list dictionary"));
        return;
    }
    plist_t version = plist_dict_get_item(archive, "$version");
    objects = plist_dict_get_item(archive, "$objects");
    top = plist_dict_get_item(archive, "$top");
    const bool wellFormed = stringEquals(plist_dict_get_item(archive, "$archiver"), kArchiverName) && version
        && plist_get_node_type(version) == PLIST_UINT && static_cast<uint64_t>(integerValue(version)) == kArchiveVersion
        && objects && plist_get_node_type(objects) == PLIST_ARRAY && top && plist_get_node_type(top) == PLIST_DICT;
    if (!wellFormed)
        fail(QStringLiteral("not a keyed archive"));
}

plist_t KeyedUnarchiver::Private::resolve(plist_t reference, uint64_t* index)
{
    // A null result means either the null marker or a failure; where the difference matters,
    // callers look at `failed`.
    if (failed)
        return nullptr;
    if (plist_get_node_type(reference) != PLIST_UID) {
        fail(QStringLiteral("object value is not a reference"));
        return nullptr;
    }
    uint64_t position = 0;
    plist_get_uid_val(reference, &position);
    // The index comes from the archive, so it is checked before the lookup.
    if (position >= plist_array_get_size(objects)) {
        fail(QStringLiteral("reference outside the archive's objects"));
        return nullptr;
    }
    plist_t object = plist_array_get_item(objects, static_cast<uint32_t>(position));
    if (stringEquals(object, kNullMarker))
        return nullptr;
    // For a null reference or a failure the caller's index is left unchanged.
    if (index)
        *index = position;
    return object;
}

// Puts an object on the path being decoded. Success must be matched by leave(); after a failure
// nothing was pushed, so leave() must not follow.
bool KeyedUnarchiver::Private::enter(uint64_t index)
{
    if (decoding.size() >= kMaximumNesting) {
        fail(QStringLiteral("objects nested too deeply"));
        return false;
    }
    // The path holds just the enclosing objects, so two siblings may share an object, while an
    // array 5 that lists itself meets 5 on the path and fails.
    if (std::find(decoding.begin(), decoding.end(), index) != decoding.end()) {
        fail(QStringLiteral("object contains itself"));
        return false;
    }
    decoding.push_back(index);
    return true;
}

QString KeyedUnarchiver::Private::className(plist_t object)
{
    // "$class" is looked up as is: archiveKey() would escape it.
    plist_t reference = failed ? nullptr : plist_dict_get_item(object, "$class");
    if (!reference) {
        fail(QStringLiteral("object without a class"));
        return {};
    }
    // A null reference yields no description and is reported as a damaged class below.
    plist_t description = resolve(reference);
    plist_t name = description && plist_get_node_type(description) == PLIST_DICT
        ? plist_dict_get_item(description, "$classname")
        : nullptr;
    if (!name || plist_get_node_type(name) != PLIST_STRING) {
        fail(QStringLiteral("object with a damaged class"));
        return {};
    }
    return stringValue(name);
}

// Decodes the object behind a reference, or returns an invalid QVariant for null and for a
// failure.
QVariant KeyedUnarchiver::Private::value(plist_t reference, const QStringList& classes)
{
    uint64_t index = 0;
    plist_t object = resolve(reference, &index);
    if (!object)
        return {};
    // The permitted classes are part of the key: a result decoded under a wide list must not be
    // handed to a caller with a narrower one.
    auto key = std::make_pair(index, classes);
    if (const auto found = decodedValues.find(key); found != decodedValues.end())
        return found->second;
    QVariant result = objectValue(object, index, classes);
    // A result cut short by a failure is not remembered.
    if (failed)
        return {};
    decodedValues.emplace(std::move(key), result);
    return result;
}

QVariant KeyedUnarchiver::Private::objectValue(plist_t object, uint64_t index, const QStringList& classes)
{
    // Records a failure unless the caller permits the class. All three number kinds count as
    // NSNumber, but the QVariant keeps its own type, which decodeNumberObject() relies on.
    auto require = [&](const char* name) {
        if (!classes.contains(QLatin1String(name)))
            fail(QStringLiteral("class %1 not allowed here").arg(QLatin1String(name)));
        return !failed;
    };
    switch (plist_get_node_type(object)) {
    case PLIST_UINT:
        return require("NSNumber") ? QVariant(static_cast<qlonglong>(integerValue(object))) : QVariant();
    case PLIST_REAL:
        return require("NSNumber") ? QVariant(realValue(object)) : QVariant();
    case PLIST_BOOLEAN:
        return require("NSNumber") ? QVariant(boolValue(object)) : QVariant();
    case PLIST_STRING:
        return require("NSString") ? QVariant(stringValue(object)) : QVariant();
    case PLIST_DATA: {
        if (!require("NSData"))
            return {};
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(object, &length);
        return QByteArray(bytes, static_cast<qsizetype>(length));
    }
    case PLIST_DICT: {
        // Dictionaries are the kind that can refer to further objects, so they alone go through
        // the depth and cycle check.
        if (!enter(index))
            return {};
        QVariant result = dictionaryValue(object, classes);
        leave();
        return failed ? QVariant() : result;
    }
    default:
        fail(QStringLiteral("object of an unknown kind"));
        return {};
    }
}

QVariant KeyedUnarchiver::Private::dictionaryValue(plist_t object, const QStringList& classes)
{
    const QString name = className(object);
    if (failed)
        return {};
    // Maps a class name to the name callers permit: "NSMutableArray" is accepted where the list
    // has "NSArray". The list must hold family names, as the archived name itself is not looked up
    // in it.
    struct Kind {
        const char* name;
        const char* family;
    };
    static const Kind kinds[] = {
        {"NSArray", "NSArray"},       {"NSMutableArray", "NSArray"},       {"NSURL", "NSURL"},
        {"NSIndexSet", "NSIndexSet"}, {"NSMutableIndexSet", "NSIndexSet"}, {"NSString", "NSString"},
        {"NSMutableString", "NSString"}, {"NSData", "NSData"},             {"NSMutableData", "NSData"},
    };
    const Kind* kind = std::find_if(std::begin(kinds), std::end(kinds),
                                    [&](const Kind& candidate) { return name == QLatin1String(candidate.name); });
    // Classes outside the table are refused even if the caller lists them; such objects are read
    // with beginObject().
    if (kind == std::end(kinds) || !classes.contains(QLatin1String(kind->family))) {
        fail(QStringLiteral("class %1 not allowed here").arg(name));
        return {};
    }
    const QLatin1String family(kind->family);
    if (family == QLatin1String("NSArray"))
        return arrayValue(object, classes);
    if (family == QLatin1String("NSURL"))
        return urlValue(object, classes);
    if (family == QLatin1String("NSIndexSet"))
        return indexSetValue(object);
    if (family == QLatin1String("NSString"))
        return wrappedValue(object, "NS.string", PLIST_STRING);
    // NSData is the one family left at this point.
    return wrappedValue(object, "NS.data", PLIST_DATA);
}

QVariant KeyedUnarchiver::Private::arrayValue(plist_t object, const QStringList& classes)
{
    plist_t references = plist_dict_get_item(object, "NS.objects");
    if (!references || plist_get_node_type(references) != PLIST_ARRAY) {
        fail(QStringLiteral("array without elements"));
        return {};
    }
    QVariantList elements;
    const uint32_t count = plist_array_get_size(references);
    // The same class list applies to the elements, so an array of strings needs both NSArray and
    // NSString. A null element becomes an invalid QVariant and keeps its position.
    for (uint32_t i = 0; i < count && !failed; ++i)
        elements.append(value(plist_array_get_item(references, i), classes));
    return failed ? QVariant() : QVariant(elements);
}

QVariant KeyedUnarchiver::Private::urlValue(plist_t object, const QStringList& classes)
{
    plist_t base = plist_dict_get_item(object, "NS.base");
    plist_t relative = plist_dict_get_item(object, "NS.relative");
    if (!base || !relative) {
        fail(QStringLiteral("damaged URL"));
        return {};
    }
    // The base is a URL object of its own or null; the depth and cycle checks cover a chain of
    // bases.
    const QVariant baseUrl = value(base, classes);
    // The text must be a string whatever the caller permits. A null text gives an invalid QVariant
    // and is refused below.
    const QVariant text = value(relative, {QStringLiteral("NSString")});
    if (failed || text.metaType().id() != QMetaType::QString
        || (baseUrl.isValid() && baseUrl.metaType().id() != QMetaType::QUrl)) {
        fail(QStringLiteral("damaged URL"));
        return {};
    }
    const QUrl url(text.toString());
    // An absolute base with the path /a/b and the text c give the path /a/c; without a base the
    // text stands alone.
    return baseUrl.isValid() ? baseUrl.toUrl().resolved(url) : url;
}

// Reads the three layouts of appendIndexSet(). A missing count reads as 0 and gives an empty set.
QVariant KeyedUnarchiver::Private::indexSetValue(plist_t object)
{
    const int64_t rangeCount = integer(object, QStringLiteral("NSRangeCount"));
    IndexRangeSet set;
    if (failed || rangeCount < 0) {
        fail(QStringLiteral("damaged index set"));
        return {};
    }
    if (rangeCount == 1) {
        const int64_t location = integer(object, QStringLiteral("NSLocation"));
        const int64_t length = integer(object, QStringLiteral("NSLength"));
        // Comparing with INT64_MAX - location keeps the check itself from overflowing. A length of
        // 0 passes and leaves the set empty.
        if (failed || location < 0 || length < 0 || length > INT64_MAX - location) {
            fail(QStringLiteral("damaged index set"));
            return {};
        }
        set.addRange(static_cast<quint64>(location), static_cast<quint64>(length));
    } else if (rangeCount > 1) {
        plist_t packed = plist_dict_get_item(object, "NSRangeData");
        uint64_t size = 0;
        const char* bytes = packed && plist_get_node_type(packed) == PLIST_DATA ? plist_get_data_ptr(packed, &size)
                                                                                 : nullptr;
        // Every range takes at least two bytes, so a count beyond that is a lie.
        if (!bytes || static_cast<uint64_t>(rangeCount) > size / 2) {
            fail(QStringLiteral("damaged index set"));
            return {};
        }
        const uchar* cursor = reinterpret_cast<const uchar*>(bytes);
        const uchar* end = cursor + size;
        quint64 previousEnd = 0;
        // The two upper limits are tested in this order so that the subtraction cannot wrap. After
        // [2, 5) a range starting at 5 is refused, because a set would have merged the two; the
        // first range is exempt and may start at 0.
        for (int64_t i = 0; i < rangeCount; ++i) {
            quint64 location = 0;
            quint64 length = 0;
            // Ranges come ascending and apart; anything else is not an index set's own writing.
            if (!readVarint(cursor, end, location) || !readVarint(cursor, end, length) || length == 0
                || location > static_cast<quint64>(INT64_MAX) || length > static_cast<quint64>(INT64_MAX) - location
                || (i > 0 && location <= previousEnd)) {
                fail(QStringLiteral("damaged index set"));
                return {};
            }
            set.addRange(location, length);
            previousEnd = location + length;
        }
    }
    return QVariant::fromValue(set);
}

// Handles strings and data stored as an object with a class, whose content sits inline under one
// key, in contrast to the bare nodes objectValue() reads.
QVariant KeyedUnarchiver::Private::wrappedValue(plist_t object, const char* key, plist_type type)
{
    plist_t inner = plist_dict_get_item(object, key);
    if (!inner || plist_get_node_type(inner) != type) {
        fail(QStringLiteral("damaged %1").arg(QLatin1String(key)));
        return {};
    }
    if (type == PLIST_STRING)
        return stringValue(inner);
    uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(inner, &length);
    return QByteArray(bytes, static_cast<qsizetype>(length));
}

plist_t KeyedUnarchiver::Private::number(plist_t dict, const QString& key)
{
    // A missing key is not a failure: the decoders turn the null into 0 or false.
    plist_t node = item(dict, key);
    if (!node)
        return nullptr;
    const plist_type type = plist_get_node_type(node);
    if (type != PLIST_UINT && type != PLIST_REAL && type != PLIST_BOOLEAN) {
        fail(QStringLiteral("value of %1 is not a number").arg(key));
        return nullptr;
    }
    return node;
}

int64_t KeyedUnarchiver::Private::integer(plist_t dict, const QString& key)
{
    plist_t node = number(dict, key);
    if (!node)
        return 0;
    switch (plist_get_node_type(node)) {
    case PLIST_UINT:
        return integerValue(node);
    case PLIST_BOOLEAN:
        return boolValue(node) ? 1 : 0;
    default: {
        // Just reals get here, as number() admits three kinds. The fraction is cut toward zero:
        // 2.9 gives 2 and -2.9 gives -2.
        const double real = realValue(node);
        if (!fitsInInt64(real)) {
            fail(QStringLiteral("value of %1 out of range").arg(key));
            return 0;
        }
        return static_cast<int64_t>(real);
    }
    }
}

// ---------------------------------------------------------------------------------------------------------

KeyedUnarchiver::KeyedUnarchiver(const QByteArray& data)
    : d_(std::make_unique<Private>())
{
    // A constructor has no result, so bad data shows in failed(); the object can still be used and
    // gives empty values.
    d_->open(data);
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

bool KeyedUnarchiver::failed() const
{
    return d_->failed;
}

// Lets decoding code reject values that are well-formed but make no sense to it. An earlier
// failure keeps its reason.
void KeyedUnarchiver::failWithError(const QString& reason)
{
    d_->fail(reason);
}

QString KeyedUnarchiver::failureReason() const
{
    return d_->reason;
}

bool KeyedUnarchiver::containsValueForKey(const QString& key) const
{
    // True also for a key that holds a null reference, and false for every key after a failure.
    return d_->item(d_->currentObject(), key) != nullptr;
}

// Makes the object under `key` the current one, so following decodes read its keys. False covers a
// missing key, a null reference and a failure; failed() tells the last apart. Call endObject()
// after true and not after false.
bool KeyedUnarchiver::beginObject(const QString& key, const QString& className)
{
    plist_t reference = d_->item(d_->currentObject(), key);
    if (!reference)
        return false;
    uint64_t index = 0;
    plist_t object = d_->resolve(reference, &index);
    if (!object)
        return false;
    if (plist_get_node_type(object) != PLIST_DICT) {
        d_->fail(QStringLiteral("value of %1 is not a %2").arg(key, className));
        return false;
    }
    const QString name = d_->className(object);
    if (d_->failed)
        return false;
    // The name must match exactly; the list of base classes in the archive is not consulted.
    if (name != className) {
        d_->fail(QStringLiteral("value of %1 is a %2, not a %3").arg(key, name, className));
        return false;
    }
    // Pushed on the path before the object is opened, so a refused object leaves both stacks as
    // they were.
    if (!d_->enter(index))
        return false;
    d_->openObjects.push_back(object);
    return true;
}

void KeyedUnarchiver::endObject()
{
    // Both stacks shrink together, undoing one successful beginObject(). Without one there is
    // nothing to pop, which is undefined for a vector.
    d_->openObjects.pop_back();
    d_->leave();
}

// Missing key, null reference and failure all come back as an invalid QVariant.
QVariant KeyedUnarchiver::decodeObjectOfClasses(const QString& key, const QStringList& classes)
{
    plist_t reference = d_->item(d_->currentObject(), key);
    if (!reference)
        return {};
    return d_->value(reference, classes);
}

std::optional<long long> KeyedUnarchiver::decodeNumberObject(const QString& key)
{
    const QVariant number = decodeObjectOfClasses(key, {QStringLiteral("NSNumber")});
    if (!number.isValid())
        return std::nullopt;
    // A real is range-checked and then cut toward zero. Integers and booleans need no check and
    // convert below, true giving 1.
    if (number.metaType().id() == QMetaType::Double) {
        if (!fitsInInt64(number.toDouble())) {
            d_->fail(QStringLiteral("value of %1 out of range").arg(key));
            return std::nullopt;
        }
        return static_cast<long long>(number.toDouble());
    }
    return number.toLongLong();
}

bool KeyedUnarchiver::decodeBool(const QString& key)
{
    plist_t node = d_->number(d_->currentObject(), key);
    if (!node)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN:
        return boolValue(node);
    case PLIST_UINT:
        // Whatever is not zero counts as true, for reals as well: 0.5 gives true.
        return integerValue(node) != 0;
    default:
        return realValue(node) != 0.0;
    }
}

int32_t KeyedUnarchiver::decodeInt32(const QString& key)
{
    const int64_t value = decodeInt64(key);
    // A number such as 3000000000 is a failure and is not wrapped. When decodeInt64() itself
    // failed, its 0 passes here and the first reason stays.
    if (value < INT32_MIN || value > INT32_MAX) {
        d_->fail(QStringLiteral("value of %1 out of range").arg(key));
        return 0;
    }
    return static_cast<int32_t>(value);
}

int64_t KeyedUnarchiver::decodeInt64(const QString& key)
{
    return d_->integer(d_->currentObject(), key);
}

float KeyedUnarchiver::decodeFloat(const QString& key)
{
    return static_cast<float>(decodeDouble(key));
}

double KeyedUnarchiver::decodeDouble(const QString& key)
{
    plist_t node = d_->number(d_->currentObject(), key);
    if (!node)
        return 0.0;
    switch (plist_get_node_type(node)) {
    case PLIST_REAL:
        return realValue(node);
    case PLIST_UINT:
        // Goes through the signed value, so an archived -1 reads as -1.0 and not as a huge
        // positive number.
        return static_cast<double>(integerValue(node));
    default:
        return boolValue(node) ? 1.0 : 0.0;
    }
}

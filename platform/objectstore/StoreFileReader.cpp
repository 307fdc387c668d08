/*
 * Parses the bytes of a store file in one forward pass, then settles the links that its two sides
 * may give differently. read() drives it all: readDocument() walks the elements below the root and
 * hands them to readLastKey() or readObject(), which fill the caller's StoreContents and pass keys
 * and records to a StoreFileCheck. The parsing methods share one cursor, text_, which only moves
 * forward, and one message, problem_, where the first fault stays. Text travels as views into the
 * file's bytes, or into a buffer when it needed decoding. So the bytes and the model must outlive
 * the reader, and a reader serves for one read().
 */
#include "StoreFileReader.h"

#include "PersistentStoreCoordinator.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>
#include <QVarLengthArray>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace {

const QByteArrayView kRoot = "velmaraStore";
const QByteArrayView kVersion = "1";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes that may stand in a name; a name with a namespace prefix is read whole and matches none of ours.
bool isNameByte(char c)
{
    // Bytes of 0x80 and above make up the non-ASCII characters of UTF-8, so a name that has them
    // is read whole without decoding. The cast matters where char is signed: 0xC3 would otherwise
    // compare as -61.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// Applied to character references, as the number there may be anything. The gaps leave out the
// surrogates (0xD800 to 0xDFFF), 0xFFFE and 0xFFFF.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Expects a character that isXmlCharacter() has accepted. Going through QString covers characters
// beyond 0xFFFF: U+1F600 becomes a surrogate pair there and then four bytes of UTF-8.
void appendUtf8(QByteArray* out, char32_t c)
{
    const QString character = QString::fromUcs4(&c, 1);
    out->append(character.toUtf8());
}

QByteArrayView trimmed(QByteArrayView raw)
{
    while (!raw.isEmpty() && isSpace(raw.front()))
        raw = raw.sliced(1);
    while (!raw.isEmpty() && isSpace(raw.back()))
        raw.chop(1);
    return raw;
}

// The whole text must be the number: "12a", "+5", an empty text and a number beyond 64 bits all
// give nothing. White space is refused too, so callers trim first; a minus sign is taken, and
// key() does its own range check.
std::optional<qint64> integer(QByteArrayView raw)
{
    qint64 number = 0;
    const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), number);
    if (raw.isEmpty() || error != std::errc() || end != raw.data() + raw.size())
        return std::nullopt;
    return number;
}

// Whether the raw text can be taken as it stands (no references, line ends to normalise or
// characters to check).
bool isPlain(QByteArrayView raw, StoreFileReader::TextKind kind)
{
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        // A ']' counts as not plain because it may begin "]]>", which only appendCharacters()
        // looks for. A carriage return falls under the control bytes, and in an attribute value so
        // do tab and line feed, which have to become spaces there.
        if (c == '&' || c == ']' || (byte < 0x20 && (kind == StoreFileReader::TextKind::AttributeValue || (c != '\t' && c != '\n'))))
            return false;
    }
    return true;
}

// The records of one entity by key: a table indexed by key where the keys are dense (as they are when
// counted up from 1 with few deletions), else a list sorted by key. Every key looked up is known to be
// there.
class RecordsByKey {
public:
    // Only the pointer is kept, so the vector that owns the records must not grow or be reordered
    // while this is in use. Add every record first, then call index() once, then look up.
    void add(StoredRecord* record) { sorted_.emplace_back(record->key, record); }
    void index()
    {
        const qint64 largest = sorted_.empty() ? 0 : std::max_element(sorted_.begin(), sorted_.end())->first;
        // Bounds the table by the number of records, since a single key may be as large as 2^62.
        // With 1,000 records the limit is 3,024: a largest key of 3,000 gets a table of 3,001
        // pointers, one of 5,000 a sorted list. Without records the table is one null slot, which
        // forEach() skips.
        if (largest <= qint64(sorted_.size()) * 2 + 1024) {
            table_.assign(size_t(largest) + 1, nullptr);
            for (const auto& [key, record] : sorted_)
                table_[size_t(key)] = record;
            sorted_.clear();
        } else {
            std::sort(sorted_.begin(), sorted_.end());
        }
    }
    StoredRecord* find(qint64 key) const
    {
        if (!table_.empty())
            return table_[size_t(key)];
        // Pairs compare by key first, and the null pointer puts the sought pair no later than the
        // real one of that key, so the search lands on that entry. For a key that is not there it
        // would give another record or run off the end.
        return std::lower_bound(sorted_.begin(), sorted_.end(), std::pair<qint64, StoredRecord*>(key, nullptr))->second;
    }
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (StoredRecord* record : table_)
            if (record)
                visit(record);
        for (const auto& [key, record] : sorted_)
            visit(record);
    }

private:
    std::vector<StoredRecord*> table_;
    std::vector<std::pair<qint64, StoredRecord*>> sorted_;
};

// The two sides of a one-to-many relationship may disagree in a file (a setlist lists a song that
// names another setlist or none, two songs list one message). The to-many side holds the order that
// the application shows, so it decides: every record it lists names that owner back, a record that
// two owners list stays with the first of them in the file, and a to-one value that no list backs is
// dropped. The keys have been checked: each names a record of its entity.
void makeOneToManyRelationshipsAgree(StoreContents& contents, const ObjectModel& model)
{
    const QList<EntityDescription>& entities = model.entities();
    std::vector<RecordsByKey> byKey(entities.size());
    std::vector<int> entityOf(contents.records.size());
    for (size_t i = 0; i < contents.records.size(); ++i) {
        StoredRecord& record = contents.records[i];
        // The search always finds an entity, because readObject() refuses a record whose entity
        // the model does not know; the position is used as an index without a further test.
        entityOf[i] = int(std::find_if(entities.begin(), entities.end(),
                              [&](const EntityDescription& entity) { return entity.name == record.entityName; })
            - entities.begin());
        byKey[entityOf[i]].add(&record);
    }
    for (RecordsByKey& records : byKey)
        records.index();
    for (int e = 0; e < entities.size(); ++e)
        for (int r = 0; r < entities[e].relationships.size(); ++r) {
            const RelationshipDescription& relationship = entities[e].relationships[r];
            const EntityDescription* destination = model.entity(relationship.destinationEntity);
            const int inverse = destination->relationshipIndex(relationship.inverseName);
            // Each one-to-many pair is handled once, from its to-many side. Pairs with two to-many
            // sides or two to-one sides are passed over, as StoreFileCheck has already made sure
            // that those agree.
            if (!relationship.toMany || destination->relationships[inverse].toMany)
                continue;
            // Subtracting the pointers gives the entity's position, which relies on model.entity()
            // pointing into the same list that model.entities() returns.
            const RecordsByKey& members = byKey[destination - entities.data()];
            // Every to-one value has to be cleared before the first list is walked: below, an
            // empty value means that no owner has claimed the record yet, and what stays empty is
            // a value that no list backs.
            members.forEach([inverse](StoredRecord* member) { member->relationships[inverse].clear(); });
            for (size_t i = 0; i < contents.records.size(); ++i) {
                if (entityOf[i] != e)
                    continue;
                StoredRecord& owner = contents.records[i];
                QList<qint64>& listed = owner.relationships[r];
                // The list changes only when it names a record that an earlier owner holds.
                qsizetype kept = 0;
                // Compacts the list in place, keeping its order. If owner 1 lists 5 and 6 and
                // owner 2 lists 6 and 7, then 5 and 6 name owner 1; for owner 2, 6 is already
                // taken, so 7 moves to the front and the list shrinks to one key.
                for (qsizetype k = 0; k < listed.size(); ++k) {
                    QList<qint64>& back = members.find(listed[k])->relationships[inverse];
                    if (!back.isEmpty())
                        continue;
                    back.append(owner.key);
                    if (kept != k)
                        listed[kept] = listed[k];
                    ++kept;
                }
                if (kept != listed.size())
                    listed.resize(kept);
            }
        }
}

} // namespace

// Nothing means that the attribute is absent, which differs from an attribute with an empty value.
// The view lives no longer than the tag and the file's bytes.
std::optional<QByteArrayView> StoreFileReader::Tag::value(QByteArrayView attribute) const
{
    for (int i = 0; i < count; ++i)
        if (attributes[i].first == attribute)
            return attributes[i].second;
    return std::nullopt;
}

StoreFileReader::StoreFileReader(const ObjectModel& model, QByteArrayView bytes)
    : model_(model)
    , begin_(bytes.data())
    , text_(begin_)
    , end_(begin_ + bytes.size())
    , check_(model)
{
    // The model's names are turned into UTF-8 once, so that names in the file can be compared byte
    // for byte without decoding. Their positions match those in the model, which readObject() uses
    // to index both. The entity pointers stay valid only while the model is unchanged.
    for (const EntityDescription& entity : model.entities()) {
        EntityNames names {&entity, entity.name.toUtf8(), {}, {}};
        for (const AttributeDescription& attribute : entity.attributes)
            names.attributes.append(attribute.name.toUtf8());
        for (const RelationshipDescription& relationship : entity.relationships)
            names.relationships.append(relationship.name.toUtf8());
        entities_.append(names);
    }
}

// Records are added to contents as they are read, so after false it may hold part of the file and
// must be thrown away.
bool StoreFileReader::read(StoreContents* contents)
{
    // finish() has to succeed before the relationships are made to agree, since the lookups there
    // take it for granted that every key names a record. The message comes from the reader if it
    // has one, else from the check, else it is the byte position reached.
    if (!readDocument(contents) || !check_.finish()) {
        if (problem_.isEmpty())
            problem_ = check_.problem();
        if (problem_.isEmpty())
            problem_ = QStringLiteral("The file is damaged near byte %1.").arg(text_ - begin_);
        return false;
    }
    makeOneToManyRelationshipsAgree(*contents, model_);
    // A last key may be absent or lower than a key in use. Raising it to the largest record key
    // keeps a key counted on from it unused: with a last key of 7 and a record 9, it becomes 9.
    for (const StoredRecord& record : contents->records)
        contents->lastKeys[record.entityName] = std::max(contents->lastKeys.value(record.entityName), record.key);
    return true;
}

// Keeps the first message, which lies closest to the cause; callers further up may fail again with
// a more general one without hiding it. It returns false so that it can end a method in one
// statement.
bool StoreFileReader::fail(const QString& problem)
{
    if (problem_.isEmpty())
        problem_ = problem;
    return false;
}

bool StoreFileReader::at(QByteArrayView literal) const
{
    // The length is tested first, so that the comparison never reads past the end of the file.
    return end_ - text_ >= literal.size() && std::memcmp(text_, literal.data(), literal.size()) == 0;
}

bool StoreFileReader::take(QByteArrayView literal)
{
    if (!at(literal))
        return false;
    text_ += literal.size();
    return true;
}

void StoreFileReader::skipWhitespace()
{
    while (text_ < end_ && isSpace(*text_))
        ++text_;
}

// The result is empty when no name starts here, and the cursor then stays put; callers test for
// that where a name is required.
QByteArrayView StoreFileReader::name()
{
    const char* start = text_;
    while (text_ < end_ && isNameByte(*text_))
        ++text_;
    return QByteArrayView(start, text_ - start);
}

// Leaves the cursor after the closing text, or where it was when there is none. characterData()
// counts back from that position to find the end of a section.
bool StoreFileReader::skipPast(QByteArrayView end)
{
    const qsizetype found = QByteArrayView(text_, end_ - text_).indexOf(end);
    if (found < 0)
        return false;
    text_ += found + end.size();
    return true;
}

// One comment or processing instruction; false when none starts here or it is not closed.
bool StoreFileReader::skipCommentOrInstruction()
{
    if (take("<!--"))
        return skipPast("-->") || fail(QStringLiteral("A comment is not closed."));
    if (!take("<?"))
        return false;
    // name() reads the whole target, so "xml-stylesheet" passes as an ordinary instruction and
    // only the bare name, in any case, is refused.
    if (name().compare("xml", Qt::CaseInsensitive) == 0)
        return fail(QStringLiteral("The XML declaration stands after the start of the file."));
    return skipPast("?>") || fail(QStringLiteral("A processing instruction is not closed."));
}

// White space, comments and processing instructions, up to the next element or the end.
bool StoreFileReader::skipMarkupBetweenElements()
{
    // Returning true promises only that no white space, comment or instruction is next: the caller
    // must still tell a start tag, an end tag, stray text and the end of the file apart. A
    // character data section also begins with "<!" and is refused here, even an empty one.
    for (;;) {
        skipWhitespace();
        if (at("<!--") || at("<?")) {
            if (!skipCommentOrInstruction())
                return false;
        } else if (at("<!")) {
            return fail(QStringLiteral("The file holds a document type or another declaration, which a store never has."));
        } else {
            return true;
        }
    }
}

// Starts after "<?xml" and ends after "?>". The version must be given; the encoding may be
// missing, and then the file is read as UTF-8.
bool StoreFileReader::readDeclaration()
{
    bool versioned = false;
    for (;;) {
        skipWhitespace();
        if (take("?>"))
            break;
        const QByteArrayView pseudoAttribute = name();
        QByteArray decoded;
        skipWhitespace();
        if (pseudoAttribute.isEmpty() || !take("="))
            return fail(QStringLiteral("The XML declaration is damaged."));
        skipWhitespace();
        const std::optional<QByteArrayView> value = attributeValue(&decoded);
        if (!value)
            return false;
        if (pseudoAttribute == "version") {
            if (*value != "1.0")
                return fail(QStringLiteral("The file is not XML 1.0."));
            versioned = true;
        } else if (pseudoAttribute == "encoding") {
            asciiOnly_ = value->compare("us-ascii", Qt::CaseInsensitive) == 0 || value->compare("ascii", Qt::CaseInsensitive) == 0;
            if (!asciiOnly_ && value->compare("utf-8", Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("The file is not in UTF-8."));
        } else if (pseudoAttribute != "standalone" || (*value != "yes" && *value != "no")) {
            return fail(QStringLiteral("The XML declaration is damaged."));
        }
    }
    // ASCII is a part of UTF-8, so the rest of the reader needs no second path once this holds.
    // The scan covers the file from its first byte, so a byte order mark also contradicts an ASCII
    // declaration.
    if (asciiOnly_ && std::any_of(begin_, end_, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return fail(QStringLiteral("The file declares ASCII but holds other characters."));
    return versioned || fail(QStringLiteral("The XML declaration names no version."));
}

// Returns a view of the file when the value is plain, else of *decoded, which must then live,
// unchanged, as long as the view does. Either kind of quote may appear inside the other: only the
// one that opened the value closes it.
std::optional<QByteArrayView> StoreFileReader::attributeValue(QByteArray* decoded)
{
    if (text_ == end_ || (*text_ != '"' && *text_ != '\''))
        return fail(QStringLiteral("An attribute value is not quoted.")), std::nullopt;
    const char quote = *text_++;
    const void* close = std::memchr(text_, quote, end_ - text_);
    if (!close)
        return fail(QStringLiteral("An attribute value is not closed.")), std::nullopt;
    const QByteArrayView raw(text_, static_cast<const char*>(close) - text_);
    text_ = static_cast<const char*>(close) + 1;
    if (raw.contains('<'))
        return fail(QStringLiteral("An attribute value holds a '<'.")), std::nullopt;
    if (isPlain(raw, TextKind::AttributeValue))
        return raw;
    decoded->clear();
    if (!appendCharacters(raw, TextKind::AttributeValue, decoded))
        return std::nullopt;
    return QByteArrayView(*decoded);
}

// Reads from the "<" to the closing ">" or "/>". For an empty element no end tag follows, so
// callers look at tag->empty before they read content.
bool StoreFileReader::readStartTag(Tag* tag)
{
    if (!take("<"))
        return fail(QStringLiteral("An element is missing."));
    tag->name = name();
    tag->count = 0;
    if (tag->name.isEmpty())
        return fail(QStringLiteral("An element has no name."));
    for (;;) {
        skipWhitespace();
        if (take("/>")) {
            tag->empty = true;
            return true;
        }
        if (take(">")) {
            tag->empty = false;
            return true;
        }
        const QByteArrayView attribute = name();
        skipWhitespace();
        if (attribute.isEmpty() || !take("="))
            return fail(QStringLiteral("The element %1 is damaged.").arg(QString::fromUtf8(tag->name)));
        skipWhitespace();
        if (tag->value(attribute))
            return fail(QStringLiteral("An attribute of %1 is given twice.").arg(QString::fromUtf8(tag->name)));
        if (tag->count == int(std::size(tag->attributes)))
            return fail(QStringLiteral("The element %1 has too many attributes.").arg(QString::fromUtf8(tag->name)));
        // Each attribute has a buffer of its own: with a shared one, decoding the second value
        // would overwrite the first, which the tag still refers to.
        const std::optional<QByteArrayView> value = attributeValue(&tag->decoded[tag->count]);
        if (!value)
            return false;
        tag->attributes[tag->count++] = {attribute, *value};
    }
}

bool StoreFileReader::readEndTag(QByteArrayView expected)
{
    if (take("</") && name() == expected) {
        skipWhitespace();
        if (take(">"))
            return true;
    }
    return fail(QStringLiteral("The element %1 is not closed.").arg(QString::fromUtf8(expected)));
}

bool StoreFileReader::onlyKnownAttributes(const Tag& tag, std::initializer_list<QByteArrayView> known)
{
    for (int i = 0; i < tag.count; ++i)
        if (std::find(known.begin(), known.end(), tag.attributes[i].first) == known.end())
            return fail(QStringLiteral("Unknown attribute %1 of %2.")
                    .arg(QString::fromUtf8(tag.attributes[i].first), QString::fromUtf8(tag.name)));
    return true;
}

// Takes the text between '&' and ';'. The result goes straight to the output and skips the white
// space rules of appendCharacters(), so "&#10;" stays a line feed in an attribute value, where a
// line feed typed as such becomes a space.
bool StoreFileReader::appendReference(QByteArrayView reference, QByteArray* out)
{
    static const std::pair<QByteArrayView, char> entities[] {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, character] : entities)
        if (reference == entity) {
            out->append(character);
            return true;
        }
    if (!reference.startsWith('#'))
        return fail(QStringLiteral("Unknown entity &%1;.").arg(QString::fromUtf8(reference)));
    // "#x41" is read as hexadecimal 41, which is 65, the letter A; "#65" gives the same. A capital
    // X is not a prefix here, so it fails as a bad decimal digit.
    const bool hex = reference.startsWith("#x");
    const QByteArrayView digits = reference.sliced(hex ? 2 : 1);
    unsigned long code = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    // The upper limit is tested before the number is narrowed to 32 bits; otherwise, where long
    // has 64 bits, 0x100000041 would pass as 0x41.
    if (digits.isEmpty() || error != std::errc() || end != digits.data() + digits.size() || code > 0x10FFFF
        || !isXmlCharacter(char32_t(code)))
        return fail(QStringLiteral("The reference &%1; names no character that XML can hold.").arg(QString::fromUtf8(reference)));
    appendUtf8(out, char32_t(code));
    return true;
}

bool StoreFileReader::appendCharacters(QByteArrayView raw, TextKind kind, QByteArray* out)
{
    for (qsizetype i = 0; i < raw.size();) {
        const char c = raw[i];
        if (c == '&' && kind != TextKind::Section) {
            // The search stays within raw, so a reference cannot run on into the next tag or past
            // the closing quote.
            const qsizetype semicolon = raw.indexOf(';', i);
            if (semicolon < 0)
                return fail(QStringLiteral("A reference is not closed."));
            if (!appendReference(raw.sliced(i + 1, semicolon - i - 1), out))
                return false;
            i = semicolon + 1;
            continue;
        }
        if (c == '\r') { // a line end of another system: one line feed (XML's rule)
            out->append(kind == TextKind::AttributeValue ? ' ' : '\n');
            // "a\r\nb" becomes "a\nb", or "a b" in an attribute value: the pair counts as one line
            // end, while a lone carriage return is one by itself.
            i += i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
            return fail(QStringLiteral("The file holds a control character that XML cannot hold."));
        if (c == ']' && kind == TextKind::Content && raw.sliced(i).startsWith("]]>"))
            return fail(QStringLiteral("Text holds ']]>'."));
        out->append(kind == TextKind::AttributeValue && (c == '\t' || c == '\n') ? ' ' : c);
        ++i;
    }
    return true;
}

// The text of an element up to its end tag, which stays unread: as it stands in the file when it
// is plain, else decoded into content_.
std::optional<QByteArrayView> StoreFileReader::characterData()
{
    // The common case: a plain text directly before an end tag is returned without being copied.
    // Anything else leaves the cursor where it was, and the loop below starts again from there.
    const void* open = std::memchr(text_, '<', end_ - text_);
    if (open) {
        const QByteArrayView plain(text_, static_cast<const char*>(open) - text_);
        // The length test makes sure that there is a byte after the '<' to look at. A plain text
        // before a comment or a section does not qualify, as more text may follow it.
        if (end_ - plain.end() > 1 && plain.end()[1] == '/' && isPlain(plain, TextKind::Content)) {
            text_ = plain.end();
            return plain;
        }
    }
    // The buffer is used again for every property, so a returned view of it must be consumed
    // before the next call. Pieces are joined across comments: "ab<!-- x -->cd" gives "abcd".
    content_.clear();
    for (;;) {
        open = std::memchr(text_, '<', end_ - text_);
        if (!open)
            return fail(QStringLiteral("The file ends inside an element.")), std::nullopt;
        if (!appendCharacters(QByteArrayView(text_, static_cast<const char*>(open)), TextKind::Content, &content_))
            return std::nullopt;
        text_ = static_cast<const char*>(open);
        if (at("</"))
            return QByteArrayView(content_);
        if (take("<![CDATA[")) {
            const char* start = text_;
            if (!skipPast("]]>"))
                return fail(QStringLiteral("A character data section is not closed.")), std::nullopt;
            // skipPast() has moved beyond "]]>", so the section ends three bytes before the
            // cursor.
            if (!appendCharacters(QByteArrayView(start, text_ - 3), TextKind::Section, &content_))
                return std::nullopt;
        } else if (!at("<!--") && !at("<?")) {
            return fail(QStringLiteral("An element stands where only text belongs.")), std::nullopt;
        } else if (!skipCommentOrInstruction()) {
            return std::nullopt;
        }
    }
}

const StoreFileReader::EntityNames* StoreFileReader::entityNamed(QByteArrayView name) const
{
    for (const EntityNames& names : entities_)
        if (names.name == name)
            return &names;
    return nullptr;
}

// Used for record keys, last keys and related keys alike, so 0, negative numbers and anything
// above 2^62 are refused in all of them. Space around the number is allowed.
std::optional<qint64> StoreFileReader::key(QByteArrayView raw)
{
    const std::optional<qint64> number = integer(trimmed(raw));
    if (!number || *number < 1 || *number > LargestStoreKey) {
        fail(QStringLiteral("Bad key %1.").arg(QString::fromUtf8(raw)));
        return std::nullopt;
    }
    return number;
}

std::optional<QString> StoreFileReader::text(QByteArrayView utf8)
{
    // Has to come before decoding, because the decoder would put replacement characters in place
    // of bad bytes and the damage would go unnoticed.
    if (!utf8.isValidUtf8())
        return std::nullopt;
    // The decoder keeps a byte order mark at the start of a text: it belongs to the text.
    return QString(utf8_.decode(utf8));
}

bool StoreFileReader::readDocument(StoreContents* contents)
{
    take("\xEF\xBB\xBF");
    // Only "<?xml" followed by white space is the declaration; "<?xml-stylesheet" is left to be
    // skipped as an instruction. The declaration can stand only here, after an optional byte order
    // mark.
    if (at("<?xml") && end_ - text_ > 5 && isSpace(text_[5])) {
        text_ += 5;
        if (!readDeclaration())
            return false;
    }
    if (!skipMarkupBetweenElements())
        return false;
    Tag root;
    if (at("</") || !readStartTag(&root) || root.name != kRoot)
        return fail(QStringLiteral("The file is not an object store."));
    if (!onlyKnownAttributes(root, {"version", "model", "identifier"}))
        return false;
    // An absent attribute compares unequal as well, so both must be there and match exactly.
    if (root.value("version") != kVersion || root.value("model") != model_.name().toUtf8())
        return fail(QStringLiteral("The store was written for another model or version."));
    contents->identifier = QString::fromUtf8(root.value("identifier").value_or(QByteArrayView())).toLower();
    // QUuid is null for text that is not a UUID and for the all-zero one; a missing identifier
    // ends up here as empty text. Lower case above makes two spellings of one identifier equal.
    if (QUuid(contents->identifier).isNull())
        return fail(QStringLiteral("The store has no identifier."));
    // A root written as an empty element is a store without records. Last keys and records may
    // come in any order and mixed, since nothing here depends on which was read first.
    while (!root.empty) {
        if (!skipMarkupBetweenElements())
            return false;
        if (at("</")) {
            if (!readEndTag(kRoot))
                return false;
            break;
        }
        if (!at("<"))
            return fail(text_ == end_ ? QStringLiteral("The file ends inside the store.")
                                      : QStringLiteral("Text stands where only elements belong."));
        Tag tag;
        if (!readStartTag(&tag))
            return false;
        if (tag.name == "lastKey") {
            if (!readLastKey(tag, contents))
                return false;
        } else if (tag.name == "o") {
            if (!readObject(tag, contents))
                return false;
        } else {
            return fail(QStringLiteral("Unknown element %1.").arg(QString::fromUtf8(tag.name)));
        }
    }
    if (!skipMarkupBetweenElements())
        return false;
    return text_ == end_ || fail(QStringLiteral("Content after the end of the store."));
}

bool StoreFileReader::readLastKey(const Tag& tag, StoreContents* contents)
{
    if (!onlyKnownAttributes(tag, {"entity", "value"}))
        return false;
    const EntityNames* names = entityNamed(tag.value("entity").value_or(QByteArrayView()));
    if (!names)
        return fail(QStringLiteral("Unknown entity in the last keys."));
    const std::optional<qint64> last = key(tag.value("value").value_or(QByteArrayView()));
    // When key() has failed, its message is already in place and fail() keeps it; the check's own
    // message counts only when the check refused the key.
    if (!last || !check_.addLastKey(names->entity->name, *last))
        return fail(check_.problem());
    if (!tag.empty && !(skipMarkupBetweenElements() && readEndTag("lastKey")))
        return false;
    // A new entry starts at 0, below every valid key, so the first value is taken; a later one can
    // only raise it.
    qint64& known = contents->lastKeys[names->entity->name];
    known = std::max(known, *last);
    return true;
}

// Expects the start tag to be read already and reads up to and including the end tag. The record
// reaches contents only when it is complete and the check has accepted it.
bool StoreFileReader::readObject(const Tag& tag, StoreContents* contents)
{
    if (!onlyKnownAttributes(tag, {"e", "k"}))
        return false;
    const QByteArrayView entityName = tag.value("e").value_or(QByteArrayView());
    const EntityNames* names = entityNamed(entityName);
    if (!names)
        return fail(QStringLiteral("Unknown entity %1.").arg(QString::fromUtf8(entityName)));
    const EntityDescription& entity = *names->entity;
    const std::optional<qint64> recordKey = key(tag.value("k").value_or(QByteArrayView()));
    if (!recordKey)
        return false;
    StoredRecord record;
    record.entityName = entity.name;
    record.key = *recordKey;
    // Every attribute and relationship gets its slot before any is read, so properties can arrive
    // in any order. One that the file leaves out stays a null value or an empty list.
    record.attributes.resize(entity.attributes.size());
    record.relationships.resize(entity.relationships.size());
    // Which attributes, then which relationships, the record has given.
    QVarLengthArray<bool, 16> given(entity.attributes.size() + entity.relationships.size(), false);
    while (!tag.empty) {
        if (!skipMarkupBetweenElements())
            return false;
        if (at("</")) {
            if (!readEndTag("o"))
                return false;
            break;
        }
        if (!at("<"))
            return fail(QStringLiteral("Text stands where only elements belong."));
        Tag property;
        if (!readStartTag(&property))
            return false;
        const bool isAttribute = property.name == "a";
        if (!isAttribute && property.name != "r")
            return fail(QStringLiteral("Unknown element %1.").arg(QString::fromUtf8(property.name)));
        if (!onlyKnownAttributes(property, isAttribute ? std::initializer_list<QByteArrayView> {"n", "b64"}
                                                       : std::initializer_list<QByteArrayView> {"n"}))
            return false;
        const QByteArrayView propertyName = property.value("n").value_or(QByteArrayView());
        const qsizetype index = (isAttribute ? names->attributes : names->relationships).indexOf(propertyName);
        if (index < 0)
            return fail(QStringLiteral("Unknown property %1.").arg(QString::fromUtf8(propertyName)));
        // Relationships follow the attributes in this array: in an entity with three attributes,
        // relationship 1 has position 4.
        bool& seen = given[isAttribute ? index : entity.attributes.size() + index];
        if (seen)
            return fail(QStringLiteral("%1.%2 is given twice.").arg(entity.name, QString::fromUtf8(propertyName)));
        seen = true;
        // An empty element counts as empty text. That is a valid string and a valid list of no
        // keys, but a fault for a number, a boolean or a date.
        std::optional<QByteArrayView> content = QByteArrayView();
        if (!property.empty && (!(content = characterData()) || !readEndTag(property.name)))
            return false;
        if (isAttribute ? !readAttribute(property, entity.attributes[index], *content, record.attributes[index])
                        : !readRelationship(*content, record.relationships[index]))
            return fail(QStringLiteral("Bad value of %1.%2.").arg(entity.name, QString::fromUtf8(propertyName)));
    }
    // The check must see the record before it is moved into contents, which leaves it without its
    // values.
    if (!check_.addRecord(record))
        return fail(check_.problem());
    contents->records.push_back(std::move(record));
    return true;
}

// False means that the text does not fit the attribute's type; readObject() then names the
// property in the message. Space around a value is ignored except in a plain string, where it is
// part of the text.
bool StoreFileReader::readAttribute(const Tag& tag, const AttributeDescription& attribute, QByteArrayView raw, QVariant& value)
{
    const std::optional<QByteArrayView> base64 = tag.value("b64");
    if (base64 && *base64 != "1")
        return false;
    switch (attribute.type) {
    case AttributeType::Integer:
        if (const std::optional<qint64> number = integer(trimmed(raw))) {
            value = QVariant(qlonglong(*number));
            return true;
        }
        return false;
    case AttributeType::Double: {
        bool converted = false;
        // QByteArray converts by the C locale, so the decimal sign is a point whatever the user's
        // settings are.
        const double number = trimmed(raw).toByteArray().toDouble(&converted);
        value = QVariant(number);
        return converted;
    }
    case AttributeType::Boolean:
        raw = trimmed(raw);
        value = QVariant(raw == "1");
        return raw == "1" || raw == "0";
    case AttributeType::String: {
        if (!base64) {
            const std::optional<QString> decoded = text(raw);
            value = decoded ? QVariant(*decoded) : QVariant();
            return bool(decoded);
        }
        // Base64 lets a string hold what XML text cannot, such as U+0001. Outer white space must
        // go first, because decoding stops at any byte outside the alphabet. The decoded bytes
        // must again be valid UTF-8.
        const auto bytes = QByteArray::fromBase64Encoding(trimmed(raw).toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
        const std::optional<QString> decoded = bytes ? text(*bytes) : std::nullopt;
        value = decoded ? QVariant(*decoded) : QVariant();
        return bool(decoded);
    }
    case AttributeType::Date: {
        const QDateTime date = QDateTime::fromString(QString::fromLatin1(trimmed(raw)), Qt::ISODateWithMs);
        value = QVariant(date);
        return date.isValid();
    }
    }
    return false;
}

// Keeps the keys in the order of the file, which for a to-many relationship is the order shown: "
// 3 17\n4 " gives 3, 17, 4. Repeats, and too many keys for a to-one relationship, are left to
// StoreFileCheck.
bool StoreFileReader::readRelationship(QByteArrayView raw, QList<qint64>& keys)
{
    for (;;) {
        raw = trimmed(raw);
        if (raw.isEmpty())
            return true;
        qsizetype end = 0;
        // After trimming, the first byte is no white space, so each round takes at least one byte
        // and the loop must end.
        while (end < raw.size() && !isSpace(raw[end]))
            ++end;
        const std::optional<qint64> number = key(raw.first(end));
        if (!number)
            return false;
        keys.append(*number);
        raw = raw.sliced(end);
    }
}

#include "PersistentStoreCoordinator.h"

#include "StoreFileCheck.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QUuid>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kRoot = QStringLiteral("velmaraStore");
const QString kVersion = QStringLiteral("1");

// XML 1.0 cannot carry most control characters, and readers turn a carriage return into a line feed:
// such texts are stored as base64 of their UTF-8 bytes.
bool needsEncoding(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n') || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            return true;
    }
    return false;
}

// Text with the five markup characters escaped.
void appendEscaped(std::string& out, QByteArrayView utf8)
{
    qsizetype plain = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char* entity = nullptr;
        switch (utf8[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        case '\'': entity = "&apos;"; break;
        default: continue;
        }
        out.append(utf8.data() + plain, i - plain).append(entity);
        plain = i + 1;
    }
    out.append(utf8.data() + plain, utf8.size() - plain);
}

void appendEscaped(std::string& out, const QString& text)
{
    appendEscaped(out, QByteArrayView(text.toUtf8()));
}

void appendNumber(std::string& out, qint64 number)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr - digits);
}

void appendValue(std::string& out, AttributeType type, const QVariant& value)
{
    switch (type) {
    case AttributeType::Integer:
        out += '>';
        appendNumber(out, value.toLongLong());
        return;
    case AttributeType::Double:
        out += '>';
        out += QByteArray::number(value.toDouble(), 'g', 17).toStdString();
        return;
    case AttributeType::Boolean:
        out += value.toBool() ? ">1" : ">0";
        return;
    case AttributeType::String: {
        const QString text = value.toString();
        if (needsEncoding(text)) {
            out += " b64=\"1\">";
            out += text.toUtf8().toBase64().toStdString();
        } else {
            out += '>';
            appendEscaped(out, text);
        }
        return;
    }
    case AttributeType::Date:
        out += '>';
        out += value.toDateTime().toUTC().toString(Qt::ISODateWithMs).toStdString();
        return;
    }
}

void appendRecord(std::string& out, const StoredRecord& record, const EntityDescription& entity)
{
    out += " <o e=\"";
    appendEscaped(out, record.entityName);
    out += "\" k=\"";
    appendNumber(out, record.key);
    out += "\">\n";
    for (int a = 0; a < entity.attributes.size(); ++a) {
        const QVariant& value = record.attributes[a];
        if (!value.isValid() || value.isNull())
            continue;
        out += "  <a n=\"";
        appendEscaped(out, entity.attributes[a].name);
        out += '"';
        appendValue(out, entity.attributes[a].type, value);
        out += "</a>\n";
    }
    for (int r = 0; r < entity.relationships.size(); ++r) {
        if (record.relationships[r].isEmpty())
            continue;
        out += "  <r n=\"";
        appendEscaped(out, entity.relationships[r].name);
        out += "\">";
        for (qsizetype i = 0; i < record.relationships[r].size(); ++i) {
            if (i)
                out += ' ';
            appendNumber(out, record.relationships[r][i]);
        }
        out += "</r>\n";
    }
    out += " </o>\n";
}

Error storeError(long code, const QString& description, const QString& path, const QString& reason = {})
{
    Error error = Error::make(QString::fromLatin1(ObjectStoreErrorDomain), code, description, reason);
    error.userInfo.insert(QString::fromLatin1(NSFilePathErrorKey), path);
    return error;
}

// The two sides of a one-to-many relationship may disagree in a file (a setlist lists a song that
// names another setlist or none, two songs list one message). The to-many side holds the order that
// the application shows, so it decides: every record it lists names that owner back, a record that
// two owners list stays with the first of them in the file, and a to-one value that no list backs is
// dropped. The keys have been checked: each names a record of its entity.
void makeOneToManyRelationshipsAgree(StoreContents& contents, const ObjectModel& model)
{
    QHash<QString, QHash<qint64, StoredRecord*>> byKey;
    for (StoredRecord& record : contents.records)
        byKey[record.entityName].insert(record.key, &record);
    for (const EntityDescription& entity : model.entities())
        for (int r = 0; r < entity.relationships.size(); ++r) {
            const RelationshipDescription& relationship = entity.relationships[r];
            const EntityDescription& destination = *model.entity(relationship.destinationEntity);
            const int inverse = destination.relationshipIndex(relationship.inverseName);
            if (!relationship.toMany || destination.relationships[inverse].toMany)
                continue;
            QHash<qint64, StoredRecord*>& members = byKey[destination.name];
            for (StoredRecord* member : members)
                member->relationships[inverse].clear();
            for (StoredRecord& owner : contents.records) {
                if (owner.entityName != entity.name)
                    continue;
                QList<qint64> kept;
                for (qint64 key : std::as_const(owner.relationships[r])) {
                    QList<qint64>& back = members.value(key)->relationships[inverse];
                    if (back.isEmpty()) {
                        back.append(owner.key);
                        kept.append(key);
                    }
                }
                owner.relationships[r] = kept;
            }
        }
}

// Reads one store file, exactly in the form serialize() writes (a strict subset of XML, read by hand
// because a general XML reader takes several times as long on a large library). Every fault of form
// or content is a failure, never a partial store; every access is bounds-checked.
class StoreFileReader {
public:
    StoreFileReader(const ObjectModel& model, const QByteArray& bytes)
        : model_(model), begin_(bytes.constData()), text_(begin_), end_(begin_ + bytes.size())
    {
        for (const EntityDescription& entity : model.entities()) {
            EntityNames names {&entity, entity.name.toUtf8(), {}, {}};
            for (const AttributeDescription& attribute : entity.attributes)
                names.attributes.append(attribute.name.toUtf8());
            for (const RelationshipDescription& relationship : entity.relationships)
                names.relationships.append(relationship.name.toUtf8());
            entities_.append(names);
        }
    }

    bool read(StoreContents* contents, QString* problem)
    {
        if (!readDocument(contents) || !check_.finish()) {
            fail(check_.problem());
            *problem = problem_.isEmpty() ? QStringLiteral("The file is damaged near byte %1.").arg(text_ - begin_) : problem_;
            return false;
        }
        makeOneToManyRelationshipsAgree(*contents, model_);
        for (const StoredRecord& record : contents->records)
            contents->lastKeys[record.entityName] = std::max(contents->lastKeys.value(record.entityName), record.key);
        return true;
    }

private:
    struct EntityNames {
        const EntityDescription* entity;
        QByteArray name;
        QList<QByteArray> attributes;
        QList<QByteArray> relationships;
    };
    // Attribute names and their values as they stand in the file (still escaped).
    struct Attributes {
        std::pair<QByteArrayView, QByteArrayView> items[4];
        int count = 0;
        QByteArrayView value(QByteArrayView name) const
        {
            for (int i = 0; i < count; ++i)
                if (items[i].first == name)
                    return items[i].second;
            return {};
        }
    };

    bool fail(const QString& problem)
    {
        if (problem_.isEmpty())
            problem_ = problem;
        return false;
    }

    void skipWhitespace()
    {
        while (text_ < end_ && (*text_ == ' ' || *text_ == '\n' || *text_ == '\t' || *text_ == '\r'))
            ++text_;
    }

    bool take(QByteArrayView literal)
    {
        if (end_ - text_ < literal.size() || std::memcmp(text_, literal.data(), literal.size()) != 0)
            return false;
        text_ += literal.size();
        return true;
    }

    QByteArrayView name()
    {
        const char* start = text_;
        while (text_ < end_ && (std::isalnum(static_cast<unsigned char>(*text_)) || *text_ == '_'))
            ++text_;
        return QByteArrayView(start, text_ - start);
    }

    // The raw text up to `stop`, which stays unread.
    std::optional<QByteArrayView> rawText(char stop)
    {
        const char* start = text_;
        const void* found = std::memchr(text_, stop, end_ - text_);
        if (!found)
            return std::nullopt;
        text_ = static_cast<const char*>(found);
        return QByteArrayView(start, text_ - start);
    }

    // Escaped UTF-8 as text; none when it is not well formed.
    static std::optional<QString> decode(QByteArrayView raw)
    {
        if (raw.contains('<') || raw.contains('>'))
            return std::nullopt;
        QByteArray unescaped;
        if (raw.contains('&')) {
            static const std::pair<QByteArrayView, char> entities[] {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            unescaped.reserve(raw.size());
            for (qsizetype i = 0; i < raw.size();) {
                if (raw[i] != '&') {
                    unescaped.append(raw[i++]);
                    continue;
                }
                bool known = false;
                for (const auto& [entity, character] : entities)
                    if (raw.sliced(i).startsWith(entity)) {
                        unescaped.append(character);
                        i += entity.size();
                        known = true;
                        break;
                    }
                if (!known)
                    return std::nullopt;
            }
            raw = unescaped;
        }
        if (!raw.isValidUtf8())
            return std::nullopt;
        return QString::fromUtf8(raw);
    }

    static std::optional<qint64> integer(QByteArrayView raw)
    {
        qint64 number = 0;
        const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), number);
        if (error != std::errc() || end != raw.data() + raw.size() || raw.isEmpty())
            return std::nullopt;
        return number;
    }

    std::optional<qint64> key(QByteArrayView raw)
    {
        const std::optional<qint64> number = integer(raw);
        if (!number || *number <= 0 || *number > LargestStoreKey) {
            fail(QStringLiteral("Bad key %1.").arg(QString::fromUtf8(raw)));
            return std::nullopt;
        }
        return number;
    }

    // `<name a="v" ...` up to and including `>` (or `/>`, then *empty is set).
    bool startTag(QByteArrayView expected, Attributes* attributes, bool* empty)
    {
        skipWhitespace();
        if (!take("<") || name() != expected)
            return false;
        attributes->count = 0;
        for (;;) {
            skipWhitespace();
            if (take("/>")) {
                *empty = true;
                return true;
            }
            if (take(">")) {
                *empty = false;
                return true;
            }
            const QByteArrayView attribute = name();
            if (attribute.isEmpty() || !take("=\"") || attributes->count == 4)
                return false;
            const std::optional<QByteArrayView> value = rawText('"');
            if (!value || !take("\""))
                return false;
            attributes->items[attributes->count++] = {attribute, *value};
        }
    }

    bool endTag(QByteArrayView expected)
    {
        skipWhitespace();
        return take("</") && name() == expected && take(">");
    }

    bool atTag(QByteArrayView tag)
    {
        skipWhitespace();
        if (end_ - text_ <= tag.size() + 1 || *text_ != '<' || std::memcmp(text_ + 1, tag.data(), tag.size()) != 0)
            return false;
        const char after = text_[tag.size() + 1];
        return after == ' ' || after == '>' || after == '/';
    }

    const EntityNames* entityNamed(QByteArrayView name) const
    {
        for (const EntityNames& names : entities_)
            if (names.name == name)
                return &names;
        return nullptr;
    }

    bool readDocument(StoreContents* contents)
    {
        skipWhitespace();
        if (!take("<?xml ") || !rawText('?') || !take("?>"))
            return fail(QStringLiteral("The file is not an object store."));
        Attributes root;
        bool empty = false;
        if (!startTag("velmaraStore", &root, &empty) || empty)
            return fail(QStringLiteral("The file is not an object store."));
        if (decode(root.value("version")) != kVersion || decode(root.value("model")) != model_.name())
            return fail(QStringLiteral("The store was written for another model or version."));
        contents->identifier = decode(root.value("identifier")).value_or(QString()).toLower();
        if (QUuid(contents->identifier).isNull())
            return fail(QStringLiteral("The store has no identifier."));
        while (atTag("lastKey"))
            if (!readLastKey(contents))
                return false;
        while (atTag("o"))
            if (!readObject(contents))
                return false;
        if (!endTag("velmaraStore"))
            return false;
        skipWhitespace();
        return text_ == end_ || fail(QStringLiteral("Content after the end of the store."));
    }

    bool readLastKey(StoreContents* contents)
    {
        Attributes attributes;
        bool empty = false;
        if (!startTag("lastKey", &attributes, &empty) || !empty)
            return false;
        const EntityNames* entity = entityNamed(attributes.value("entity"));
        if (!entity)
            return fail(QStringLiteral("Unknown entity in the last keys."));
        const std::optional<qint64> last = key(attributes.value("value"));
        if (!last || !check_.addLastKey(entity->entity->name, *last))
            return fail(check_.problem());
        contents->lastKeys[entity->entity->name] = *last;
        return true;
    }

    bool readObject(StoreContents* contents)
    {
        Attributes attributes;
        bool empty = false;
        if (!startTag("o", &attributes, &empty))
            return false;
        const EntityNames* names = entityNamed(attributes.value("e"));
        if (!names)
            return fail(QStringLiteral("Unknown entity %1.").arg(QString::fromUtf8(attributes.value("e"))));
        const EntityDescription& entity = *names->entity;
        const std::optional<qint64> recordKey = key(attributes.value("k"));
        if (!recordKey)
            return false;
        StoredRecord record;
        record.entityName = entity.name;
        record.key = *recordKey;
        record.attributes.resize(entity.attributes.size());
        record.relationships.resize(entity.relationships.size());
        if (!empty) {
            while (atTag("a"))
                if (!readAttribute(*names, record))
                    return false;
            while (atTag("r"))
                if (!readRelationship(*names, record))
                    return false;
            if (!endTag("o"))
                return false;
        }
        if (!check_.addRecord(record))
            return fail(check_.problem());
        contents->records.push_back(std::move(record));
        return true;
    }

    // `<tag n="name"...>text</tag>`: the property's position, its raw text and whether it is base64.
    bool property(QByteArrayView tag, const QList<QByteArray>& propertyNames, int* index, QByteArrayView* raw,
        bool* base64)
    {
        Attributes attributes;
        bool empty = false;
        if (!startTag(tag, &attributes, &empty) || empty)
            return false;
        *index = int(propertyNames.indexOf(attributes.value("n")));
        if (*index < 0)
            return fail(QStringLiteral("Unknown property %1.").arg(QString::fromUtf8(attributes.value("n"))));
        *base64 = attributes.value("b64") == "1";
        const std::optional<QByteArrayView> content = rawText('<');
        if (!content || !endTag(tag))
            return false;
        *raw = *content;
        return true;
    }

    bool readAttribute(const EntityNames& names, StoredRecord& record)
    {
        int index = -1;
        QByteArrayView raw;
        bool base64 = false;
        if (!property("a", names.attributes, &index, &raw, &base64))
            return false;
        std::optional<QVariant> value = parseValue(names.entity->attributes[index].type, raw, base64);
        if (!value)
            return fail(QStringLiteral("Bad value of %1.%2.").arg(names.entity->name, names.entity->attributes[index].name));
        record.attributes[index] = std::move(*value);
        return true;
    }

    static std::optional<QVariant> parseValue(AttributeType type, QByteArrayView raw, bool base64)
    {
        switch (type) {
        case AttributeType::Integer:
            if (const std::optional<qint64> number = integer(raw))
                return QVariant(qlonglong(*number));
            return std::nullopt;
        case AttributeType::Double: {
            bool converted = false;
            const double number = raw.toByteArray().toDouble(&converted);
            return converted ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
        }
        case AttributeType::Boolean:
            if (raw == "1" || raw == "0")
                return QVariant(raw == "1");
            return std::nullopt;
        case AttributeType::String: {
            if (!base64) {
                const std::optional<QString> text = decode(raw);
                return text ? std::optional<QVariant>(QVariant(*text)) : std::nullopt;
            }
            const auto decoded = QByteArray::fromBase64Encoding(raw.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || !QByteArrayView(*decoded).isValidUtf8())
                return std::nullopt;
            return QVariant(QString::fromUtf8(*decoded));
        }
        case AttributeType::Date: {
            const QDateTime date = QDateTime::fromString(QString::fromLatin1(raw), Qt::ISODateWithMs);
            return date.isValid() ? std::optional<QVariant>(QVariant(date)) : std::nullopt;
        }
        }
        return std::nullopt;
    }

    bool readRelationship(const EntityNames& names, StoredRecord& record)
    {
        int index = -1;
        QByteArrayView raw;
        bool base64 = false;
        if (!property("r", names.relationships, &index, &raw, &base64))
            return false;
        QList<qint64>& keys = record.relationships[index];
        while (!raw.isEmpty()) {
            const qsizetype space = raw.indexOf(' ');
            const std::optional<qint64> number = key(space < 0 ? raw : raw.first(space));
            if (!number)
                return false;
            keys.append(*number);
            raw = space < 0 ? QByteArrayView() : raw.sliced(space + 1);
        }
        return true;
    }

    const ObjectModel& model_;
    const char* const begin_;
    const char* text_;
    const char* const end_;
    QList<EntityNames> entities_;
    QString problem_;
    StoreFileCheck check_ {model_};
};

// After the rename, the folder's entry itself must reach the disk for the new file to survive a crash.
void syncFolder(const QString& path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(ObjectModel model)
    : model_(std::move(model))
{
}

bool PersistentStoreCoordinator::addPersistentStore(const QString& storeType, const QString& path, Error* error)
{
    if (hasStore_ || storeType != QLatin1String(XMLStoreType)) {
        if (error)
            *error = storeError(PersistentStoreOpenError,
                QStringLiteral("The store could not be added."), path,
                hasStore_ ? QStringLiteral("A store is already open.") : QStringLiteral("Unknown store type %1.").arg(storeType));
        return false;
    }
    StoreContents contents;
    if (QFileInfo::exists(path)) {
        if (!readStoreFile(path, model_, &contents, error))
            return false;
    } else {
        contents.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    contents_ = std::move(contents);
    path_ = path;
    hasStore_ = true;
    return true;
}

bool PersistentStoreCoordinator::readStoreFile(const QString& path, const ObjectModel& model,
    StoreContents* contents, Error* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = storeError(PersistentStoreOpenError,
                QStringLiteral("The store file “%1” could not be opened.").arg(QFileInfo(path).fileName()), path,
                file.errorString());
        return false;
    }
    QString problem;
    const QByteArray bytes = file.readAll();
    if (!StoreFileReader(model, bytes).read(contents, &problem)) {
        if (error)
            *error = storeError(PersistentStoreIncompatibleError,
                QStringLiteral("The store file “%1” could not be read as a store of the model %2.")
                    .arg(QFileInfo(path).fileName(), model.name()),
                path, problem);
        return false;
    }
    return true;
}

QByteArray PersistentStoreCoordinator::serialize(const StoreContents& contents, const ObjectModel& model)
{
    std::string out;
    out.reserve(contents.records.size() * 256 + 1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + kRoot.toStdString() + " version=\"" + kVersion.toStdString()
        + "\" model=\"";
    appendEscaped(out, model.name());
    out += "\" identifier=\"";
    appendEscaped(out, contents.identifier);
    out += "\">\n";
    for (const EntityDescription& entity : model.entities()) {
        if (const qint64 last = contents.lastKeys.value(entity.name); last > 0) {
            out += " <lastKey entity=\"";
            appendEscaped(out, entity.name);
            out += "\" value=\"";
            appendNumber(out, last);
            out += "\"/>\n";
        }
    }
    for (const StoredRecord& record : contents.records)
        appendRecord(out, record, *model.entity(record.entityName));
    out += "</" + kRoot.toStdString() + ">\n";
    return QByteArray(out.data(), qsizetype(out.size()));
}

bool PersistentStoreCoordinator::writeContents(const StoreContents& contents, Error* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = storeError(PersistentStoreSaveError,
                QStringLiteral("The store file “%1” could not be saved.").arg(QFileInfo(path_).fileName()), path_,
                reason);
        return false;
    };
    if (!hasStore_)
        return fail(QStringLiteral("No store is open."));
    // A file that the reader would refuse is never written.
    StoreFileCheck check(model_);
    for (auto last = contents.lastKeys.cbegin(); last != contents.lastKeys.cend(); ++last)
        if (last.value() > 0 && !check.addLastKey(last.key(), last.value()))
            return fail(check.problem());
    for (const StoredRecord& record : contents.records)
        if (!check.addRecord(record))
            return fail(check.problem());
    if (!check.finish())
        return fail(check.problem());
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = serialize(contents, model_);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return fail(QStringLiteral("The file could not be flushed to disk."));
    }
    if (!file.commit())
        return fail(file.errorString());
    syncFolder(path_);
    contents_ = contents;
    return true;
}

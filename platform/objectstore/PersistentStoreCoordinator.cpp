#include "PersistentStoreCoordinator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kRoot = QStringLiteral("velmaraStore");
const QString kVersion = QStringLiteral("1");

QString typeName(AttributeType type)
{
    switch (type) {
    case AttributeType::Integer: return QStringLiteral("integer");
    case AttributeType::Double: return QStringLiteral("double");
    case AttributeType::Boolean: return QStringLiteral("boolean");
    case AttributeType::String: return QStringLiteral("string");
    case AttributeType::Date: return QStringLiteral("date");
    }
    return {};
}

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

void writeAttribute(QXmlStreamWriter& xml, const AttributeDescription& attribute, const QVariant& value)
{
    xml.writeStartElement(QStringLiteral("attribute"));
    xml.writeAttribute(QStringLiteral("name"), attribute.name);
    xml.writeAttribute(QStringLiteral("type"), typeName(attribute.type));
    switch (attribute.type) {
    case AttributeType::Integer:
        xml.writeCharacters(QString::number(value.toLongLong()));
        break;
    case AttributeType::Double:
        xml.writeCharacters(QString::number(value.toDouble(), 'g', 17));
        break;
    case AttributeType::Boolean:
        xml.writeCharacters(value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case AttributeType::String: {
        const QString text = value.toString();
        if (needsEncoding(text)) {
            xml.writeAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
            xml.writeCharacters(QString::fromLatin1(text.toUtf8().toBase64()));
        } else {
            xml.writeCharacters(text);
        }
        break;
    }
    case AttributeType::Date:
        xml.writeCharacters(value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
        break;
    }
    xml.writeEndElement();
}

Error storeError(long code, const QString& description, const QString& path, const QString& reason = {})
{
    Error error = Error::make(QString::fromLatin1(ObjectStoreErrorDomain), code, description, reason);
    error.userInfo.insert(QString::fromLatin1(NSFilePathErrorKey), path);
    return error;
}

// Reads one store file; every fault of form or content is a failure, never a partial store.
class StoreFileReader {
public:
    StoreFileReader(const ObjectModel& model, QIODevice* device)
        : model_(model), xml_(device)
    {
    }

    bool read(StoreContents* contents, QString* problem)
    {
        readDocument(contents);
        if (!problem_.isEmpty() || xml_.hasError()) {
            *problem = problem_.isEmpty() ? xml_.errorString() : problem_;
            return false;
        }
        return checkReferences(*contents, problem);
    }

private:
    void fail(const QString& problem)
    {
        if (problem_.isEmpty())
            problem_ = problem;
        xml_.raiseError(problem);
    }

    void readDocument(StoreContents* contents)
    {
        if (!xml_.readNextStartElement() || xml_.name() != kRoot) {
            fail(QStringLiteral("The file is not an object store."));
            return;
        }
        const QXmlStreamAttributes root = xml_.attributes();
        if (root.value(QStringLiteral("version")) != kVersion
            || root.value(QStringLiteral("model")) != model_.name()) {
            fail(QStringLiteral("The store was written for another model or version."));
            return;
        }
        contents->identifier = root.value(QStringLiteral("identifier")).toString().toLower();
        if (QUuid(contents->identifier).isNull()) {
            fail(QStringLiteral("The store has no identifier."));
            return;
        }
        while (problem_.isEmpty() && xml_.readNextStartElement()) {
            if (xml_.name() == QStringLiteral("lastKey"))
                readLastKey(contents);
            else if (xml_.name() == QStringLiteral("object"))
                readObject(contents);
            else
                fail(QStringLiteral("Unknown element %1.").arg(xml_.name()));
        }
        if (problem_.isEmpty() && !xml_.hasError()) {
            // Nothing but whitespace may follow the root element.
            while (!xml_.atEnd() && xml_.readNext() != QXmlStreamReader::Invalid) {
                if (xml_.isStartElement() || (xml_.isCharacters() && !xml_.isWhitespace()))
                    fail(QStringLiteral("Content after the end of the store."));
            }
        }
    }

    qint64 positiveNumber(QStringView text)
    {
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        if (!ok || number <= 0)
            fail(QStringLiteral("Bad key %1.").arg(text));
        return number;
    }

    void readLastKey(StoreContents* contents)
    {
        const QString entity = xml_.attributes().value(QStringLiteral("entity")).toString();
        if (!model_.entity(entity))
            fail(QStringLiteral("Unknown entity %1.").arg(entity));
        contents->lastKeys[entity] = positiveNumber(xml_.attributes().value(QStringLiteral("value")));
        xml_.skipCurrentElement();
    }

    void readObject(StoreContents* contents)
    {
        StoredRecord record;
        record.entityName = xml_.attributes().value(QStringLiteral("entity")).toString();
        const EntityDescription* entity = model_.entity(record.entityName);
        if (!entity) {
            fail(QStringLiteral("Unknown entity %1.").arg(record.entityName));
            return;
        }
        record.key = positiveNumber(xml_.attributes().value(QStringLiteral("key")));
        QSet<qint64>& keys = keys_[record.entityName];
        if (keys.contains(record.key))
            fail(QStringLiteral("Key %1 of %2 is used twice.").arg(record.key).arg(record.entityName));
        keys.insert(record.key);
        record.attributes.resize(entity->attributes.size());
        record.relationships.resize(entity->relationships.size());
        while (problem_.isEmpty() && xml_.readNextStartElement()) {
            if (xml_.name() == QStringLiteral("attribute"))
                readAttribute(*entity, record);
            else if (xml_.name() == QStringLiteral("relationship"))
                readRelationship(*entity, record);
            else
                fail(QStringLiteral("Unknown element %1.").arg(xml_.name()));
        }
        contents->records.push_back(std::move(record));
    }

    void readAttribute(const EntityDescription& entity, StoredRecord& record)
    {
        const QXmlStreamAttributes attributes = xml_.attributes();
        const int index = entity.attributeIndex(attributes.value(QStringLiteral("name")).toString());
        if (index < 0 || attributes.value(QStringLiteral("type")) != typeName(entity.attributes[index].type)) {
            fail(QStringLiteral("Unknown attribute of %1.").arg(entity.name));
            return;
        }
        const bool base64 = attributes.value(QStringLiteral("encoding")) == QStringLiteral("base64");
        const QString text = xml_.readElementText();
        std::optional<QVariant> value = parseValue(entity.attributes[index].type, text, base64);
        if (!value)
            fail(QStringLiteral("Bad value of %1.%2.").arg(entity.name, entity.attributes[index].name));
        else
            record.attributes[index] = *value;
    }

    static std::optional<QVariant> parseValue(AttributeType type, const QString& text, bool base64)
    {
        bool ok = false;
        switch (type) {
        case AttributeType::Integer: {
            const qlonglong number = text.toLongLong(&ok);
            return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
        }
        case AttributeType::Double: {
            const double number = text.toDouble(&ok);
            return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
        }
        case AttributeType::Boolean:
            if (text == QStringLiteral("1") || text == QStringLiteral("0"))
                return QVariant(text == QStringLiteral("1"));
            return std::nullopt;
        case AttributeType::String: {
            if (!base64)
                return QVariant(text);
            const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            return decoded ? std::optional<QVariant>(QVariant(QString::fromUtf8(*decoded))) : std::nullopt;
        }
        case AttributeType::Date: {
            const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
            return date.isValid() ? std::optional<QVariant>(QVariant(date)) : std::nullopt;
        }
        }
        return std::nullopt;
    }

    void readRelationship(const EntityDescription& entity, StoredRecord& record)
    {
        const int index = entity.relationshipIndex(xml_.attributes().value(QStringLiteral("name")).toString());
        if (index < 0) {
            fail(QStringLiteral("Unknown relationship of %1.").arg(entity.name));
            return;
        }
        QList<qint64>& keys = record.relationships[index];
        while (problem_.isEmpty() && xml_.readNextStartElement()) {
            if (xml_.name() != QStringLiteral("ref")) {
                fail(QStringLiteral("Unknown element %1.").arg(xml_.name()));
                return;
            }
            keys.append(positiveNumber(xml_.attributes().value(QStringLiteral("key"))));
            xml_.skipCurrentElement();
        }
        if (!entity.relationships[index].toMany && keys.size() > 1)
            fail(QStringLiteral("%1.%2 names more than one record.").arg(entity.name, entity.relationships[index].name));
    }

    // Each related key names a record of the destination, and no list holds one twice.
    bool checkReferences(StoreContents& contents, QString* problem)
    {
        for (const StoredRecord& record : contents.records) {
            const EntityDescription* entity = model_.entity(record.entityName);
            for (int r = 0; r < entity->relationships.size(); ++r) {
                const QSet<qint64>& existing = keys_[entity->relationships[r].destinationEntity];
                const QList<qint64>& related = record.relationships[r];
                const QSet<qint64> distinct(related.begin(), related.end());
                if (distinct.size() != related.size()) {
                    *problem = QStringLiteral("A relationship of %1 names a record twice.").arg(record.entityName);
                    return false;
                }
                for (qint64 key : related)
                    if (!existing.contains(key)) {
                        *problem = QStringLiteral("A relationship of %1 names a missing record.").arg(record.entityName);
                        return false;
                    }
            }
            contents.lastKeys[record.entityName] = std::max(contents.lastKeys.value(record.entityName), record.key);
        }
        return true;
    }

    const ObjectModel& model_;
    QXmlStreamReader xml_;
    QString problem_;
    QHash<QString, QSet<qint64>> keys_;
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
    if (!StoreFileReader(model, &file).read(contents, &problem)) {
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
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(kRoot);
    xml.writeAttribute(QStringLiteral("version"), kVersion);
    xml.writeAttribute(QStringLiteral("model"), model.name());
    xml.writeAttribute(QStringLiteral("identifier"), contents.identifier);
    for (const EntityDescription& entity : model.entities()) {
        if (const qint64 last = contents.lastKeys.value(entity.name); last > 0) {
            xml.writeEmptyElement(QStringLiteral("lastKey"));
            xml.writeAttribute(QStringLiteral("entity"), entity.name);
            xml.writeAttribute(QStringLiteral("value"), QString::number(last));
        }
    }
    for (const StoredRecord& record : contents.records) {
        const EntityDescription& entity = *model.entity(record.entityName);
        xml.writeStartElement(QStringLiteral("object"));
        xml.writeAttribute(QStringLiteral("entity"), record.entityName);
        xml.writeAttribute(QStringLiteral("key"), QString::number(record.key));
        for (int a = 0; a < entity.attributes.size(); ++a) {
            const QVariant& value = record.attributes[a];
            if (value.isValid() && !value.isNull())
                writeAttribute(xml, entity.attributes[a], value);
        }
        for (int r = 0; r < entity.relationships.size(); ++r) {
            if (record.relationships[r].isEmpty())
                continue;
            xml.writeStartElement(QStringLiteral("relationship"));
            xml.writeAttribute(QStringLiteral("name"), entity.relationships[r].name);
            for (qint64 key : record.relationships[r]) {
                xml.writeEmptyElement(QStringLiteral("ref"));
                xml.writeAttribute(QStringLiteral("key"), QString::number(key));
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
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

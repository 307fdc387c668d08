/*
 * Turns records into the XML text of a store file and passes it in blocks to the sink. The caller
 * calls begin() once, addRecord() for each record and then finish(); they append to one shared
 * buffer, which goes out once it has reached a threshold and again at the end. A failure sets a
 * stop flag that makes flush(), addRecord() and finish() return false from then on, so nothing
 * more reaches the sink.
 */
#include "StoreFileWriter.h"

#include "PersistentStoreCoordinator.h"

#include <QDateTime>

#include <charconv>

namespace {

// A threshold, not a cap: the size is looked at after the header and after each whole record, so
// the buffer may exceed it.
constexpr size_t kBufferSize = 64 * 1024;

// XML 1.0 holds every character but most control characters, lone surrogates, U+FFFE and U+FFFF.
bool xmlCannotHold(const QString& text)
{
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x20) {
            if (unit != u'\t' && unit != u'\n' && unit != u'\r')
                return true;
        } else if (QChar::isHighSurrogate(unit)) {
            // A high surrogate needs a low one right behind it. The pair D83D DE00 passes, and
            // stepping over its second half keeps that from counting as a lone one.
            if (i + 1 == length || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return true;
            ++i;
        } else if (QChar::isLowSurrogate(unit) || unit == 0xFFFE || unit == 0xFFFF) {
            return true;
        }
    }
    return false;
}

} // namespace

StoreFileWriter::StoreFileWriter(const ObjectModel& model, Sink sink, qint64 largestFileSize)
    : model_(model)
    , sink_(std::move(sink))
    , largestFileSize_(largestFileSize)
    , check_(model)
{
    buffer_.reserve(kBufferSize + 4096);
}

bool StoreFileWriter::fail(const QString& problem)
{
    // The first problem is kept, so a later failure cannot cover up the cause.
    if (!stopped_)
        problem_ = problem;
    stopped_ = true;
    return false;
}

bool StoreFileWriter::flush()
{
    if (stopped_)
        return false;
    // Counted before the sink is called, so a block that would cross the limit is not handed over;
    // a file of exactly the limit passes. The shift in the message turns 268435456 bytes into 256
    // MB.
    written_ += qint64(buffer_.size());
    if (written_ > largestFileSize_)
        return fail(QStringLiteral("The library has grown larger than a store file may be (%1 MB).").arg(largestFileSize_ >> 20));
    if (!buffer_.empty() && !sink_(QByteArrayView(buffer_.data(), qsizetype(buffer_.size())))) {
        stopped_ = true;
        return false;
    }
    buffer_.clear();
    return true;
}

bool StoreFileWriter::flushWhenFull()
{
    return buffer_.size() < kBufferSize || flush();
}

void StoreFileWriter::appendEscaped(QByteArrayView utf8)
{
    // Start of the run not yet copied. For a&b the loop stops at index 1, appends a and the
    // entity, and sets this to 2; the append after the loop adds b. Bytes of multi-byte UTF-8
    // characters are above 0x7F and match no case.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char* entity = nullptr;
        switch (utf8[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        case '\'': entity = "&apos;"; break;
        case '\r': entity = "&#13;"; break;
        default: continue;
        }
        buffer_.append(utf8.data() + plain, size_t(i - plain)).append(entity);
        plain = i + 1;
    }
    buffer_.append(utf8.data() + plain, size_t(utf8.size() - plain));
}

void StoreFileWriter::appendNumber(qint64 number)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    buffer_.append(digits, size_t(result.ptr - digits));
}

// The rest of an element's start tag, its text and nothing more.
void StoreFileWriter::appendText(const QString& text)
{
    if (xmlCannotHold(text)) {
        // The caller has left the start tag open so that this attribute can still be added to it.
        buffer_ += " b64=\"1\">";
        buffer_ += text.toUtf8().toBase64().toStdString();
    } else {
        buffer_ += '>';
        appendEscaped(text.toUtf8());
    }
}

// False for a value that the reader could not read back.
bool StoreFileWriter::appendValue(AttributeType type, const QVariant& value)
{
    switch (type) {
    case AttributeType::Integer:
        buffer_ += '>';
        appendNumber(value.toLongLong());
        return true;
    case AttributeType::Double:
        buffer_ += '>';
        // 17 significant digits are enough for a double to come back as exactly the same value.
        buffer_ += QByteArray::number(value.toDouble(), 'g', 17).toStdString();
        return true;
    case AttributeType::Boolean:
        buffer_ += value.toBool() ? ">1" : ">0";
        return true;
    case AttributeType::String:
        appendText(value.toString());
        return true;
    case AttributeType::Date: {
        const QString date = value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
        buffer_ += '>';
        appendEscaped(date.toUtf8());
        // Reads the text back as a proof. On false the text is already in the buffer, but
        // addRecord() then stops the writer, so it is not flushed.
        return QDateTime::fromString(date, Qt::ISODateWithMs).isValid();
    }
    }
    return false;
}

bool StoreFileWriter::begin(const QString& identifier, const QHash<QString, qint64>& lastKeys)
{
    buffer_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<velmaraStore version=\"1\" model=\"";
    appendEscaped(model_.name().toUtf8());
    buffer_ += "\" identifier=\"";
    appendEscaped(identifier.toUtf8());
    buffer_ += "\">\n";
    for (const EntityDescription& entity : model_.entities()) {
        const qint64 last = lastKeys.value(entity.name);
        if (last <= 0)
            continue;
        if (!check_.addLastKey(entity.name, last))
            return fail(check_.problem());
        buffer_ += " <lastKey entity=\"";
        appendEscaped(entity.name.toUtf8());
        buffer_ += "\" value=\"";
        appendNumber(last);
        buffer_ += "\"/>\n";
    }
    return flushWhenFull();
}

bool StoreFileWriter::addRecord(const StoredRecord& record)
{
    if (stopped_)
        return false;
    if (!check_.addRecord(record))
        return fail(check_.problem());
    const EntityDescription& entity = *model_.entity(record.entityName);
    buffer_ += " <o e=\"";
    appendEscaped(entity.name.toUtf8());
    buffer_ += "\" k=\"";
    appendNumber(record.key);
    buffer_ += "\">\n";
    for (int a = 0; a < entity.attributes.size(); ++a) {
        // Values are matched to the model by position, so a record must hold them in the order of
        // the entity's lists.
        const QVariant& value = record.attributes[size_t(a)];
        if (!value.isValid() || value.isNull())
            continue;
        buffer_ += "  <a n=\"";
        appendEscaped(entity.attributes[a].name.toUtf8());
        buffer_ += '"';
        if (!appendValue(entity.attributes[a].type, value))
            return fail(QStringLiteral("%1.%2 of record %3 holds a value that cannot be stored.")
                    .arg(entity.name, entity.attributes[a].name)
                    .arg(record.key));
        buffer_ += "</a>\n";
    }
    for (int r = 0; r < entity.relationships.size(); ++r) {
        const QList<qint64>& keys = record.relationships[size_t(r)];
        if (keys.isEmpty())
            continue;
        buffer_ += "  <r n=\"";
        appendEscaped(entity.relationships[r].name.toUtf8());
        buffer_ += "\">";
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i)
                buffer_ += ' ';
            appendNumber(keys[i]);
        }
        buffer_ += "</r>\n";
    }
    buffer_ += " </o>\n";
    return flushWhenFull();
}

bool StoreFileWriter::finish()
{
    if (stopped_)
        return false;
    // These checks come before the closing tag, so a refused file stays without one. The last
    // flush ignores the threshold, as the rest may be short.
    if (!check_.finish())
        return fail(check_.problem());
    buffer_ += "</velmaraStore>\n";
    return flush();
}

#pragma once
// Reads one store file (its form: PersistentStoreCoordinator.h) into the records it holds. The reader
// takes any well-formed XML document of that shape, also one that a person or another tool wrote: with
// or without the XML declaration or a byte order mark, comments and processing instructions, empty
// elements written as <a n="title"/>, character and entity references, character data sections,
// attributes in either quotes and in any order, properties in any order, keys separated by any white
// space, and line ends of any system. It refuses what is not well formed or not of that shape: a
// document type declaration (its entities are never expanded), undeclared entities, characters that
// XML cannot hold, unknown elements or attributes, a property given twice, text where none belongs, and
// records that break the rules of StoreFileCheck. Every fault is a failure, never a partial store.
// It is read by hand because a general XML reader (QXmlStreamReader) takes about twice as long on a large
// library, and start-up waits for the store.
#include "ObjectModel.h"
#include "StoreFileCheck.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QVariant>

#include <optional>

struct StoreContents;
struct StoredRecord;

class StoreFileReader {
public:
    StoreFileReader(const ObjectModel& model, QByteArrayView bytes);

    // How text is taken from the file: in element content, in an attribute value (white space becomes
    // spaces) or in a character data section (no references).
    enum class TextKind { Content, AttributeValue, Section };

    // The whole store, or false with problem() telling why.
    bool read(StoreContents* contents);
    QString problem() const { return problem_; }

private:
    struct EntityNames {
        const EntityDescription* entity;
        QByteArray name;
        QList<QByteArray> attributes;
        QList<QByteArray> relationships;
    };
    // The attributes of one start tag, their values with references resolved.
    struct Tag {
        QByteArrayView name;
        std::pair<QByteArrayView, QByteArrayView> attributes[4];
        int count = 0;
        bool empty = false; // written as <name .../>
        QByteArray decoded[4];
        std::optional<QByteArrayView> value(QByteArrayView attribute) const;
    };

    bool fail(const QString& problem);
    bool at(QByteArrayView literal) const;
    bool take(QByteArrayView literal);
    void skipWhitespace();
    QByteArrayView name();
    bool skipPast(QByteArrayView end);
    bool skipCommentOrInstruction();
    bool skipMarkupBetweenElements();
    bool readDeclaration();
    bool readStartTag(Tag* tag);
    bool readEndTag(QByteArrayView name);
    bool onlyKnownAttributes(const Tag& tag, std::initializer_list<QByteArrayView> known);
    std::optional<QByteArrayView> attributeValue(QByteArray* decoded);
    std::optional<QByteArrayView> characterData();
    bool appendReference(QByteArrayView reference, QByteArray* out);
    bool appendCharacters(QByteArrayView raw, TextKind kind, QByteArray* out);

    bool readDocument(StoreContents* contents);
    bool readLastKey(const Tag& tag, StoreContents* contents);
    bool readObject(const Tag& tag, StoreContents* contents);
    bool readAttribute(const Tag& tag, const AttributeDescription& attribute, QByteArrayView raw, QVariant& value);
    bool readRelationship(QByteArrayView raw, QList<qint64>& keys);
    std::optional<qint64> key(QByteArrayView raw);
    const EntityNames* entityNamed(QByteArrayView name) const;
    std::optional<QString> text(QByteArrayView utf8);

    const ObjectModel& model_;
    const char* const begin_;
    const char* text_;
    const char* const end_;
    bool asciiOnly_ = false;
    QList<EntityNames> entities_;
    QByteArray content_; // character data that needed decoding
    QStringDecoder utf8_ {QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    StoreFileCheck check_;
    QString problem_;
};

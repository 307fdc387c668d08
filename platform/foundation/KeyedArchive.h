#pragma once
// Keyed archives in NSKeyedArchiver's binary property-list form ("$archiver", "$version", "$top",
// "$objects", objects referenced by UID, classes named by "$classname" and "$classes", nil as "$null").
//
// KeyedArchiver writes values under keys into the object being encoded (at first the archive's top).
// KeyedUnarchiver reads them back. It decodes only the classes it is asked for, and any damaged or
// hostile archive (bad property list, dangling or cyclic references, wrong types, absurd sizes) makes it
// fail cleanly: failed() turns true and every later decode yields an empty value.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

class KeyedArchiver;
class KeyedUnarchiver;

// Whole, sorted, non-overlapping ranges of non-negative indexes (NSIndexSet). Converts to and from the
// plain ascending set of row indexes that tables use (std::set<long>).
class IndexRangeSet {
public:
    struct Range {
        quint64 location = 0;
        quint64 length = 0;
        bool operator==(const Range&) const = default;
    };

    IndexRangeSet() = default;
    explicit IndexRangeSet(const std::set<long>& indexes);

    void addIndex(quint64 index) { addRange(index, 1); }
    void addRange(quint64 location, quint64 length);
    bool contains(quint64 index) const;
    quint64 count() const;
    bool isEmpty() const { return ranges_.isEmpty(); }
    const QList<Range>& ranges() const { return ranges_; }
    // Every index, in ascending order; check count() first when the set came from outside.
    std::set<long> indexes() const;

    bool operator==(const IndexRangeSet&) const = default;

private:
    QList<Range> ranges_;
};

// A class whose objects can be archived (NSCoding).
class KeyedCoding {
public:
    virtual ~KeyedCoding() = default;
    // Most derived class first, ending with "NSObject"; the first entry is "$classname".
    virtual QStringList archivedClassChain() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

class KeyedArchiver {
public:
    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // nullptr is written as "$null".
    void encodeObject(const KeyedCoding* object, const QString& key);
    // Value objects: an invalid or null QVariant is "$null"; bool, integers and floating-point numbers are
    // NSNumber, QString NSString, QByteArray NSData, QUrl NSURL, IndexRangeSet NSIndexSet and QVariantList an
    // NSArray of such values. Any other type is written as "$null".
    void encodeObject(const QVariant& value, const QString& key);
    void encodeNumberObject(std::optional<long long> value, const QString& key);

    void encodeBool(bool value, const QString& key);
    void encodeInt32(int32_t value, const QString& key);
    void encodeInt64(int64_t value, const QString& key);
    void encodeFloat(float value, const QString& key);
    void encodeDouble(double value, const QString& key);

    // Ends the archive and returns it as a binary property list; encoding afterwards has no effect.
    QByteArray encodedData();

    // An archive whose top holds `object` under "root" (archivedDataWithRootObject).
    static QByteArray archivedData(const KeyedCoding& object);
    static QByteArray archivedData(const QVariant& value);

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

class KeyedUnarchiver {
public:
    // Archives larger than this are refused unread.
    static constexpr qsizetype kMaximumArchiveSize = 16 * 1024 * 1024;

    explicit KeyedUnarchiver(const QByteArray& data);
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    bool failed() const;
    // Makes the whole decoding fail, for a class that finds its own values unacceptable.
    void failWithError(const QString& reason);
    QString failureReason() const;

    bool containsValueForKey(const QString& key) const;

    // An object of class T under `key`: nullptr for "$null" or a missing key, and nullptr with failed()
    // when the object is not of T's class or cannot be decoded. T provides
    //   static QString archivedClassName();
    //   static std::unique_ptr<T> initWithCoder(KeyedUnarchiver&);
    template <class T>
    std::unique_ptr<T> decodeObjectOfClass(const QString& key)
    {
        if (!beginObject(key, T::archivedClassName()))
            return nullptr;
        std::unique_ptr<T> object = T::initWithCoder(*this);
        endObject();
        if (failed())
            return nullptr;
        return object;
    }

    // A value object of one of `classes` ("NSNumber", "NSString", "NSData", "NSURL", "NSIndexSet",
    // "NSArray"; an array's elements must be of the listed classes too), as the QVariant forms that
    // KeyedArchiver::encodeObject takes. An invalid QVariant for "$null" or a missing key.
    QVariant decodeObjectOfClasses(const QString& key, const QStringList& classes);
    // An NSNumber as a whole number (a real is truncated toward zero, a boolean is 0 or 1).
    std::optional<long long> decodeNumberObject(const QString& key);

    // Missing keys give 0, 0.0 or false; a value of another kind or out of range fails the decoding.
    bool decodeBool(const QString& key);
    int32_t decodeInt32(const QString& key);
    int64_t decodeInt64(const QString& key);
    float decodeFloat(const QString& key);
    double decodeDouble(const QString& key);

    // Decodes the top's "root" object of class T (unarchivedObjectOfClass).
    template <class T>
    static std::unique_ptr<T> unarchivedObjectOfClass(const QByteArray& data)
    {
        KeyedUnarchiver coder(data);
        return coder.decodeObjectOfClass<T>(QStringLiteral("root"));
    }

private:
    bool beginObject(const QString& key, const QString& className);
    void endObject();

    struct Private;
    std::unique_ptr<Private> d_;
};

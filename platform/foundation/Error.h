#pragma once
// An error report: a domain, a code and texts under well-known keys of userInfo.
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

inline constexpr char NSLocalizedDescriptionKey[] = "NSLocalizedDescription";
inline constexpr char NSLocalizedFailureReasonErrorKey[] = "NSLocalizedFailureReason";
inline constexpr char NSLocalizedRecoverySuggestionErrorKey[] = "NSLocalizedRecoverySuggestion";
inline constexpr char NSUnderlyingErrorKey[] = "NSUnderlyingError"; // holds an Error
inline constexpr char NSFilePathErrorKey[] = "NSFilePath";

struct Error {
    QString domain;
    long code = 0;
    QVariantMap userInfo;

    static Error make(const QString& domain, long code, const QString& description = {},
        const QString& failureReason = {});

    // The description under NSLocalizedDescriptionKey, or a generic text naming domain and code.
    QString localizedDescription() const;
    QString localizedFailureReason() const;
    QString localizedRecoverySuggestion() const;
    std::optional<Error> underlyingError() const;
    void setUnderlyingError(const Error& underlying);

    bool operator==(const Error&) const = default;
};

Q_DECLARE_METATYPE(Error)

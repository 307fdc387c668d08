/*
 * Builds error values and reads their texts back. The details travel in userInfo under fixed keys,
 * so a lookup that finds nothing yields an empty string or no error rather than a failure.
 */
#include "Error.h"

Error Error::make(const QString& domain, long code, const QString& description, const QString& failureReason)
{
    Error error { domain, code, {} };
    // Empty texts are left out, so localizedDescription() falls back to the generic sentence with
    // domain and code.
    if (!description.isEmpty())
        error.userInfo.insert(NSLocalizedDescriptionKey, description);
    if (!failureReason.isEmpty())
        error.userInfo.insert(NSLocalizedFailureReasonErrorKey, failureReason);
    return error;
}

QString Error::localizedDescription() const
{
    const QString description = userInfo.value(NSLocalizedDescriptionKey).toString();
    if (!description.isEmpty())
        return description;
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)").arg(domain).arg(code);
}

QString Error::localizedFailureReason() const
{
    return userInfo.value(NSLocalizedFailureReasonErrorKey).toString();
}

QString Error::localizedRecoverySuggestion() const
{
    return userInfo.value(NSLocalizedRecoverySuggestionErrorKey).toString();
}

std::optional<Error> Error::underlyingError() const
{
    const QVariant underlying = userInfo.value(NSUnderlyingErrorKey);
    // A missing key gives an invalid QVariant, which cannot convert, so it ends here as well.
    if (!underlying.canConvert<Error>())
        return std::nullopt;
    return underlying.value<Error>();
}

void Error::setUnderlyingError(const Error& underlying)
{
    userInfo.insert(NSUnderlyingErrorKey, QVariant::fromValue(underlying));
}

/*
 * Shows an Error as a critical alert run modally, then marks the alert with that error if a
 * scripted responder is installed.
 */
#include "ErrorPresentation.h"

#include "Alert.h"
#include "ScriptedModalResponder.h"

#include <QStringList>

bool presentError(const Error& error)
{
    QStringList details;
    // Empty texts are left out, so the join makes no blank line.
    for (const QString& text : { error.localizedFailureReason(), error.localizedRecoverySuggestion() })
        if (!text.isEmpty())
            details.append(text);

    Alert alert;
    alert.setAlertStyle(AlertStyle::Critical);
    alert.setMessageText(error.localizedDescription());
    alert.setInformativeText(details.join(QLatin1Char('\n')));
    alert.addButtonWithTitle(QStringLiteral("OK"));

    alert.runModal();
    if (ScriptedModalResponder* responder = ScriptedModalResponder::current())
        responder->markLastAsError(error);
    return false;
}

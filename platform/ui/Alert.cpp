/*
 * Builds a QMessageBox from the alert's fields, runs it and turns the position of the clicked
 * button into the response. Titles, button objects, default index and response all count in the
 * same order. With a scripted responder installed, a queued click answers the dialog and the
 * result is recorded once it has closed.
 */
#include "Alert.h"

#include "ScriptedModalResponder.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

QMessageBox::Icon iconFor(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Informational:
        return QMessageBox::Information;
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    case AlertStyle::Warning:
        break;
    }
    return QMessageBox::Warning;
}

} // namespace

QStringList Alert::buttonTitles() const
{
    if (buttonTitles_.isEmpty())
        return { QStringLiteral("OK") };
    return buttonTitles_;
}

int Alert::defaultButtonIndex() const
{
    // buttonTitles() has at least one entry, so the index can't be negative: two titles give 2 - 1
    // = 1.
    return destructive_ ? int(buttonTitles().size()) - 1 : 0;
}

int Alert::runModal() const
{
    QMessageBox box;
    box.setIcon(iconFor(style_));
    box.setText(messageText_);
    box.setInformativeText(informativeText_);
    const QStringList titles = buttonTitles();
    QList<QAbstractButton*> buttons;
    for (const QString& title : titles)
        buttons.append(box.addButton(title, QMessageBox::ActionRole));
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setDefaultButton(static_cast<QPushButton*>(buttons.at(defaultButtonIndex())));
    if (titles.size() == 1 || destructive_)
        box.setEscapeButton(buttons.last());

    ScriptedModalResponder* responder = ScriptedModalResponder::current();
    // Queued before exec(), which blocks until the dialog closes; the locals captured by reference
    // are still alive then.
    if (responder) {
        // Pressed from inside the dialog's own event loop, so the real dialog runs as for a user.
        QTimer::singleShot(0, &box, [this, &buttons, &titles, responder] {
            buttons.at(responder->takeButtonIndex(titles, defaultButtonIndex()))->click();
        });
    }
    box.exec();

    const qsizetype pressed = buttons.indexOf(box.clickedButton());
    // The second button gives 1000 + 1 = 1001.
    const int response = AlertFirstButtonReturn + int(pressed < 0 ? 0 : pressed);
    if (responder)
        responder->record({ ShownModal::Kind::Alert, messageText_, informativeText_, style_, titles, std::nullopt,
            response, defaultButtonIndex() });
    return response;
}

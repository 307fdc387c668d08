#pragma once
// Answers the application's modal dialogs in tests. While one responder exists, every alert, error
// presentation and open panel is recorded and answered from the queue instead of waiting for a user:
// alerts and error presentations are still built and run as real dialogs, and the responder presses
// the chosen button on them. A dialog with no queued answer gets its default button (the first, or Cancel
// of a destructive question), and is
// counted in unansweredCount() so a test can tell.
#include "Alert.h"
#include "platform/foundation/Error.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

struct ShownModal {
    enum class Kind { Alert, Error, OpenPanel };
    Kind kind = Kind::Alert;
    QString messageText;      // an open panel's prompt
    QString informativeText;
    AlertStyle style = AlertStyle::Warning;
    QStringList buttons;      // in the order they were added
    std::optional<Error> error; // the presented error
    int response = 0;         // what the dialog returned
    int defaultButton = 0;    // the button Return presses (index into `buttons`)
};

class ScriptedModalResponder {
public:
    ScriptedModalResponder();
    ~ScriptedModalResponder();
    ScriptedModalResponder(const ScriptedModalResponder&) = delete;
    ScriptedModalResponder& operator=(const ScriptedModalResponder&) = delete;

    // The installed responder, or none (then dialogs wait for the user).
    static ScriptedModalResponder* current();

    // Presses the button with this return code (1000 first, 1001, ...).
    void queueButton(int buttonReturn);
    // Presses the button with this title.
    void queueButtonTitled(const QString& title);
    // Answers the next open panel with OK and these paths.
    void queueOpenPanelPaths(const QStringList& paths);
    // Answers the next open panel with Cancel.
    void queueOpenPanelCancel();

    const QList<ShownModal>& shown() const { return shown_; }
    int pendingAnswers() const { return int(answers_.size()); }
    int unansweredCount() const { return unanswered_; }

    // Used by the dialogs: which button (index into `buttons`) to press for this dialog.
    int takeButtonIndex(const QStringList& buttons, int defaultIndex = 0);
    // Used by the open panel: the paths to return, or none for Cancel.
    std::optional<QStringList> takeOpenPanelAnswer();
    void record(const ShownModal& shown) { shown_.append(shown); }
    // Used by the error presentation: the last recorded alert was that error's presentation.
    void markLastAsError(const Error& error);

private:
    struct OpenPanelAnswer {
        std::optional<QStringList> paths;
    };
    using Answer = std::variant<int, QString, OpenPanelAnswer>;
    QList<Answer> answers_;
    QList<ShownModal> shown_;
    int unanswered_ = 0;
    ScriptedModalResponder* previous_ = nullptr;
};

/*
 * Holds a first-in, first-out queue of scripted answers and hands one out each time a dialog asks.
 * The answer at the head must suit the kind of dialog asking: on a mismatch it stays queued and
 * the dialog counts as unanswered. Responders form a stack through previous_, the newest being the
 * installed one.
 */
#include "ScriptedModalResponder.h"

#include <QDebug>

namespace {
ScriptedModalResponder* installed = nullptr;
}

ScriptedModalResponder::ScriptedModalResponder()
    : previous_(installed)
{
    installed = this;
}

ScriptedModalResponder::~ScriptedModalResponder()
{
    // Relies on responders being destroyed in reverse order of construction, as nested scopes do.
    installed = previous_;
}

ScriptedModalResponder* ScriptedModalResponder::current()
{
    return installed;
}

void ScriptedModalResponder::queueButton(int buttonReturn)
{
    answers_.append(buttonReturn);
}

void ScriptedModalResponder::queueButtonTitled(const QString& title)
{
    answers_.append(title);
}

void ScriptedModalResponder::queueOpenPanelPaths(const QStringList& paths)
{
    answers_.append(OpenPanelAnswer { paths });
}

void ScriptedModalResponder::queueOpenPanelCancel()
{
    answers_.append(OpenPanelAnswer { std::nullopt });
}

int ScriptedModalResponder::takeButtonIndex(const QStringList& buttons, int defaultIndex)
{
    if (answers_.isEmpty() || std::holds_alternative<OpenPanelAnswer>(answers_.first())) {
        ++unanswered_;
        return defaultIndex;
    }
    const Answer answer = answers_.takeFirst();
    // Return codes start at AlertFirstButtonReturn, so 1001 gives index 1. A title that is not
    // among the buttons gives -1.
    qsizetype index = std::holds_alternative<int>(answer) ? std::get<int>(answer) - AlertFirstButtonReturn
                                                          : buttons.indexOf(std::get<QString>(answer));
    // The answer is already used up here, so the next dialog gets the next one.
    if (index < 0 || index >= buttons.size()) {
        qWarning() << "ScriptedModalResponder: no such button among" << buttons << "- pressing the first";
        ++unanswered_;
        index = 0;
    }
    return int(index);
}

std::optional<QStringList> ScriptedModalResponder::takeOpenPanelAnswer()
{
    if (answers_.isEmpty() || !std::holds_alternative<OpenPanelAnswer>(answers_.first())) {
        ++unanswered_;
        return std::nullopt;
    }
    return std::get<OpenPanelAnswer>(answers_.takeFirst()).paths;
}

void ScriptedModalResponder::markLastAsError(const Error& error)
{
    if (shown_.isEmpty())
        return;
    shown_.last().kind = ShownModal::Kind::Error;
    shown_.last().error = error;
}

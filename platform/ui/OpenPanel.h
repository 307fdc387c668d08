#pragma once
// A modal panel for choosing existing files and folders. runModal() returns ModalResponseOK when the
// user confirmed (paths() then holds the choice) and ModalResponseCancel otherwise. While a
// ScriptedModalResponder is installed, the panel is answered from its queue instead of being shown.
#include <QString>
#include <QStringList>

inline constexpr int ModalResponseCancel = 0;
inline constexpr int ModalResponseOK = 1;

class OpenPanel {
public:
    void setCanChooseFiles(bool can) { canChooseFiles_ = can; }
    void setCanChooseDirectories(bool can) { canChooseDirectories_ = can; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    // The title of the confirming button.
    void setPrompt(const QString& prompt) { prompt_ = prompt; }
    QString prompt() const { return prompt_; }

    int runModal();
    // Absolute paths of the chosen items, in order.
    QStringList paths() const { return paths_; }

private:
    int runDialog();

    bool canChooseFiles_ = true;
    bool canChooseDirectories_ = false;
    bool allowsMultipleSelection_ = false;
    QString prompt_;
    QStringList paths_;
};

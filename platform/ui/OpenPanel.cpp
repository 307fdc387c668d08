#include "OpenPanel.h"

#include "ScriptedModalResponder.h"

#include <QFileDialog>
#include <QFileInfo>

int OpenPanel::runModal()
{
    paths_.clear();
    ScriptedModalResponder* responder = ScriptedModalResponder::current();
    if (!responder)
        return runDialog();

    const std::optional<QStringList> answer = responder->takeOpenPanelAnswer();
    if (answer) {
        for (const QString& path : *answer)
            paths_.append(QFileInfo(path).absoluteFilePath());
    }
    const int response = answer ? ModalResponseOK : ModalResponseCancel;
    responder->record({ ShownModal::Kind::OpenPanel, prompt_, {}, AlertStyle::Informational, { prompt_ },
        std::nullopt, response });
    return response;
}

int OpenPanel::runDialog()
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (canChooseDirectories_) {
        // Folders can be chosen; files stay visible, and a chosen file is taken as it is.
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, !canChooseFiles_);
    } else {
        dialog.setFileMode(allowsMultipleSelection_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!prompt_.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, prompt_);
    if (dialog.exec() != QDialog::Accepted)
        return ModalResponseCancel;
    paths_ = dialog.selectedFiles();
    if (!allowsMultipleSelection_ && paths_.size() > 1)
        paths_ = paths_.mid(0, 1);
    return paths_.isEmpty() ? ModalResponseCancel : ModalResponseOK;
}

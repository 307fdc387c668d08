#include "OpenPanel.h"

#include "ScriptedModalResponder.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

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

namespace {

// The folder the last confirmed panel chose from; a panel starts there, or in the home folder.
QString& lastFolder()
{
    static QString folder;
    return folder;
}

// A file dialog that confirms a chosen file as well as a chosen folder: "Select" takes what is chosen;
// opening a folder (double click) goes into it.
class FileAndFolderDialog : public QFileDialog {
public:
    FileAndFolderDialog()
    {
        setOption(QFileDialog::DontUseNativeDialog);
        // Folder mode lets a folder be confirmed; files stay listed and are enabled below.
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, false);
        connect(this, &QFileDialog::currentChanged, this, &FileAndFolderDialog::enableConfirmation, Qt::QueuedConnection);
        if (auto* typedName = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(typedName, &QLineEdit::textChanged, this, &FileAndFolderDialog::enableConfirmation, Qt::QueuedConnection);
    }

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && QFileInfo(chosen.first()).isFile()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    // The folder mode greys the confirming button out for a file; a file can be chosen too.
    void enableConfirmation()
    {
        const QStringList chosen = selectedFiles();
        if (chosen.size() != 1 || !QFileInfo(chosen.first()).isFile())
            return;
        if (auto* buttons = findChild<QDialogButtonBox*>())
            if (QPushButton* confirm = buttons->button(QDialogButtonBox::Open))
                confirm->setEnabled(true);
    }
};

} // namespace

int OpenPanel::runDialog()
{
    std::unique_ptr<QFileDialog> dialog;
    if (canChooseDirectories_ && canChooseFiles_) {
        dialog = std::make_unique<FileAndFolderDialog>();
    } else {
        dialog = std::make_unique<QFileDialog>();
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        if (canChooseDirectories_)
            dialog->setFileMode(QFileDialog::Directory);
        else
            dialog->setFileMode(allowsMultipleSelection_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    dialog->setDirectory(lastFolder().isEmpty() || !QFileInfo(lastFolder()).isDir() ? QDir::homePath() : lastFolder());
    if (!prompt_.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, prompt_);
    if (dialog->exec() != QDialog::Accepted)
        return ModalResponseCancel;
    paths_ = dialog->selectedFiles();
    if (!allowsMultipleSelection_ && paths_.size() > 1)
        paths_ = paths_.mid(0, 1);
    if (!paths_.isEmpty())
        lastFolder() = QFileInfo(paths_.first()).absolutePath();
    return paths_.isEmpty() ? ModalResponseCancel : ModalResponseOK;
}

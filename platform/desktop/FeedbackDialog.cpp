/*
 * Shows a single feedback window and saves its text as a new UTF-8 file in the Feedback service
 * folder. The static entry point reuses a visible dialog or makes a new one. Save writes the file
 * first and closes the dialog only if that worked, while Cancel closes it without writing.
 */
#include "FeedbackDialog.h"

#include "ServiceFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// A QPointer turns null by itself when the dialog is deleted, so it cannot dangle after a close.
QPointer<FeedbackDialog> FeedbackDialog::openDialog_;

FeedbackDialog* FeedbackDialog::showFeedbackDialog(QObject* /*delegate*/, int /*mode*/)
{
    // A closed dialog is on its way to deletion: a new one takes its place.
    if (!openDialog_ || !openDialog_->isVisible()) {
        openDialog_ = new FeedbackDialog;
        openDialog_->setAttribute(Qt::WA_DeleteOnClose);
    }
    openDialog_->show();
    openDialog_->raise();
    openDialog_->activateWindow();
    return openDialog_;
}

FeedbackDialog::FeedbackDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Feedback"));
    auto* prompt = new QLabel(tr("Tell us what works and what does not. Your message is saved on this computer; "
                                 "nothing is sent."));
    prompt->setWordWrap(true);
    editor_ = new QPlainTextEdit;
    auto* buttons = new QDialogButtonBox;
    saveButton_ = buttons->addButton(tr("Save"), QDialogButtonBox::AcceptRole);
    cancelButton_ = buttons->addButton(QDialogButtonBox::Cancel);
    // Save is not wired to accept directly, because a failed save must leave the dialog open.
    connect(saveButton_, &QPushButton::clicked, this, &FeedbackDialog::saveAndClose);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(editor_);
    layout->addWidget(buttons);
    resize(420, 300);
}

QString FeedbackDialog::text() const
{
    return editor_->toPlainText();
}

void FeedbackDialog::setText(const QString& text)
{
    editor_->setPlainText(text);
}

QString FeedbackDialog::feedbackFolderPath()
{
    return serviceFolderPath() + QStringLiteral("/Feedback");
}

// Returns the path of the new file, or an empty string if the folder, the opening or the writing
// fails.
QString FeedbackDialog::saveFeedback() const
{
    const QString folder = serviceSubfolderPath(QStringLiteral("Feedback"));
    if (folder.isEmpty())
        return {};
    const QDateTime now = QDateTime::currentDateTime();
    const QString stem = folder + QStringLiteral("/feedback-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = stem + QStringLiteral(".txt");
    // If the name for this millisecond is taken, tries the endings -2, -3 and so on until one is
    // free.
    for (int n = 2; QFile::exists(path); ++n)
        path = QStringLiteral("%1-%2.txt").arg(stem).arg(n);
    QFile file(path);
    // NewOnly makes the open fail if the file has appeared since the check above, instead of
    // overwriting it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return {};
    // All four values go into one arg call, which replaces the markers in a single pass: a "%1"
    // typed by the user stays as typed.
    const QByteArray content = QStringLiteral("Application: %1 %2\nDate: %3\n\n%4\n")
                                   .arg(QCoreApplication::applicationName(), serviceApplicationVersion(),
                                        now.toString(Qt::ISODate), text())
                                   .toUtf8();
    // Flushing brings out a write error that buffering would otherwise hide until after the path
    // is returned.
    if (file.write(content) != content.size() || !file.flush())
        return {};
    return path;
}

void FeedbackDialog::saveAndClose()
{
    // After a failure the path is empty and the typed text stays in the editor for another try.
    savedFilePath_ = saveFeedback();
    if (!savedFilePath_.isEmpty())
        accept();
}

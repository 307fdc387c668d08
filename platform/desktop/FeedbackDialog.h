#pragma once
// The feedback dialog, kept on this machine: the text the user writes is saved as a file in the Feedback
// folder of the service folder when the user presses "Save". Nothing is sent anywhere.
#include <QDialog>
#include <QPointer>
#include <QString>

class QPlainTextEdit;
class QPushButton;

class FeedbackDialog : public QDialog {
    Q_OBJECT
public:
    enum Mode { DefaultMode = 0 };

    // Shows the one feedback dialog (creating it when none is open) without blocking, and returns it.
    // `delegate` is accepted for the caller's form and not used.
    static FeedbackDialog* showFeedbackDialog(QObject* delegate = nullptr, int mode = DefaultMode);

    explicit FeedbackDialog(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // Writes the text to a new file and returns its path (empty when it could not be written).
    QString saveFeedback() const;
    static QString feedbackFolderPath();

    // The file the last "Save" wrote (empty before).
    QString savedFilePath() const { return savedFilePath_; }

private:
    void saveAndClose();

    QPlainTextEdit* editor_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QString savedFilePath_;
    static QPointer<FeedbackDialog> openDialog_;
};

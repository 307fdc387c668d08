#pragma once
// Long work done in steps on the main thread. Once it has taken longer than about half a second, a
// progress window shows how far it is, and between steps the windows are let paint (window-system and
// posted events, no user input, no timers), so that the application does not look frozen; user input
// waits until the work is done.
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

class BulkProgress {
public:
    static constexpr int defaultShowAfterMs = 500;

    BulkProgress(const QString& label, qsizetype total, QWidget* parent = nullptr, int showAfterMs = defaultShowAfterMs);
    ~BulkProgress();
    BulkProgress(const BulkProgress&) = delete;
    BulkProgress& operator=(const BulkProgress&) = delete;

    // `done` of the total steps are done; cheap enough to call after every step.
    void setDone(qsizetype done);
    bool wasShown() const { return shown_; }

private:
    void show();
    void paintWindows();

    QString label_;
    qsizetype total_;
    QPointer<QWidget> parent_;
    int showAfterMs_;
    QElapsedTimer started_;
    qint64 paintedAtMs_ = 0;
    QPointer<QProgressDialog> dialog_;
    bool shown_ = false;
};

#include "BulkProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace {

// How often a shown progress window moves on and the windows paint.
constexpr qint64 kPaintEveryMs = 30;

} // namespace

BulkProgress::BulkProgress(const QString& label, qsizetype total, QWidget* parent, int showAfterMs)
    : label_(label)
    , total_(total)
    , parent_(parent)
    , showAfterMs_(showAfterMs)
{
    started_.start();
}

BulkProgress::~BulkProgress()
{
    delete dialog_.data();
}

void BulkProgress::setDone(qsizetype done)
{
    const qint64 elapsed = started_.elapsed();
    if (!shown_) {
        if (elapsed < showAfterMs_)
            return;
        show();
    } else if (elapsed - paintedAtMs_ < kPaintEveryMs) {
        return;
    }
    // The dialog counts in int; a long work is shown in thousandths.
    dialog_->setValue(total_ > 0 ? int(std::min<qsizetype>(done, total_) * 1000 / total_) : 0);
    paintWindows();
    paintedAtMs_ = elapsed;
}

void BulkProgress::show()
{
    shown_ = true;
    dialog_ = new QProgressDialog(label_, QString(), 0, 1000, parent_);
    // Not modal: a modal dialog would run the event loop itself, user input and timers included.
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setCancelButton(nullptr);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->show();
}

void BulkProgress::paintWindows()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
}

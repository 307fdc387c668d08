/*
 * Runs a preferences window in which each toolbar item shows one pane, found by its label. Showing
 * the window drops the old panes, lets setupToolbar() supply new ones and displays the first. A
 * switch ends any running fade, resizes the window to the new pane and then either swaps the views
 * or cross-fades them. The current label, the running fade and the view fading out are shared
 * state, and finishFade() brings them back to rest before panes change.
 */
#include "PreferencesWindowController.h"

#include "platform/foundation/Bundle.h"

#include <QAction>
#include <QActionGroup>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QToolBar>

PreferencesWindowController::PreferencesWindowController(QObject* parent)
    : QObject(parent)
    , window_(std::make_unique<Window>())
{
    toolbar_ = new QToolBar(window_.get());
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Without this, the toolbar's context menu would let the user hide it, and with it the way to
    // switch panes.
    toolbar_->toggleViewAction()->setEnabled(false);
    window_->addToolBar(Qt::TopToolBarArea, toolbar_);
    toolbarItems_ = new QActionGroup(toolbar_);
    toolbarItems_->setExclusive(true);

    contentView_ = new QWidget(window_.get());
    window_->setContentView(contentView_);
}

PreferencesWindowController::~PreferencesWindowController() = default;

void PreferencesWindowController::showWindow(QObject*)
{
    removeAllPanes();
    setupToolbar();
    if (!panes_.isEmpty())
        displayViewForLabel(panes_.first().label, false);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void PreferencesWindowController::addView(QWidget* view, const QString& label)
{
    if (!view)
        return;
    // A label names one pane: adding it again replaces the entry and moves it to the end. Deleting
    // the action also takes it out of the toolbar and its group.
    for (qsizetype i = 0; i < panes_.size(); ++i) {
        if (panes_[i].label == label) {
            delete panes_[i].item;
            panes_.removeAt(i);
            break;
        }
    }
    view->setParent(contentView_);
    // An explicitly hidden child stays hidden when the window is shown, until its pane is chosen.
    view->hide();

    auto* item = new QAction(QIcon(Bundle::mainBundle().pathForResource(label, QStringLiteral("png"))), label, toolbar_);
    item->setCheckable(true);
    toolbarItems_->addAction(item);
    toolbar_->addAction(item);
    // The label is captured rather than a pane pointer, since changes to the list can move or
    // remove its entries.
    connect(item, &QAction::triggered, this, [this, label] { displayViewForLabel(label, true); });
    panes_.append({label, view, item});
}

void PreferencesWindowController::displayViewForLabel(const QString& label, bool animate)
{
    const Pane* pane = paneWithLabel(label);
    if (!pane || !pane->view)
        return;
    // Both calls depend on the old label: currentView() reads it, and finishFade() uses it to make
    // a pane still fading in opaque.
    QWidget* previous = currentView();
    finishFade();
    // Needed for calls from code; setChecked() does not emit triggered, so this does not call back
    // in here.
    pane->item->setChecked(true);
    currentLabel_ = label;
    window_->setTitle(label);
    if (previous == pane->view) {
        pane->view->show();
        return;
    }
    resizeWindowTo(pane->view);
    if (animate && previous && previous->isVisible() && fadeDuration_ > 0) {
        crossFade(previous, pane->view);
    } else {
        if (previous)
            previous->hide();
        pane->view->show();
    }
}

QStringList PreferencesWindowController::labels() const
{
    QStringList result;
    for (const Pane& pane : panes_)
        result.append(pane.label);
    return result;
}

QWidget* PreferencesWindowController::currentView() const
{
    const Pane* pane = paneWithLabel(currentLabel_);
    return pane ? pane->view.data() : nullptr;
}

QAction* PreferencesWindowController::toolbarItem(const QString& label) const
{
    const Pane* pane = paneWithLabel(label);
    return pane ? pane->item : nullptr;
}

bool PreferencesWindowController::isFading() const
{
    return !fade_.isNull();
}

const PreferencesWindowController::Pane* PreferencesWindowController::paneWithLabel(const QString& label) const
{
    for (const Pane& pane : panes_) {
        if (pane.label == label)
            return &pane;
    }
    return nullptr;
}

void PreferencesWindowController::removeAllPanes()
{
    // Must come before the list is cleared, because finishFade() looks up the current view in it.
    finishFade();
    for (const Pane& pane : panes_) {
        // The views are only hidden, not deleted; the toolbar actions are deleted.
        if (pane.view)
            pane.view->hide();
        delete pane.item;
    }
    panes_.clear();
    currentLabel_.clear();
}

void PreferencesWindowController::resizeWindowTo(QWidget* view)
{
    // The larger value counts in each direction: a hint of 300 by 200 with a minimum of 400 by 100
    // gives 400 by 200.
    const QSize size = view->sizeHint().expandedTo(view->minimumSizeHint()).expandedTo(view->minimumSize());
    view->setGeometry(QRect(QPoint(0, 0), size));
    contentView_->setFixedSize(size);
    window_->adjustSize();
}

void PreferencesWindowController::crossFade(QWidget* from, QWidget* to)
{
    auto* fadeOut = new QGraphicsOpacityEffect(from);
    auto* fadeIn = new QGraphicsOpacityEffect(to);
    // Set before the view is shown, or it could flash at full opacity.
    fadeIn->setOpacity(0.0);
    from->setGraphicsEffect(fadeOut);
    to->setGraphicsEffect(fadeIn);
    to->show();
    to->raise();

    auto* fade = new QParallelAnimationGroup(this);
    for (auto [effect, start, end] : {std::tuple{fadeOut, 1.0, 0.0}, std::tuple{fadeIn, 0.0, 1.0}}) {
        auto* animation = new QPropertyAnimation(effect, "opacity", fade);
        animation->setDuration(fadeDuration_);
        animation->setStartValue(start);
        animation->setEndValue(end);
    }
    fadingOut_ = from;
    fade_ = fade;
    connect(fade, &QParallelAnimationGroup::finished, this, &PreferencesWindowController::finishFade);
    fade->start();
}

// Ends a cross-fade under way at once: the pane fading out is hidden, the one fading in fully shown.
void PreferencesWindowController::finishFade()
{
    if (fade_) {
        QParallelAnimationGroup* fade = fade_;
        fade_.clear();
        fade->disconnect(this);
        fade->stop();
        // This may run from the group's own finished signal, so the group must outlive the call.
        fade->deleteLater();
    }
    if (fadingOut_) {
        fadingOut_->hide();
        // Removing an effect deletes it, so the animations that drive it are stopped first.
        fadingOut_->setGraphicsEffect(nullptr);
        fadingOut_.clear();
    }
    if (QWidget* shown = currentView())
        shown->setGraphicsEffect(nullptr);
}

// The pane switch of the main window and the active toggle.
#include "AppDelegate.h"

#include "editors/AllSongsTableView.h"
#include "editors/SetlistTableView.h"
#include "library/Setlist.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

// The values are matched against the tags of the pane switch's segments; shwoView() ignores a
// segment with another tag.
enum PaneTag { EditPaneTag = 0, PerformancePaneTag = 1, SongDetailsPaneTag = 2 };
// The tag of the subview that every switch takes out of the container before it builds the pane.
constexpr int kRemovedOnSwitchTag = 1;
constexpr int kPaneWidth = 486;
constexpr int kPaneHeight = 660;
const QPoint kPaneOrigin(3, 5);

} // namespace

// The performance and song-details panes are built from the bottom up: old views out, background
// in, then the pane's view, and the controls last so that the pane does not cover them.
void AppDelegate::shwoView(QObject* sender)
{
    const auto* control = qobject_cast<SegmentedControl*>(sender);
    if (!control || control->selectedSegment() < 0 || !masterView_)
        return;
    const int tag = control->tagForSegment(control->selectedSegment());
    // Tested before anything is removed, so an unknown tag leaves the current pane in place.
    if (tag != EditPaneTag && tag != PerformancePaneTag && tag != SongDetailsPaneTag)
        return;
    removeCurrentPane();
    placeBackgroundAndWindow();
    if (tag == EditPaneTag) {
        if (backgroundView_)
            backgroundView_->move(0, 0);
        if (activeButtonControl)
            masterView_->addSubview(activeButtonControl);
        // Fetched before the table reloads, so that the reload shows the fetched songs.
        fetchAllSongs();
        if (window_)
            window_->makeFirstResponder(setlistTableView_);
        if (allSongsDetailView)
            allSongsDetailView->reloadData();
    } else if (tag == PerformancePaneTag) {
        if (performanceBackgroundView_)
            performanceBackgroundView_->move(0, 0);
        if (performanceView_) {
            performanceView_->setFrameOrigin(kPaneOrigin);
            masterView_->addSubview(performanceView_);
        }
        raiseControls(true);
        showSetlistName();
    } else {
        if (backgroundView_)
            backgroundView_->move(0, 0);
        if (songDetailsView_) {
            songDetailsView_->setFrameOrigin(kPaneOrigin);
            masterView_->addSubview(songDetailsView_);
        }
        raiseControls(true);
        fetchAllSongs();
        if (allSongsDetailView) {
            if (auto* detailWindow = qobject_cast<Window*>(allSongsDetailView->window()))
                detailWindow->makeFirstResponder(allSongsDetailView);
            allSongsDetailView->reloadData();
        }
    }
}

// Needs masterView_, which shwoView() has checked. Each of the two passes picks at most one view,
// searching from the end of the subview list: the first by identity, the second by tag.
void AppDelegate::removeCurrentPane()
{
    const QList<QWidget*> before = masterView_->subviews();
    for (auto it = before.rbegin(); it != before.rend(); ++it) {
        if (*it == performanceView_ || *it == editView_ || *it == songDetailsView_) {
            oldMasterSubview2 = *it;
            break;
        }
    }
    if (oldMasterSubview2)
        View::removeFromSuperview(oldMasterSubview2);
    // Read again because the first pass may have taken a view out; the old list would still hold
    // it, and the tag search could pick it a second time.
    const QList<QWidget*> after = masterView_->subviews();
    for (auto it = after.rbegin(); it != after.rend(); ++it) {
        if (viewTag(*it) == kRemovedOnSwitchTag) {
            oldMasterSubview = *it;
            break;
        }
    }
    if (oldMasterSubview)
        View::removeFromSuperview(oldMasterSubview);
}

void AppDelegate::placeBackgroundAndWindow()
{
    if (mainWindow_) {
        // Keeps the left and top edges where they are.
        const QRect old = mainWindow_->frame();
        // Only the position survives a switch: a window of 900 by 700 at (100, 80) becomes 486 by
        // 660 at (100, 80).
        mainWindow_->setFrame(QRect(old.x(), old.y(), kPaneWidth, kPaneHeight));
    }
    if (backgroundView_)
        masterView_->addSubview(backgroundView_);
}

void AppDelegate::raiseControls(bool withPaneSwitch)
{
    if (withPaneSwitch && topButtons)
        masterView_->addSubview(topButtons);
    if (activeButtonControl)
        masterView_->addSubview(activeButtonControl);
}

void AppDelegate::showSetlistName()
{
    if (!currentSetlist_)
        return;
    if (!myTopListOfSetlistsTableView || myTopListOfSetlistsTableView->numberOfSelectedRows() == 0) {
        currentSetlist_->setStringValue(QStringLiteral("No Selection"));
        return;
    }
    const long long row = myTopListOfSetlistsTableView->selectedRow();
    const QList<ManagedObject*> setlists
        = allSetlistsArrayController_ ? allSetlistsArrayController_->arrangedObjects() : QList<ManagedObject*>();
    // The table's row serves as an index into the controller's arranged objects, so both must keep
    // the same order; the bounds test covers a row beyond the controller's list.
    const auto* setlist = row >= 0 && row < setlists.size() ? dynamic_cast<const Setlist*>(setlists.at(row)) : nullptr;
    if (!setlist)
        return;
    const std::optional<QString> name = setlist->name();
    currentSetlist_->setStringValue(name ? *name : QStringLiteral("Selected Setlist"));
}

// Start-up calls this before it builds the library list, which is drawn from the same controller.
void AppDelegate::fetchAllSongs()
{
    if (allSongsArrayController_)
        allSongsArrayController_->fetch(nullptr);
}

void AppDelegate::activeButton(QObject* sender)
{
    const auto* button = qobject_cast<Button*>(sender);
    Prefs* prefs = sharedPrefs();
    if (!button || !prefs)
        return;
    // Every state but Off counts as active; start-up turns the stored value back into On or Off.
    prefs->setPrefsActive(button->state() != ControlState::Off);
    prefs->saveDataToDisk();
}

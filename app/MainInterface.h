#pragma once
// The main interface: creates the application controller, the settings object and the MIDI engine, the
// main window with its container `masterView`, the three panes with their tables, the three array
// controllers and their bindings, and connects the controller's outlets and the controls' actions.
//
// Layout of the container (486 x 660): the background of the edit pane, which holds the edit pane, fills
// all but the bottom strip; the performance and song-details panes stand at (3, 5) above it; the pane
// switch and the active toggle sit in the bottom strip, so that every pane leaves them visible.
#include "library/LibraryArrayControllers.h"
#include "platform/foundation/NotificationCenter.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class AllSongsTableView;
class AllSongsTableViewController;
class AppDelegate;
class ArrayController;
class Button;
class DragableOrderedSetTableViewDelegate;
class Label;
class MainMidi;
class MidiMessageTableVIew;
class PopUpButton;
class Popover;
class QLayout;
class midiMessageTableViewController;
class Prefs;
class SegmentedControl;
class SetlistTableView;
class TableView;
class TextField;
class TopListOfSetlistsTableView;
class View;
class Window;

class MainInterface {
public:
    MainInterface();
    ~MainInterface();
    MainInterface(const MainInterface&) = delete;
    MainInterface& operator=(const MainInterface&) = delete;

    // Shows the main window and tells the controller that the application has finished launching.
    void launch();

    AppDelegate& appDelegate() const { return *appDelegate_; }
    Prefs& prefs() const { return *prefs_; }
    MainMidi& mainMidi() const { return *mainMidi_; }
    Window* mainWindow() const { return mainWindow_; }

    ArrayController* allSongsArrayController() const { return &arrayControllers_->allSongs(); }
    ArrayController* allSetlistsArrayController() const { return &arrayControllers_->allSetlists(); }
    ArrayController* currentSetlistArrayController() const { return &arrayControllers_->currentSetlist(); }

    View* masterView() const { return masterView_; }
    View* editView() const { return editView_; }
    View* performanceView() const { return performanceView_; }
    View* songDetailsView() const { return songDetailsView_; }
    SegmentedControl* topButtons() const { return topButtons_; }
    Button* activeButton() const { return activeButton_; }
    TextField* searchField() const { return searchField_; }
    TextField* currentSetlist() const { return currentSetlist_; }
    AllSongsTableView* librarySongsTable() const { return aSongsTableView_; }
    AllSongsTableView* songDetailsTable() const { return allSongsDetailView_; }
    TopListOfSetlistsTableView* setlistsTable() const { return topListOfSetlistsTableView_; }
    SetlistTableView* setlistTableView() const { return setlistTableView_; }
    TableView* performanceRunningOrder() const { return performanceRunningOrder_; }
    MidiMessageTableVIew* midiMessageTable() const { return midiMessageTableView_; }
    PopUpButton* midiMessageType() const { return midiMessageType_; }
    PopUpButton* midiChannel() const { return midiChannel_; }
    TextField* progCcNumberTextField() const { return progCcNumberTextField_; }
    TextField* ccValueTextField() const { return ccValueTextField_; }
    midiMessageTableViewController& midiMessageEditor() const { return *midiMessageEditor_; }
    DragableOrderedSetTableViewDelegate& setlistEditor() const { return *setlistEditor_; }
    Popover* fileNamePopover() const { return fileNamePopover_; }
    AllSongsTableViewController* allSongsTableViewController() const { return allSongsTableViewController_.get(); }

private:
    void createWindow();
    void createMenus();
    View* createEditView();
    View* createPerformanceView();
    View* createSongDetailsView();
    QLayout* createOutgoingMessageControls(QWidget* pane);
    QLayout* createSetlistButtons(QWidget* pane);
    void createFileNamePopover();
    void connectOutgoingMessageControls();
    void connectSetlistEditorOutlets();
    void createPaneSwitch();
    void connectOutlets();
    void awakeTables();

    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<MainMidi> mainMidi_;
    std::unique_ptr<AppDelegate> appDelegate_;
    std::unique_ptr<LibraryArrayControllers> arrayControllers_;
    std::unique_ptr<AllSongsTableViewController> allSongsTableViewController_;
    std::unique_ptr<midiMessageTableViewController> midiMessageEditor_;
    std::unique_ptr<DragableOrderedSetTableViewDelegate> setlistEditor_;

    Window* mainWindow_ = nullptr;
    View* mainView_ = nullptr;
    View* masterView_ = nullptr;
    View* backgroundView_ = nullptr;
    View* performanceBackgroundView_ = nullptr;
    View* editView_ = nullptr;
    View* performanceView_ = nullptr;
    View* songDetailsView_ = nullptr;
    SegmentedControl* topButtons_ = nullptr;
    Button* activeButton_ = nullptr;
    TextField* searchField_ = nullptr;
    TextField* currentSetlist_ = nullptr;
    TextField* performanceSetlist_ = nullptr;
    TextField* songDeetsAllSessions_ = nullptr;
    AllSongsTableView* aSongsTableView_ = nullptr;
    AllSongsTableView* allSongsDetailView_ = nullptr;
    TopListOfSetlistsTableView* topListOfSetlistsTableView_ = nullptr;
    SetlistTableView* setlistTableView_ = nullptr;
    Popover* fileNamePopover_ = nullptr;
    Label* songFileInfo_ = nullptr;
    TableView* performanceRunningOrder_ = nullptr;
    MidiMessageTableVIew* midiMessageTableView_ = nullptr;
    PopUpButton* midiMessageType_ = nullptr;
    PopUpButton* midiChannel_ = nullptr;
    TextField* progCcNumberTextField_ = nullptr;
    TextField* ccValueTextField_ = nullptr;

    ObserverToken endpointsObserver_ {};

    // Views that a pane switch may leave without a superview; deleted with the interface.
    QList<QPointer<QWidget>> detachableViews_;
};

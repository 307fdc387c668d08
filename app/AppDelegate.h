#pragma once
// The application controller: start-up and termination, the MIDI performance commands, the project
// opening in the workstation, the main window's panes, the device alerts and MIDI reconnection. The main
// interface fills its outlets before applicationDidFinishLaunching() runs; every field starts empty.
//
// Threads: checkMidi() and checkMidiSpacebar() run on the MIDI receive thread and touch only the
// last-message record, kAsNumber, the two channel settings and the key poster; everything else runs on
// the main thread.
#include "editors/EditorsApplicationDelegate.h"
#include "library/LibraryListCache.h"
#include "library/Prefs.h"
#include "midi/MidiController.h"
#include "platform/desktop/Script.h"
#include "preferences/PreferencesDelegate.h"
#include "platform/desktop/Updater.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Predicate.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

class AllSongsTableView;
class Button;
class MainMidi;
class ManagedObjectContext;
class PersistentStoreCoordinator;
class SegmentedControl;
class SetlistTableView;
class Song;
class StoreStack;
class TableView;
class TextField;

class AppDelegate : public QObject,
                    public MidiController,
                    public PreferencesDelegate,
                    public UpdaterDelegate,
                    public EditorsApplicationDelegate {
    Q_OBJECT
public:
    // The application's two answers to a request to quit.
    enum TerminateReply { TerminateCancel = 0, TerminateNow = 1 };

    AppDelegate();
    ~AppDelegate() override;

    // ---- life cycle (AppDelegate.cpp)
    void applicationDidFinishLaunching();
    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();
    // A request to quit (the Quit command, closing the main window). The quit decision runs once for it,
    // and a request made while a decision is open is that decision's; when it lets the application quit,
    // termination runs and the event loop ends. Returns whether the application terminates.
    bool terminate(QObject* sender);
    // A request to end that no dialog may hold up (a termination signal): the store is saved as it
    // stands, a failure written to the standard error; then termination runs and the event loop ends,
    // with status 1 after a failed save.
    void terminateWithoutAsking();
    // The session manager's request to save: the store and the settings are saved without a dialog, a
    // failure of the store written to the standard error; the application goes on.
    void commitData();
    // The status that the process ends with once termination has run (it runs once in the life of the
    // process); none before.
    std::optional<int> terminationStatus() const { return terminationStatus_; }
    void saveAction(QObject* sender);
    void undo(QObject* sender);
    void redo(QObject* sender);
    void openPreferencesWindow(QObject* sender);
    void openPreferences();
    void showFeedbackDialog(QObject* sender);
    void changePredicate(QObject* sender);
    void checkNumberOfSetlists();
    void blankSetlist(const Notification& notification);
    void updateAllSongDetailView(long long row) override;

    // The object store, created on first request (none while it cannot be opened).
    ManagedObjectContext* managedObjectContext() override;
    PersistentStoreCoordinator* persistentStoreCoordinator();
    StoreStack& storeStack();

    // The library list, one song per project path.
    QList<Song*> returnFilteredArray() override;
    QList<Song*> removeDuplicatesInArray(const QList<Song*>& songs) const override;
    LibraryListCache& libraryListCache() override { return libraryListCache_; }

    // ---- MIDI commands (AppDelegateMidiCommands.cpp)
    void checkMidi() override;
    void checkMidiSpacebar() override;
    void runMyScriptInController();
    void reverseMyScriptInController();
    void runMyScriptUsingProgChangeInController();
    std::optional<long long> kAsNumber() const { return kAsNumber_.load(); }

    // ---- project opening (AppDelegateProjectOpening.cpp)
    void goToLogicProject(QObject* sender);
    void locateScript();
    void mainThreadOpenLogicFile(const std::optional<QString>& path);
    void openLogicFile(const std::optional<QString>& path);
    std::optional<QString> controllerFileToOpen() const { return controllerFileToOpen_; }
    std::optional<QString> logicProXPath() const { return logicProXPath_; }
    QUrl LogicProXURL() const { return LogicProXURL_; }

    // ---- panes and the active toggle (AppDelegatePanes.cpp)
    void shwoView(QObject* sender);
    void activeButton(QObject* sender);

    // ---- device alerts and reconnection (AppDelegateDeviceAlerts.cpp)
    void controllerMidiDeviceChangeAlert() override;
    void controllerMidiDeviceInitialSetAlert() override;
    void midiDevicePopUpAction() override;
    void midiSpacebarTriggerDevicePopUpAction() override;
    bool midiDeviceAlert() const { return midiDeviceAlert_; }
    void setMidiDeviceAlert(bool shown) { midiDeviceAlert_ = shown; }

    // ---- the update service's questions
    bool isUpdaterInTestMode(Updater&) override { return false; }
    bool updaterShouldCheckForPreReleaseUpdates(Updater&) override { return false; }

    // ---- accessors of the outlets
    Prefs* sharedPrefs() override { return sharedPrefs_.load(); }
    void setSharedPrefs(Prefs* prefs) { sharedPrefs_.store(prefs); }
    MainMidi* mainMidiObject() override { return mainMidiObject_.load(); }
    void setMainMidiObject(MainMidi* midi) { mainMidiObject_.store(midi); }
    TableView* midiMessageTableView() const override { return midiMessageTableView_.load(); }
    void setMidiMessageTableView(TableView* table) { midiMessageTableView_.store(table); }

    Window* window() const { return window_; }
    void setWindow(Window* window);
    Updater* updater() const { return updater_; }
    void setUpdater(Updater* updater) { updater_ = updater; }
    ArrayController* allSetlistsArrayController() const { return allSetlistsArrayController_; }
    void setAllSetlistsArrayController(ArrayController* controller);
    ArrayController* allSongsArrayController() const override { return allSongsArrayController_; }
    void setAllSongsArrayController(ArrayController* controller);
    ArrayController* currentSetlistArrayController() const { return currentSetlistArrayController_; }
    void setCurrentSetlistArrayController(ArrayController* controller);
    View* masterView() const override { return masterView_; }
    void setMasterView(View* view) { masterView_ = view; }
    View* mainView() const { return mainView_; }
    void setMainView(View* view) { mainView_ = view; }
    QWidget* backgroundView() const { return backgroundView_; }
    void setBackgroundView(QWidget* view) { backgroundView_ = view; }
    QWidget* performanceBackgroundView() const { return performanceBackgroundView_; }
    void setPerformanceBackgroundView(QWidget* view) { performanceBackgroundView_ = view; }
    SetlistTableView* setlistTableView() const { return setlistTableView_; }
    void setSetlistTableView(SetlistTableView* table) { setlistTableView_ = table; }
    View* editView() const { return editView_; }
    void setEditView(View* view) { editView_ = view; }
    View* songDetailsView() const { return songDetailsView_; }
    void setSongDetailsView(View* view) { songDetailsView_ = view; }
    View* performanceView() const { return performanceView_; }
    void setPerformanceView(View* view) { performanceView_ = view; }
    TextField* currentSetlist() const { return currentSetlist_; }
    void setCurrentSetlist(TextField* field) { currentSetlist_ = field; }
    Window* mainWindow() const { return mainWindow_; }
    void setMainWindow(Window* window) { mainWindow_ = window; }

    // Outlets without accessors of their own in the controller's interface; the main interface fills them.
    TableView* aSongsTableView = nullptr;
    TableView* myTopListOfSetlistsTableView = nullptr;
    AllSongsTableView* allSongsDetailView = nullptr;
    TextField* performanceSetlist = nullptr;
    TextField* songDeetsAllSessions = nullptr;
    SegmentedControl* topButtons = nullptr;
    Button* activeButtonControl = nullptr; // the active toggle, `activeButton` in the interface
    QWidget* oldMasterSubview = nullptr;
    QWidget* oldMasterSubview2 = nullptr;

    // The library list as last built.
    QList<Song*> filteredArray;
    QList<Song*> songsArrayToCheck;

private:
    ArrayController* runningOrderController() const;
    void runProjectOpeningSequence(Song* song, bool runScript);
    void runWorkstationScript();
    void performTerminationSave();
    bool saveWithoutAsking();
    void finishTermination(int status);
    void reconnectMidi();
    void showDeviceAlert(const QString& messageText, const QString& informativeText);
    void removeCurrentPane();
    void placeBackgroundAndWindow();
    void raiseControls(bool withPaneSwitch);
    void showSetlistName();
    void fetchAllSongs();
    void showLibraryAfterUndoOrRedo();

    std::atomic<Prefs*> sharedPrefs_{nullptr};
    std::atomic<MainMidi*> mainMidiObject_{nullptr};
    std::atomic<TableView*> midiMessageTableView_{nullptr};
    std::unique_ptr<StoreStack> storeStack_;
    bool decidingToQuit_ = false;
    std::optional<int> terminationStatus_;
    LibraryListCache libraryListCache_;

    std::optional<Predicate> predicateTemplate;
    bool midiDeviceAlert_ = false;
    AtomicNumberObject kAsNumber_;
    std::unique_ptr<Script> selectedScript;
    std::optional<QString> controllerFileToOpen_;
    OneShotTimer pendingOpening_;
    std::optional<QString> logicProXPath_;
    QUrl LogicProXURL_;
    ObserverToken blankSetlistObserver_;

    QPointer<Window> window_;
    Updater* updater_ = nullptr;
    QPointer<ArrayController> allSetlistsArrayController_;
    QPointer<ArrayController> allSongsArrayController_;
    QPointer<ArrayController> currentSetlistArrayController_;
    View* masterView_ = nullptr;
    View* mainView_ = nullptr;
    QWidget* backgroundView_ = nullptr;
    QWidget* performanceBackgroundView_ = nullptr;
    SetlistTableView* setlistTableView_ = nullptr;
    View* editView_ = nullptr;
    View* songDetailsView_ = nullptr;
    View* performanceView_ = nullptr;
    TextField* currentSetlist_ = nullptr;
    Window* mainWindow_ = nullptr;
};

// Start-up, termination, the menus' actions, the library search and the store and library-list pieces
// the controller composes.
#include "AppDelegate.h"

#include "editors/AllSongsTableView.h"
#include "editors/SetlistTableView.h"
#include "editors/TableNotifications.h"
#include "library/LibraryList.h"
#include "library/LibraryRecords.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "midi/MainMidi.h"
#include "platform/desktop/FeedbackDialog.h"
#include "platform/desktop/IssueReporter.h"
#include "platform/desktop/UsageReport.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/UndoManager.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "preferences/MyPrefsWindowController.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kSearchTemplate = QStringLiteral("(title contains[cd] $searchString)");

// An error's description followed by its reason and the reasons of the errors beneath it, on one line.
QString describedForLog(const Error& error)
{
    QStringList parts {error.localizedDescription()};
    for (std::optional<Error> current = error; current; current = current->underlyingError())
        if (const QString reason = current->localizedFailureReason(); !reason.isEmpty() && !parts.contains(reason))
            parts << reason;
    return parts.join(QLatin1Char(' '));
}

void setFontNamed(TextField* field, const QString& name, double size)
{
    // A missing font leaves the field's own font.
    if (!field)
        return;
    if (const std::optional<QFont> font = Font::fontWithName(name, size))
        field->setFont(*font);
}

} // namespace

AppDelegate::AppDelegate()
    : storeStack_(std::make_unique<StoreStack>())
{
    registerLibraryRecordClasses();
    MidiController::setApplicationDelegate(this);
    PreferencesDelegate::setApplicationDelegate(this);
}

AppDelegate::~AppDelegate()
{
    NotificationCenter::defaultCenter().removeObserver(blankSetlistObserver_);
    if (MidiController::applicationDelegate() == this)
        MidiController::setApplicationDelegate(nullptr);
    if (PreferencesDelegate::applicationDelegate() == this)
        PreferencesDelegate::setApplicationDelegate(nullptr);
}

void AppDelegate::applicationDidFinishLaunching()
{
    UsageReport::sendReport({}, nullptr);
    IssueReporter::setupIssuesController(nullptr, true);
    fetchAllSongs();
    returnFilteredArray();
    checkNumberOfSetlists();
    predicateTemplate = Predicate::fromFormat(kSearchTemplate);
    if (MainMidi* midi = mainMidiObject())
        midi->createMidiPort();
    updateAllSongDetailView(0);
    if (aSongsTableView)
        aSongsTableView->reloadData();
    setFontNamed(performanceSetlist, QStringLiteral("Dosis-SemiBold"), 20);
    setFontNamed(songDeetsAllSessions, QStringLiteral("Dosis-Regular"), 12);
    if (activeButtonControl && sharedPrefs())
        activeButtonControl->setState(sharedPrefs()->prefsActive() ? ControlState::On : ControlState::Off);
    blankSetlistObserver_ = NotificationCenter::defaultCenter().addObserver(
        BlankSetlistNotification, [this](const Notification& notification) { blankSetlist(notification); });
    if (updater_) {
        updater_->setDelegate(this);
        updater_->setAutomaticallyChecksForUpdates(true);
        updater_->checkForUpdatesInBackground();
    }
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    return storeStack_->applicationShouldTerminate() ? TerminateNow : TerminateCancel;
}

void AppDelegate::applicationWillTerminate()
{
    performTerminationSave();
    // The output device's choice is saved with no other setting: it would be lost without this.
    if (const Prefs* prefs = sharedPrefs())
        prefs->saveChangesToDisk();
    if (MainMidi* midi = mainMidiObject())
        midi->disconnectAllMidi();
}

void AppDelegate::performTerminationSave()
{
    // A failure is neither shown nor logged: the application quits all the same. A store that never
    // opened is not tried again on the way out.
    if (storeStack_->hasManagedObjectContext())
        managedObjectContext()->save(nullptr);
}

bool AppDelegate::terminate(QObject*)
{
    if (terminationStatus_ || decidingToQuit_)
        return terminationStatus_.has_value();
    decidingToQuit_ = true;
    const TerminateReply reply = applicationShouldTerminate();
    decidingToQuit_ = false;
    // A termination signal may have ended the application while the decision showed a dialog.
    if (reply == TerminateNow && !terminationStatus_)
        finishTermination(EXIT_SUCCESS);
    return terminationStatus_.has_value();
}

void AppDelegate::terminateWithoutAsking()
{
    if (terminationStatus_)
        return;
    finishTermination(saveWithoutAsking() ? EXIT_SUCCESS : EXIT_FAILURE);
}

void AppDelegate::commitData()
{
    saveWithoutAsking();
    if (const Prefs* prefs = sharedPrefs())
        prefs->saveChangesToDisk();
}

bool AppDelegate::saveWithoutAsking()
{
    // An edit still open in a table is left: finishing it may ask the user (a program number that
    // another song holds).
    if (!storeStack_->hasManagedObjectContext())
        return true;
    ManagedObjectContext* context = managedObjectContext();
    if (!context->hasChanges())
        return true;
    Error error;
    if (context->save(&error))
        return true;
    std::fprintf(stderr, "velmara: the library could not be saved. %s\n", qPrintable(describedForLog(error)));
    return false;
}

void AppDelegate::finishTermination(int status)
{
    terminationStatus_ = status;
    applicationWillTerminate();
    // Ends the main event loop and any nested one (a dialog that is open). An application driven
    // without a running loop (by tests) has none to end.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(status);
}

void AppDelegate::saveAction(QObject*)
{
    storeStack_->saveAction();
}

void AppDelegate::undo(QObject*)
{
    if (UndoManager* undoManager = storeStack_->windowWillReturnUndoManager()) {
        undoManager->undo();
        showLibraryAfterUndoOrRedo();
    }
}

void AppDelegate::redo(QObject*)
{
    if (UndoManager* undoManager = storeStack_->windowWillReturnUndoManager()) {
        undoManager->redo();
        showLibraryAfterUndoOrRedo();
    }
}

void AppDelegate::showLibraryAfterUndoOrRedo()
{
    // The library tables read the library list only when they reload, and every command that changes the
    // songs reloads them itself; an undo or redo can bring back or take away any number of songs.
    if (aSongsTableView)
        aSongsTableView->reloadData();
    if (!allSongsDetailView)
        return;
    allSongsDetailView->reloadData();
    // Songs that come back into an emptied table: the first is selected, as at start-up, so that the
    // message table shows a song's messages again.
    if (allSongsDetailView->selectedRow() < 0 && allSongsDetailView->numberOfRows() > 0)
        allSongsDetailView->selectRowIndexes({0}, false);
}

void AppDelegate::openPreferencesWindow(QObject*)
{
    openPreferences();
}

void AppDelegate::openPreferences()
{
    MyPrefsWindowController::sharedPrefsWindowController().showWindow(nullptr);
}

void AppDelegate::showFeedbackDialog(QObject*)
{
    FeedbackDialog::showFeedbackDialog(nullptr, FeedbackDialog::DefaultMode);
}

ManagedObjectContext* AppDelegate::managedObjectContext()
{
    return storeStack_->managedObjectContext();
}

PersistentStoreCoordinator* AppDelegate::persistentStoreCoordinator()
{
    return storeStack_->persistentStoreCoordinator();
}

StoreStack& AppDelegate::storeStack()
{
    return *storeStack_;
}

QList<Song*> AppDelegate::returnFilteredArray()
{
    if (!allSongsArrayController_)
        return {};
    libraryListCache_.update(allSongsArrayController_);
    songsArrayToCheck = libraryListCache_.songsArrayToCheck();
    filteredArray = libraryListCache_.filteredArray();
    return filteredArray;
}

QList<Song*> AppDelegate::removeDuplicatesInArray(const QList<Song*>& songs) const
{
    return LibraryList::removeDuplicatesInArray(songs);
}

void AppDelegate::changePredicate(QObject* sender)
{
    const auto* field = qobject_cast<TextField*>(sender);
    if (!field || !allSongsArrayController_)
        return;
    const QString text = field->stringValue();
    std::optional<Predicate> filter;
    if (!text.isEmpty() && predicateTemplate)
        filter = predicateTemplate->withSubstitutionVariables({{QStringLiteral("searchString"), text}});
    allSongsArrayController_->setFilterPredicate(filter);
    if (aSongsTableView)
        aSongsTableView->reloadData();
}

void AppDelegate::checkNumberOfSetlists()
{
    ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    FetchRequest request;
    request.entityName = QStringLiteral("Setlist");
    if (!context->executeFetchRequest(request, nullptr).isEmpty())
        return;
    if (auto* setlist = dynamic_cast<Setlist*>(context->insertNewObject(QStringLiteral("Setlist"))))
        setlist->setName(QStringLiteral("new Setlist"));
}

void AppDelegate::blankSetlist(const Notification&)
{
    ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    FetchRequest request;
    request.entityName = QStringLiteral("Setlist");
    request.predicate = Predicate::fromFormat(QStringLiteral("name=nil OR name=''"));
    Error error;
    for (ManagedObject* object : context->executeFetchRequest(request, &error))
        if (auto* setlist = dynamic_cast<Setlist*>(object))
            setlist->setName(QStringLiteral("Setlist"));
}

void AppDelegate::updateAllSongDetailView(long long row)
{
    if (!allSongsDetailView)
        return;
    allSongsDetailView->selectRowIndexes({long(row)}, false);
    if (auto* tableWindow = qobject_cast<Window*>(allSongsDetailView->window()))
        tableWindow->makeFirstResponder(allSongsDetailView);
    allSongsDetailView->reloadData();
}

ArrayController* AppDelegate::runningOrderController() const
{
    if (!setlistTableView_)
        return nullptr;
    const std::optional<BindingInfo> binding = setlistTableView_->infoForBinding(ContentBinding);
    return binding ? qobject_cast<ArrayController*>(binding->observedObject) : nullptr;
}

void AppDelegate::setWindow(Window* window)
{
    window_ = window;
}

void AppDelegate::setAllSetlistsArrayController(ArrayController* controller)
{
    allSetlistsArrayController_ = controller;
}

void AppDelegate::setAllSongsArrayController(ArrayController* controller)
{
    allSongsArrayController_ = controller;
}

void AppDelegate::setCurrentSetlistArrayController(ArrayController* controller)
{
    currentSetlistArrayController_ = controller;
}

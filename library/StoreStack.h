#pragma once
// The application controller's object-store stack: the model, the coordinator with the one XML store
// and the one context, each made on first request and kept for the life of the process once the store
// has opened. While the store cannot be opened there is no coordinator and no context; a request tries
// again and presents the start-up error again, once per turn of the event loop: the many requests of one
// start, or of one user action, show the error once and give none until the event loop next runs.
//
// Where the system saves the context at once (every other record change waits for the next save,
// and every save writes all pending changes of the one context, whoever made them):
//   | who                         | operation                                                        |
//   |-----------------------------|------------------------------------------------------------------|
//   | StoreStack                  | saveAction(); applicationShouldTerminate()                       |
//   | AppDelegate                 | applicationWillTerminate(), before MIDI is disconnected; an      |
//   |                             | error is ignored                                                 |
//   | setlist editor (drops)      | a drop of library songs into a setlist; a file drop into a       |
//   |                             | setlist (after each "logicx" path)                               |
//   | setlist editor (actions)    | adding songs to the current setlist through the open panel;      |
//   |                             | deleting a song from the library and every setlist               |
//   | library table (deleting)    | deleting one song from the library                               |
//   | MIDI-message editor         | editing a MIDI message; adding a MIDI message                    |
// Left for the next save: moving songs within a setlist; adding or removing a setlist and removing
// an entry from the current setlist; program-number and MIDI-output edits; adding songs to the library
// by drop or open panel and deleting all songs; removing a MIDI message; the setlist "new Setlist" made
// at start-up and the renaming of unnamed setlists.
// The editors' own saves and the save at termination ignore a failure, showing and logging nothing;
// the save action, the quit decision and the opening of the store present their errors.
#include "platform/foundation/Error.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class ManagedObjectContext;
class ObjectModel;
class PersistentStoreCoordinator;
class UndoManager;

inline constexpr char StoreStartUpErrorDomain[] = "YOUR_ERROR_DOMAIN";
inline constexpr long StoreStartUpErrorCode = 9999;

class StoreStack {
public:
    StoreStack();
    ~StoreStack();
    StoreStack(const StoreStack&) = delete;
    StoreStack& operator=(const StoreStack&) = delete;

    // "<Application Support>/com.nortig.Velmara" as a file URL.
    QUrl applicationDocumentsDirectory() const;
    // "<store folder>/Marquill.storedata".
    QString storeFilePath() const;

    // The model "VelmaraTwo" from the application's resources, loaded on the first call; none when the
    // resource is missing or damaged.
    ObjectModel* managedObjectModel();
    // The coordinator with the open store; none, after presenting the start-up error, while the store
    // cannot be opened.
    PersistentStoreCoordinator* persistentStoreCoordinator();
    // The one context; none while there is no coordinator.
    ManagedObjectContext* managedObjectContext();
    // Whether a context has been created during this run (no store is opened to answer).
    bool hasManagedObjectContext() const { return context_ != nullptr; }

    // Commits pending edits and saves when there are changes; a failed save is presented.
    void saveAction();
    // The context's undo manager for the main window; none without a context.
    UndoManager* windowWillReturnUndoManager();
    // The quit decision: true to terminate now, false to cancel.
    bool applicationShouldTerminate();

    static inline const QString quitAlertMessage = QStringLiteral("Could not save changes while quitting. Quit anyway?");
    static inline const QString quitAlertInformativeText =
        QStringLiteral("Quitting now will lose any changes you have made since the last successful save");
    static inline const QString quitAnywayButton = QStringLiteral("Quit anyway");
    static inline const QString cancelButton = QStringLiteral("Cancel");

private:
    bool openStore(const QString& folder, QString* failureReason, std::optional<Error>* error);

    // Set while the store has failed to open during this turn of the event loop; the context of the
    // call that clears it.
    bool failedThisTurn_ = false;
    QObject turnEnd_;
    std::unique_ptr<ObjectModel> model_;
    std::unique_ptr<PersistentStoreCoordinator> coordinator_;
    std::unique_ptr<ManagedObjectContext> context_;
};

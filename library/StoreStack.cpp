/*
 * Opens the application's object store on demand and handles saving and quitting around it. A
 * request for the context asks for the coordinator, which examines or creates the store folder,
 * loads the model and adds the XML store; each result is cached only once it has succeeded, so a
 * failure can be tried again later. Saving goes through the same chain and may therefore open the
 * store, whereas the quit decision looks only at a context that already exists.
 */
#include "StoreStack.h"

#include "LibraryRecords.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserFolders.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ObjectModel.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ErrorPresentation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

const QString kStoreFolderName = QStringLiteral("com.nortig.Velmara");
const QString kStoreFileName = QStringLiteral("Marquill.storedata");
const QString kModelName = QStringLiteral("VelmaraTwo");
const QString kModelType = QStringLiteral("objectmodel");

const QString kCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
// openStore() compares against this code to tell a missing folder, which it creates, from one that
// cannot be examined, which ends the attempt.
constexpr long kFileNoSuchFileError = 260;
constexpr long kFileReadUnknownError = 256;
constexpr long kFileWriteUnknownError = 512;

// Stands for each failure to open the store except a file found in the folder's place, which has
// its own text.
const QString kDefaultFailureReason = QStringLiteral("There was an error creating or loading the application's saved data.");
const QString kFoundFileFailureReason = QStringLiteral("Expected a folder to store application data, found a file (%1).");

Error fileError(long code, const QString& path, const QString& reason)
{
    Error error = Error::make(kCocoaErrorDomain, code, QStringLiteral("The operation on “%1” failed.").arg(path), reason);
    error.userInfo.insert(QString::fromLatin1(NSFilePathErrorKey), path);
    return error;
}

// Whether `path` is a folder; no answer, with the error, when it cannot be examined (code 260 when
// nothing is there).
std::optional<bool> isFolder(const QString& path, Error* error)
{
    // The keyword struct is needed because stat is also the name of the function called next. That
    // function follows symbolic links, so a link to a folder counts as a folder.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return S_ISDIR(status.st_mode);
    // Copied at once, because the calls that build the error below may change errno.
    const int problem = errno;
    *error = fileError(problem == ENOENT ? kFileNoSuchFileError : kFileReadUnknownError, path,
        QString::fromLocal8Bit(std::strerror(problem)));
    return std::nullopt;
}

// Wraps the cause in the one error shown to the user. The underlying error is absent when a file
// occupies the folder's place, since no call failed then.
Error startUpError(const QString& failureReason, const std::optional<Error>& underlying)
{
    Error error = Error::make(QString::fromLatin1(StoreStartUpErrorDomain), StoreStartUpErrorCode,
        QStringLiteral("Failed to initialize the application's saved data"), failureReason);
    if (underlying)
        error.setUnderlyingError(*underlying);
    return error;
}

QString localized(const QString& text)
{
    // Without a matching translation Qt returns the source text, so the English wording doubles as
    // key and fallback.
    return QCoreApplication::translate("Localizable", text.toUtf8().constData());
}

} // namespace

StoreStack::StoreStack() = default;
// Defined here, where the types behind the unique_ptr members are complete; the header only
// forward-declares them, and deleting through them there would not compile.
StoreStack::~StoreStack() = default;

QUrl StoreStack::applicationDocumentsDirectory() const
{
    return QUrl::fromLocalFile(QDir(applicationSupportDirectory()).filePath(kStoreFolderName));
}

QString StoreStack::storeFilePath() const
{
    return QDir(applicationDocumentsDirectory().toLocalFile()).filePath(kStoreFileName);
}

ObjectModel* StoreStack::managedObjectModel()
{
    // A failed load leaves model_ empty, so the next call registers the record classes and reads
    // the resource again.
    if (!model_) {
        registerLibraryRecordClasses();
        if (std::optional<ObjectModel> model = ObjectModel::fromFile(Bundle::mainBundle().pathForResource(kModelName, kModelType)))
            model_ = std::make_unique<ObjectModel>(std::move(*model));
    }
    return model_.get();
}

PersistentStoreCoordinator* StoreStack::persistentStoreCoordinator()
{
    // After a failure in this turn coordinator_ is still empty, so this returns null without a new
    // attempt or a second alert.
    if (coordinator_ || failedThisTurn_)
        return coordinator_.get();
    const QString folder = applicationDocumentsDirectory().toLocalFile();
    QString failureReason = kDefaultFailureReason;
    std::optional<Error> error;
    if (!openStore(folder, &failureReason, &error)) {
        // Set before the alert, whose event loop can bring further requests for the store; they
        // then get null instead of opening another alert.
        failedThisTurn_ = true;
        presentError(startUpError(failureReason, error));
        // Queued after the alert has closed, so that its own event loop does not end the turn.
        QTimer::singleShot(0, &turnEnd_, [this] { failedThisTurn_ = false; });
    }
    return coordinator_.get();
}

// Examines the folder and adds the store; on failure the reason and the error, when there is one, tell why.
bool StoreStack::openStore(const QString& folder, QString* failureReason, std::optional<Error>* error)
{
    Error folderError;
    const std::optional<bool> folderExists = isFolder(folder, &folderError);
    // Three outcomes are told apart: true goes on to the model, false means something other than a
    // folder is there, and no answer leaves the decision to the error code.
    if (folderExists && !*folderExists) {
        *failureReason = kFoundFileFailureReason.arg(folder);
        return false;
    }
    if (!folderExists) {
        if (folderError.code != kFileNoSuchFileError) {
            *error = folderError;
            return false;
        }
        // mkpath() also creates missing parent folders, and it succeeds if the folder has come
        // into being since the check.
        if (!QDir().mkpath(folder)) {
            *error = fileError(kFileWriteUnknownError, folder, QStringLiteral("The folder could not be created."));
            return false;
        }
    }
    ObjectModel* model = managedObjectModel();
    if (!model) {
        *error = fileError(kFileReadUnknownError, Bundle::mainBundle().resourcePath(),
            QStringLiteral("The object model %1 is missing or damaged.").arg(kModelName));
        return false;
    }
    auto coordinator = std::make_unique<PersistentStoreCoordinator>(*model);
    Error addError;
    if (!coordinator->addPersistentStore(QString::fromLatin1(XMLStoreType), storeFilePath(), &addError)) {
        *error = addError;
        return false;
    }
    // Handed over only after the store was added, so a non-null coordinator_ means an open store;
    // on the failure paths above the local one is destroyed.
    coordinator_ = std::move(coordinator);
    return true;
}

ManagedObjectContext* StoreStack::managedObjectContext()
{
    if (context_)
        return context_.get();
    // A null result is not cached, so a later request can still succeed.
    PersistentStoreCoordinator* coordinator = persistentStoreCoordinator();
    if (!coordinator)
        return nullptr;
    context_ = std::make_unique<ManagedObjectContext>();
    context_->setPersistentStoreCoordinator(coordinator);
    return context_.get();
}

void StoreStack::saveAction()
{
    ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    // Comes before the check for changes, so that a value still being edited counts as one.
    context->commitEditing();
    Error error;
    if (context->hasChanges() && !context->save(&error))
        presentError(error);
}

UndoManager* StoreStack::windowWillReturnUndoManager()
{
    ManagedObjectContext* context = managedObjectContext();
    return context ? context->undoManager() : nullptr;
}

bool StoreStack::applicationShouldTerminate()
{
    // Reads the member instead of calling managedObjectContext(), which could open the store and
    // present its start-up error while quitting.
    if (!context_)
        return true;
    // An edit that cannot be committed keeps the application running, so the user can correct it.
    if (!context_->commitEditing())
        return false;
    if (!context_->hasChanges())
        return true;
    Error error;
    if (context_->save(&error))
        return true;
    // A true answer from presentError() cancels quitting without the second question.
    if (presentError(error))
        return false;
    Alert alert;
    alert.setMessageText(localized(quitAlertMessage));
    alert.setInformativeText(localized(quitAlertInformativeText));
    // The order matters: the return value below takes the first button as consent to quit.
    alert.addButtonWithTitle(localized(quitAnywayButton));
    alert.addButtonWithTitle(localized(cancelButton));
    // Quitting now loses the unsaved changes: only a deliberate click does it.
    alert.setDestructive(true);
    return alert.runModal() == AlertFirstButtonReturn;
}

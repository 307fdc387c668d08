// The store file as the application opens it: any bytes in its place go through the store reader and the
// context's load, within the time and memory budget. A refused file must be left as it was. A store that
// opens takes what a user's session does to it: a new record of every kind, linked as the editors link
// them, the deletion of one record of every kind, and a save. The saved file must open again, hold the
// records the context held, and read back to exactly the bytes that were written.
#include "fuzz/DecodingBudget.h"
#include "fuzz/FuzzSupport.h"
#include "library/LibraryRecords.h"
#include "platform/foundation/Bundle.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QFile>

#include <memory>
#include <optional>

namespace {

const QString kStoreFileName = QStringLiteral("Marquill.storedata");

ObjectModel& model()
{
    static std::optional<ObjectModel> model;
    if (!model) {
        registerLibraryRecordClasses();
        Error error;
        model = ObjectModel::fromFile(
            Bundle::mainBundle().pathForResource(QStringLiteral("VelmaraTwo"), QStringLiteral("objectmodel")), &error);
        fuzzing::require(
            model.has_value(), "the object model does not load", [&] { return error.localizedDescription(); });
    }
    return *model;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void replaceFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    fuzzing::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
        "cannot write the store file", [&] { return file.errorString(); });
}

// A coordinator with the store at `path` and a context that has loaded it, or nothing when it is refused.
struct OpenStore {
    std::unique_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
};

OpenStore open(const QString& path, Error* error)
{
    OpenStore store { std::make_unique<PersistentStoreCoordinator>(model()), nullptr };
    if (!store.coordinator->addPersistentStore(QString::fromLatin1(XMLStoreType), path, error))
        return {};
    store.context = std::make_unique<ManagedObjectContext>();
    store.context->setPersistentStoreCoordinator(store.coordinator.get());
    return store;
}

QList<ManagedObject*> liveRecords(ManagedObjectContext& context, const QString& entityName)
{
    FetchRequest request;
    request.entityName = entityName;
    return context.executeFetchRequest(request);
}

// A new song in a new setlist, with a new message, a new install record; then the first record of every
// kind is deleted (with what its delete rule takes along).
void editAsAUserWould(ManagedObjectContext& context)
{
    ManagedObject* setlist = context.insertNewObject(QStringLiteral("Setlist"));
    ManagedObject* song = context.insertNewObject(QStringLiteral("Song"));
    ManagedObject* message = context.insertNewObject(QStringLiteral("MidiMessage"));
    context.insertNewObject(QStringLiteral("Install"));
    if (song) {
        song->setValueForKey(QStringLiteral("New & <Song>"), QStringLiteral("title"));
        song->setValueForKey(QStringLiteral("/new/New.logicx"), QStringLiteral("path"));
        song->setValueForKey(qlonglong(1), QStringLiteral("midiIn"));
        if (setlist)
            setlist->addObjectForKey(song, QStringLiteral("song"));
        if (message)
            song->addObjectForKey(message, QStringLiteral("midiMessage"));
    }
    for (const EntityDescription& entity : model().entities()) {
        const QList<ManagedObject*> records = liveRecords(context, entity.name);
        if (!records.isEmpty())
            context.deleteObject(records.first());
    }
}

qsizetype liveRecordCount(ManagedObjectContext& context)
{
    qsizetype count = 0;
    for (const EntityDescription& entity : model().entities())
        count += liveRecords(context, entity.name).size();
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::usePrivateHome();
    // The resources are found beside the program, which the application object knows.
    fuzzing::startApplication();
    model();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzing::usePrivateHome() + QLatin1Char('/') + kStoreFileName;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    replaceFile(path, input);

    Error error;
    OpenStore store;
    withinBudget("opening the store", [&] { store = open(path, &error); });
    if (!store.context) {
        fuzzing::require(contentOf(path) == input, "a refused store file was changed");
        return 0;
    }

    editAsAUserWould(*store.context);
    fuzzing::require(
        store.context->save(&error), "an edited store cannot be saved", [&] { return error.localizedFailureReason(); });
    const QByteArray saved = contentOf(path);

    Error againError;
    OpenStore again = open(path, &againError);
    fuzzing::require(again.context != nullptr, "the store's own save is refused",
        [&] { return againError.localizedFailureReason(); });
    fuzzing::require(liveRecordCount(*again.context) == liveRecordCount(*store.context),
        "the saved store holds other records than the context did");
    StoreContents reread;
    PersistentStoreCoordinator::readStoreFile(path, model(), &reread, nullptr);
    fuzzing::require(PersistentStoreCoordinator::serialize(reread, model()) == saved,
        "the saved store does not read back to what was written");
    return 0;
}

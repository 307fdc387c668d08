/*
 * Sets up three controllers on one managed object context. Songs and setlists are fetched, while
 * the third controller gets its content through a binding to the setlists. Entity names, sorting
 * and the binding are all in place before the fetches run.
 */
#include "LibraryArrayControllers.h"

#include "LibraryList.h"
#include "OrderedSetArrayValueTransformer.h"

namespace {

// The first function turns the stored ordered set into a list for reading, the second turns an
// edited list back.
ContentArrayTransformer orderedSetTransformer()
{
    return {[](const QVariant& value) {
                return OrderedSetArrayValueTransformer().transformedValue(value).value<QList<ManagedObject*>>();
            },
        [](const QList<ManagedObject*>& array) {
            return OrderedSetArrayValueTransformer().reverseTransformedValue(QVariant::fromValue(array));
        }};
}

} // namespace

LibraryArrayControllers::LibraryArrayControllers(ManagedObjectContext* context)
{
    allSongs_.setEntityName(QStringLiteral("Song"));
    allSongs_.setSortDescriptors(LibraryList::allSongsSortDescriptor());
    allSongs_.setManagedObjectContext(context);

    allSetlists_.setEntityName(QStringLiteral("Setlist"));
    allSetlists_.setSortDescriptors(LibraryList::allSetlistsSortDescriptor());
    allSetlists_.setManagedObjectContext(context);

    // Gets no sort descriptors, so the setlist's own order stands.
    currentSetlist_.setEntityName(QStringLiteral("Song"));
    currentSetlist_.setManagedObjectContext(context);
    currentSetlist_.bindContentArray(&allSetlists_, QStringLiteral("song"), orderedSetTransformer());
    currentSetlist_.setAvoidsEmptySelection(false);

    if (context) {
        allSongs_.fetch();
        allSetlists_.fetch();
    }
}

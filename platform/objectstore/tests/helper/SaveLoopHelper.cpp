// Saves the store given as argument again and again, each time with every item's number set to the
// generation, and reports on stdout before and after each save; the crash test kills it mid-save.
#include "../TestModel.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    OpenStore store = openStore(QString::fromLocal8Bit(argv[1]));
    if (!store.opened)
        return 3;
    FetchRequest request;
    request.entityName = QStringLiteral("Item");
    const QList<ManagedObject*> items = store.context->executeFetchRequest(request);
    for (qlonglong generation = 1;; ++generation) {
        for (ManagedObject* item : items)
            item->setValueForKey(generation, QStringLiteral("number"));
        std::printf("saving %lld\n", generation);
        std::fflush(stdout);
        if (!store.context->save())
            return 4;
        std::printf("saved %lld\n", generation);
        std::fflush(stdout);
    }
}

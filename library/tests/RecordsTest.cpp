/*
 * Tests the record classes of the library on a real store in a temporary home. Records are
 * inserted through the context of a store stack, changed through their typed accessors, saved, and
 * then fetched again from a second stack that knows only the file. That covers the values, the
 * difference between none and empty, the creation stamp, and the order and two-sidedness of
 * relationships. Record pointers belong to the stack they came from, so after a reopen the tests
 * fetch the records anew.
 */
#include "library/Install.h"
#include "library/MidiMessage.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/TemporaryHome.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// The entity name and the cast both come from T, so an object made with another class would appear
// in the list as null.
template <typename T>
QList<T*> fetchAll(ManagedObjectContext* context)
{
    FetchRequest request;
    request.entityName = QString::fromLatin1(T::entityName());
    QList<T*> records;
    for (ManagedObject* object : context->executeFetchRequest(request))
        records.append(dynamic_cast<T*>(object));
    return records;
}

// Gives null when the context creates an object that is not a T, which is what the first test
// relies on.
template <typename T>
T* insert(ManagedObjectContext* context)
{
    return dynamic_cast<T*>(context->insertNewObject(QString::fromLatin1(T::entityName())));
}

class RecordsTest : public ::testing::Test {
protected:
    // Looked up at every call, because saveAndReopen replaces the stack and with it the context.
    ManagedObjectContext* context() { return stack_->managedObjectContext(); }
    // Saves and reads the store back in a new stack, as the next run of the application would.
    void saveAndReopen()
    {
        // The save has to come first, as the new stack sees only what is on disk. The new stack is
        // built before the assignment destroys the old one.
        ASSERT_TRUE(context()->save());
        stack_ = std::make_unique<StoreStack>();
        ASSERT_NE(context(), nullptr);
    }

    // The order of the members matters: the home and the responder are in place before the stack
    // is created and are still there when it is destroyed.
    testsupport::TemporaryHome home_;
    ScriptedModalResponder responder_;
    std::unique_ptr<StoreStack> stack_ = std::make_unique<StoreStack>();
};

} // namespace

TEST_F(RecordsTest, EveryEntityHasItsClassAndFields)
{
    const ObjectModel* model = stack_->managedObjectModel();
    ASSERT_NE(model, nullptr);
    // The names are compared as lists, so their order in the model counts as well, not just their
    // presence.
    const QList<std::pair<QString, QStringList>> fields {
        {QStringLiteral("Song"), {"ccValue", "midiIn", "midiOutChannel", "midiOutEnabled", "midiOutMessageType", "path",
                                     "progOrCcNumber", "title"}},
        {QStringLiteral("Setlist"), {"dateCreated", "name"}},
        {QStringLiteral("MidiMessage"), {"mMccValue", "mMinterface", "mMinterfaceUniqueID", "mMmessageType",
                                            "mMprogOrCcNumber", "mMchannel"}},
        {QStringLiteral("Install"), {"stamp"}},
    };
    for (const auto& [entity, attributes] : fields) {
        const EntityDescription* description = model->entity(entity);
        ASSERT_NE(description, nullptr) << entity.toStdString();
        QStringList names;
        for (const AttributeDescription& attribute : description->attributes)
            names.append(attribute.name);
        EXPECT_EQ(names, attributes) << entity.toStdString();
    }
    // Not null means that the entity exists and that its objects have the matching C++ class.
    EXPECT_NE(insert<Song>(context()), nullptr);
    EXPECT_NE(insert<Setlist>(context()), nullptr);
    EXPECT_NE(insert<MidiMessage>(context()), nullptr);
    EXPECT_NE(insert<Install>(context()), nullptr);
}

TEST_F(RecordsTest, FieldsKeepTheirValuesOrNoneAcrossASave)
{
    Song* song = insert<Song>(context());
    song->setTitle(QStringLiteral("Opener"));
    song->setPath(QStringLiteral("/Music/Opener.logicx"));
    song->setMidiIn(300); // no range is enforced
    song->setMidiOutEnabled(1);
    song->setMidiOutChannel(-3);
    song->setMidiOutMessageType(1);
    song->setProgOrCcNumber(64);
    // Only the title is set here, to an empty text, so the fields left alone can be compared with
    // one that is set but empty.
    Song* bare = insert<Song>(context());
    bare->setTitle(QString());
    MidiMessage* message = insert<MidiMessage>(context());
    // This is -2147483648, the lowest 32-bit value, written as a subtraction.
    message->setMMinterfaceUniqueID(-2147483647LL - 1);
    message->setMMinterface(100);
    message->setMMchannel(15);
    insert<Install>(context())->setStamp(7);
    saveAndReopen();

    const QList<Song*> songs = fetchAll<Song>(context());
    ASSERT_EQ(songs.size(), 2);
    // The songs are expected in the order of their insertion: the filled one, then the bare one.
    EXPECT_EQ(songs[0]->title(), QStringLiteral("Opener"));
    EXPECT_EQ(songs[0]->path(), QStringLiteral("/Music/Opener.logicx"));
    EXPECT_EQ(songs[0]->midiIn(), 300);
    EXPECT_EQ(songs[0]->midiOutEnabled(), 1);
    EXPECT_EQ(songs[0]->midiOutChannel(), -3);
    EXPECT_EQ(songs[0]->midiOutMessageType(), 1);
    EXPECT_EQ(songs[0]->progOrCcNumber(), 64);
    // Never set, so it comes back as none and not as 0.
    EXPECT_EQ(songs[0]->ccValue(), std::nullopt);
    EXPECT_EQ(songs[1]->title(), QString()); // the empty text, not none
    EXPECT_EQ(songs[1]->path(), std::nullopt);
    EXPECT_EQ(songs[1]->midiIn(), std::nullopt);
    const QList<MidiMessage*> messages = fetchAll<MidiMessage>(context());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0]->mMinterfaceUniqueID(), -2147483648LL);
    EXPECT_EQ(messages[0]->mMinterface(), 100);
    EXPECT_EQ(messages[0]->mMchannel(), 15);
    EXPECT_EQ(messages[0]->mMmessageType(), std::nullopt);
    EXPECT_EQ(fetchAll<Install>(context()).first()->stamp(), 7);
}

TEST_F(RecordsTest, ASetlistIsStampedWhenInsertedAndKeepsTheStampWhenReadBack)
{
    // The clock is read on both sides of the insertion, so the stamp must lie between the two
    // readings.
    const QDateTime before = QDateTime::currentDateTime();
    Setlist* setlist = insert<Setlist>(context());
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_TRUE(setlist->dateCreated());
    EXPECT_GE(*setlist->dateCreated(), before);
    EXPECT_LE(*setlist->dateCreated(), after);
    EXPECT_EQ(setlist->name(), std::nullopt);
    // Copied now, since the record goes with the old stack. An equal stamp after the reopen shows
    // that reading a setlist does not stamp it again.
    const QDateTime stamp = *setlist->dateCreated();
    saveAndReopen();
    const QList<Setlist*> setlists = fetchAll<Setlist>(context());
    ASSERT_EQ(setlists.size(), 1);
    EXPECT_EQ(setlists[0]->dateCreated(), stamp);
}

TEST_F(RecordsTest, RunningOrderAndMessageOrderReadBackAsSaved)
{
    Setlist* setlist = insert<Setlist>(context());
    QList<Song*> order;
    for (const QString& title : {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}) {
        Song* song = insert<Song>(context());
        song->setTitle(title);
        order.append(song);
    }
    // The order is c, a, b; inserting b at 0, though it is already a member, moves it and gives b,
    // c, a.
    setlist->setSong(order);
    setlist->insertSong(order[2], 0); // b moves to the front
    EXPECT_EQ(order[0]->setlist(), setlist);
    for (int i = 0; i < 3; ++i) {
        MidiMessage* message = insert<MidiMessage>(context());
        // The messages of c get 10, 9 and 8.
        message->setMMprogOrCcNumber(10 - i);
        order[0]->addMidiMessageObject(message);
    }
    // Message 10 goes from c to a. Adding it there also takes it away from c, which keeps 9 and 8.
    MidiMessage* moved = order[0]->midiMessage().first();
    order[1]->addMidiMessageObject(moved); // a message belongs to one song only
    EXPECT_EQ(moved->song(), order[1]);
    EXPECT_EQ(order[0]->midiMessage().size(), 2);
    saveAndReopen();

    const QList<Setlist*> setlists = fetchAll<Setlist>(context());
    ASSERT_EQ(setlists.size(), 1);
    QStringList titles;
    for (Song* song : setlists[0]->song()) {
        titles.append(*song->title());
        EXPECT_EQ(song->setlist(), setlists[0]);
    }
    EXPECT_EQ(titles, (QStringList {"b", "c", "a"}));
    // In the order b, c, a, index 1 is c with its two remaining messages and index 2 is a with the
    // moved one.
    const QList<MidiMessage*> messages = setlists[0]->song()[1]->midiMessage();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0]->mMprogOrCcNumber(), 9);
    EXPECT_EQ(messages[1]->mMprogOrCcNumber(), 8);
    EXPECT_EQ(setlists[0]->song()[2]->midiMessage().first()->mMprogOrCcNumber(), 10);
}

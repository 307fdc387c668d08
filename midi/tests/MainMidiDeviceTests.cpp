// Device identity: positions and unique IDs, the stored devices, removal checks and the name lists.
#include "EngineFixture.h"
#include "midi/MidiCallbacks.h"
#include "midi/MidiNotifications.h"
#include "platform/foundation/NotificationCenter.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Adds a count of the device-changed notifications to the engine fixture. The observer is
// registered after the base is set up and removed before it is torn down, so posts made while the
// engine shuts down are not counted.
class DeviceTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        observer = NotificationCenter::defaultCenter().addObserver(
            MidiDeviceChangedNotification, [this](const Notification& notification) {
                EXPECT_FALSE(notification.object.isValid());
                ++deviceChangedPosts;
            });
    }
    void TearDown() override
    {
        // The observer holds a pointer to this fixture and the notification center outlives it, so
        // it must be gone before the fixture is.
        NotificationCenter::defaultCenter().removeObserver(observer);
        EngineFixture::TearDown();
    }

    // The raw settings on disk. Comparing them before and after a call shows whether it saved; a
    // file that cannot be opened reads as empty.
    QByteArray settingsFile() const
    {
        QFile file(Prefs::dataFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ObserverToken observer;
    std::atomic<int> deviceChangedPosts{0};
};

TEST_F(DeviceTest, DestinationPositionsLeaveOutTheOwnVirtualInputWhereverItStands)
{
    // First the own input is created ahead of A and B, then after them. The positions must be 0
    // and 1 both times, so it cannot simply be skipped as the first entry.
    for (const bool ownFirst : {true, false}) {
        if (ownFirst)
            createEngine();
        const auto a = devices->addDestination({"A", "A name", "", 11});
        const auto b = devices->addDestination({"B", "B name", "", 22});
        if (!ownFirst)
            engine->createMidiPort();
        engine->populateNameCopyArrayForDestination();
        EXPECT_EQ(engine->mNameCopyArrayForDest(), QStringList({"A name", "B name"})) << ownFirst;
        EXPECT_EQ(engine->getUniqueIDOfMidiDestination(0), 11) << ownFirst;
        EXPECT_EQ(engine->getUniqueIDOfMidiDestination(1), 22) << ownFirst;
        // A position past the end or below zero gives the ID 0, the value that stands for no
        // device.
        EXPECT_EQ(engine->getUniqueIDOfMidiDestination(2), 0) << ownFirst;
        EXPECT_EQ(engine->getUniqueIDOfMidiDestination(-1), 0) << ownFirst;
        EXPECT_EQ(engine->returnMidiDeviceForDestinationUsingUniqueID(22), 1) << ownFirst;
        // 100 is the answer for an ID that is not found, and the own input's ID counts as not
        // found too.
        EXPECT_EQ(engine->returnMidiDeviceForDestinationUsingUniqueID(99), 100) << ownFirst;
        EXPECT_EQ(engine->returnMidiDeviceForDestinationUsingUniqueID(MainMidi::virtualInputUniqueID), 100);
        // Empties the system for the second pass, where A and B have to come before the own input.
        devices->removeDevice(a);
        devices->removeDevice(b);
        engine->disconnectAllMidi();
    }
}

TEST_F(DeviceTest, NoSourceListsNoDeviceAndStoresUniqueIDZero)
{
    createEngine(false);
    prefs->setPrefsSelectedMidiDeviceUniqueID(55);
    engine->populateNameCopyArray();
    EXPECT_EQ(engine->mNameCopyArray(), QStringList({"No Device"}));
    testing::internal::CaptureStdout();
    // Position 0 does not exist without sources, so 0 replaces the stored 55.
    engine->grabAndStoreMidiSourceAsUniqueID(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  unique ID ?? 0\n");
    EXPECT_EQ(prefs->prefsSelectedMidiDeviceUniqueID(), 0);
}

TEST_F(DeviceTest, NoDestinationListsNoDeviceOnlyOwnVirtualInputListsNothing)
{
    createEngine(false);
    engine->populateNameCopyArrayForDestination();
    EXPECT_EQ(engine->mNameCopyArrayForDest(), QStringList({"No Device"}));
    engine->createMidiPort();
    engine->populateNameCopyArrayForDestination();
    // The placeholder is for a system without destinations. Here there is one, but it is left out,
    // so the list stays empty.
    EXPECT_TRUE(engine->mNameCopyArrayForDest().isEmpty());
}

TEST_F(DeviceTest, EndpointsWithoutDisplayNameAreListedAsMidiInAndMidiOut)
{
    // The plain name "s" is set and only the display name is empty: the list does not fall back to
    // the plain name.
    devices->addSource({"s", "", "", 1});
    devices->addDestination({"d", "", "", 2});
    createEngine(false);
    engine->populateNameCopyArray();
    engine->populateNameCopyArrayForDestination();
    EXPECT_EQ(engine->mNameCopyArray(), QStringList({"Midi In"}));
    EXPECT_EQ(engine->mNameCopyArrayForDest(), QStringList({"Midi Out"}));
}

TEST_F(DeviceTest, ListNamesAreCutAtSixtyThreeCharactersAndRefillTheSameList)
{
    const QString longName = QString(70, QLatin1Char('x'));
    const auto first = devices->addSource({"long", longName, "", 1});
    createEngine();
    // The address is kept to show that refilling changes the list in place, so a reference held by
    // a caller sees the new names.
    const QStringList* list = &engine->mNameCopyArray();
    engine->populateNameCopyArray();
    // 70 characters are cut to 63. The own virtual output is listed here, unlike the own virtual
    // input in the destination list.
    EXPECT_EQ(engine->mNameCopyArray(), QStringList({QString(63, QLatin1Char('x')), MainMidi::virtualOutputName}));
    devices->removeDevice(first);
    engine->populateNameCopyArray();
    EXPECT_EQ(&engine->mNameCopyArray(), list);
    EXPECT_EQ(*list, QStringList({MainMidi::virtualOutputName}));
}

TEST_F(DeviceTest, GrabbingASourceStoresItsUniqueIDAndSaves)
{
    devices->addSource({"A", "A", "", 10});
    // Unique IDs are signed, so a negative one must be stored and read back as it is.
    devices->addSource({"B", "B", "", -20});
    createEngine(false);
    const QByteArray before = settingsFile();
    testing::internal::CaptureStdout();
    engine->grabAndStoreMidiSourceAsUniqueID(1);
    engine->grabAndStoreMidiSpacebarSourceAsUniqueID(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  unique ID ?? -20\n  unique ID ?? 10\n");
    EXPECT_EQ(prefs->prefsSelectedMidiDeviceUniqueID(), -20);
    EXPECT_EQ(prefs->prefsSelectedSpacebarMidiDeviceUniqueID(), 10);
    EXPECT_NE(settingsFile(), before);
    // A second settings object reads the file again, which shows that the IDs reached the disk and
    // not just the object in memory.
    Prefs reread;
    EXPECT_EQ(reread.prefsSelectedMidiDeviceUniqueID(), -20);
    EXPECT_EQ(reread.prefsSelectedSpacebarMidiDeviceUniqueID(), 10);
    EXPECT_EQ(prefs->prefsSelectedMidiDevice(), 0); // positions are the caller's to write

    testing::internal::CaptureStdout();
    // With two sources the valid positions are 0 and 1. One below and one above both store 0 and
    // so clear the earlier choice.
    engine->grabAndStoreMidiSourceAsUniqueID(-1);
    engine->grabAndStoreMidiSpacebarSourceAsUniqueID(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  unique ID ?? 0\n  unique ID ?? 0\n");
    EXPECT_EQ(prefs->prefsSelectedMidiDeviceUniqueID(), 0);
    EXPECT_EQ(prefs->prefsSelectedSpacebarMidiDeviceUniqueID(), 0);
}

TEST_F(DeviceTest, ChoosingADestinationStoresItsUniqueIDAndSavesSilently)
{
    createEngine();
    devices->addDestination({"A", "A", "", 31});
    testing::internal::CaptureStdout();
    // Position 0 is A although the own virtual input was created before it, since positions leave
    // that input out.
    engine->newConnectToMidiDestination(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(prefs->prefsSelectedMidiDeviceDestinationUniqueID(), 31);
    EXPECT_EQ(Prefs().prefsSelectedMidiDeviceDestinationUniqueID(), 31);
}

// One stored unique ID with the alerts and the position it should lead to. An empty position means
// that the stored one was cleared.
struct UpdateCase {
    const char* what;
    int32_t storedUniqueID;
    std::vector<QString> expectedCalls;
    std::optional<long long> expectedPosition;
};

class InputDeviceUpdateTest : public DeviceTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(InputDeviceUpdateTest, PositionFollowsTheUniqueIDAndAMissingDeviceAsksForAnAlert)
{
    devices->addSource({"A", "A", "", 1});
    devices->addSource({"B", "B", "", 2});
    devices->addSource({"B again", "B again", "", 2});
    createEngine(false);
    // No source stands at 7, so a position left alone can be told from one that was found.
    prefs->setPrefsSelectedMidiDevice(7);
    prefs->setPrefsSelectedMidiDeviceUniqueID(GetParam().storedUniqueID);
    // Read after the settings above were made, so a difference can come only from the update
    // itself.
    const QByteArray before = settingsFile();
    engine->updateMidiDevicePopupSelection();
    std::vector<QString> calls;
    for (const RecordedCall& call : controller.calls())
        calls.push_back(call.name);
    EXPECT_EQ(calls, GetParam().expectedCalls) << GetParam().what;
    EXPECT_EQ(prefs->prefsSelectedMidiDevice(), GetParam().expectedPosition) << GetParam().what;
    EXPECT_EQ(settingsFile(), before) << "nothing saved";
}

// The sources are A at 0 and two with ID 2 at 1 and 2. The search goes on after a match, so ID 2
// ends at 2. ID 99 clears the position and asks for an alert; ID 0 asks for a different alert and
// leaves the 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputDeviceUpdateTest,
    ::testing::Values(UpdateCase{"found", 1, {}, 0}, UpdateCase{"two carry it: the later stays", 2, {}, 2},
                      UpdateCase{"gone", 99, {"changeAlert"}, std::nullopt},
                      UpdateCase{"never chosen", 0, {"initialSetAlert"}, 7}));

TEST_F(DeviceTest, ConnectingAMissingInputDeviceAsksForTheAlertBeforeClearingThePosition)
{
    createEngine();
    prefs->setPrefsSelectedMidiDeviceUniqueID(99);
    prefs->setPrefsSelectedMidiDevice(3);
    // Connecting treats a missing device as the popup update does: an ID without a source clears
    // the position, while ID 0 leaves it at 3 and asks for the other alert.
    engine->connectToMidiSourceWithUniqueID();
    EXPECT_EQ(controller.countOf("changeAlert"), 1u);
    EXPECT_EQ(prefs->prefsSelectedMidiDevice(), std::nullopt);
    prefs->setPrefsSelectedMidiDeviceUniqueID(0);
    prefs->setPrefsSelectedMidiDevice(3);
    engine->connectToMidiSourceWithUniqueID();
    EXPECT_EQ(controller.countOf("initialSetAlert"), 1u);
    EXPECT_EQ(prefs->prefsSelectedMidiDevice(), 3);
}

TEST_F(DeviceTest, SpacebarDeviceGoneClearsItsPositionWithoutAlert)
{
    devices->addSource({"A", "A", "", 1});
    createEngine(false);
    prefs->setPrefsSelectedSpacebarMidiDevice(4);
    prefs->setPrefsSelectedSpacebarMidiDeviceUniqueID(1);
    engine->updateSpacebarMidiTriggerDevicePopupSelection();
    EXPECT_EQ(prefs->prefsSelectedSpacebarMidiDevice(), 0);
    prefs->setPrefsSelectedSpacebarMidiDeviceUniqueID(5);
    engine->updateSpacebarMidiTriggerDevicePopupSelection();
    EXPECT_EQ(prefs->prefsSelectedSpacebarMidiDevice(), std::nullopt);
    prefs->setPrefsSelectedSpacebarMidiDevice(4);
    prefs->setPrefsSelectedSpacebarMidiDeviceUniqueID(0);
    engine->updateSpacebarMidiTriggerDevicePopupSelection();
    EXPECT_EQ(prefs->prefsSelectedSpacebarMidiDevice(), 4);
    // Covers all three steps above, found, gone and never chosen: the space-bar device never asks
    // for an alert.
    EXPECT_TRUE(controller.calls().empty());
}

TEST_F(DeviceTest, OutputDevicePositionCountsWithoutTheOwnVirtualInput)
{
    createEngine();
    devices->addDestination({"A", "A", "", 1});
    devices->addDestination({"B", "B", "", 2});
    devices->addDestination({"B too", "B too", "", 2});
    prefs->setPrefsSelectedMidiDeviceDestinationUniqueID(2);
    engine->updateMidiDeviceForDestinationPopupSelection();
    // Without the own input the positions are A 0, B 1 and "B too" 2. The update keeps the last
    // match, whereas the lookup below returns the first, so the two differ for a shared ID.
    EXPECT_EQ(prefs->prefsSelectedMidiOutDevice(), 2);
    EXPECT_EQ(engine->returnMidiDeviceForDestinationUsingUniqueID(2), 1); // the earlier one
    prefs->setPrefsSelectedMidiDeviceDestinationUniqueID(9);
    engine->updateMidiDeviceForDestinationPopupSelection();
    EXPECT_EQ(prefs->prefsSelectedMidiOutDevice(), std::nullopt);
    prefs->setPrefsSelectedMidiOutDevice(1);
    prefs->setPrefsSelectedMidiDeviceDestinationUniqueID(0);
    engine->updateMidiDeviceForDestinationPopupSelection();
    EXPECT_EQ(prefs->prefsSelectedMidiOutDevice(), 1);
    std::vector<QString> calls;
    for (const RecordedCall& call : controller.calls())
        calls.push_back(call.name);
    // One alert for the missing ID 9 and one for ID 0; the ID that was found asked for none.
    EXPECT_EQ(calls, (std::vector<QString>{"changeAlert", "initialSetAlert"}));
}

TEST_F(DeviceTest, UnpluggedInputDeviceIsNoticedOnTheMainThreadAndFoundAgainWhenBack)
{
    createEngine();
    auto keys = addInputDevice(1234);
    ASSERT_EQ(prefs->prefsSelectedMidiDevice(), 1);
    const QByteArray before = settingsFile();
    devices->removeDevice(keys);
    // Every removal or property notification still queued checks again, so count at least one.
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return deviceChangedPosts >= 1; }));
    // Lets the remaining checks run, so that the count taken next is final and can be compared
    // once the device is back.
    testsupport::runEventLoopFor(100);
    const int postsWhileGone = deviceChangedPosts;
    EXPECT_EQ(prefs->prefsSelectedMidiDevice(), std::nullopt);
    // Only the position is cleared. The unique ID stays, and it is what finds the device again
    // below.
    EXPECT_EQ(prefs->prefsSelectedMidiDeviceUniqueID(), 1234);
    EXPECT_EQ(settingsFile(), before);
    EXPECT_TRUE(controller.calls().empty()) << "no alert";

    // Takes position 1, so the returning device lands at 2 and not at its old place. The position
    // has to be worked out anew from the ID.
    devices->addSource({"Other", "Other", "", 1});
    keys = devices->addSource({"Keys", "Keys", "", 1234});
    // An added device alone starts no check, so the property change is what makes the engine look
    // again.
    devices->setDeviceProperties(keys, {"Keys", "Keys renamed", "", 1234}); // a property change
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return prefs->prefsSelectedMidiDevice() == 2; }));
    testsupport::runEventLoopFor(100);
    // Finding the device posts nothing; the notification is for a missing one.
    EXPECT_EQ(deviceChangedPosts, postsWhileGone);
}

TEST_F(DeviceTest, OnlyRemovalsAndPropertyChangesMakeTheDeviceCheck)
{
    createEngine(false);
    prefs->setPrefsSelectedMidiDeviceUniqueID(42); // no such source: a check posts
    // Setup changes, additions and unknown numbers must all be ignored. With ID 42 missing, a
    // check made by mistake would show up as a post.
    for (const int32_t id : std::initializer_list<int32_t>{kMidiMsgSetupChanged, kMidiMsgObjectAdded, 5, 0, -1})
        midiNotifyProc(MidiNotification{id}, nullptr);
    EXPECT_EQ(deviceChangedPosts, 0);
    midiNotifyProc(MidiNotification{kMidiMsgObjectRemoved}, nullptr);
    // Compared without running the event loop: the check and its post happen within the call.
    EXPECT_EQ(deviceChangedPosts, 1);
    midiNotifyProc(MidiNotification{kMidiMsgPropertyChanged}, nullptr);
    EXPECT_EQ(deviceChangedPosts, 2);
}

TEST_F(DeviceTest, UniqueIDDeviceNamesTheStoredInputDevice)
{
    const QString longName = QString(200, QChar(0x00E9)); // two bytes each in UTF-8
    devices->addSource({"A", "Keys", "", 1});
    devices->addSource({"L", longName, "", 2});
    createEngine(false);
    prefs->setPrefsSelectedMidiDeviceUniqueID(1);
    // The display name is used, not the plain name "A".
    EXPECT_EQ(engine->uniqueIDDevice(), "Keys");
    prefs->setPrefsSelectedMidiDeviceUniqueID(3);
    // No source has ID 3, so a fixed text takes the place of the name.
    EXPECT_EQ(engine->uniqueIDDevice(), "Selected Device");
    prefs->setPrefsSelectedMidiDeviceUniqueID(2);
    // The cut leaves 127 whole characters, 254 bytes in UTF-8, so no character is split. The name
    // lists cut at 63 instead.
    EXPECT_EQ(engine->uniqueIDDevice(), QString(127, QChar(0x00E9)));
}

} // namespace

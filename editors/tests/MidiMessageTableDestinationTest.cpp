// The destination column: entries of the destination pop-up, choosing a destination by position and
// unique ID, and devices that go away and come back.
#include "MidiMessageTableFixture.h"

namespace {

// Two records share one path, one in the library and one in a setlist, and each starts with one
// message that has no destination yet. Synth stands at position 0 with unique ID 4001 and Lights
// at position 1 with 4002; the expected values below rest on that order.
class MidiMessageTableDestination : public MidiMessageTableFixture {
protected:
    void SetUp() override
    {
        MidiMessageTableFixture::SetUp();
        synth = devices->addDestination({QStringLiteral("Synth"), QStringLiteral("Synth"), QString(), 4001});
        lights = devices->addDestination({QStringLiteral("Lights"), QStringLiteral("Lights"), QString(), 4002});
        library = song(QStringLiteral("Alpha"), QStringLiteral("/songs/alpha.logicx"), 1);
        copy = song(QStringLiteral("Alpha"), QStringLiteral("/songs/alpha.logicx"), 1, setlist(QStringLiteral("Show")));
        // The selection has to come first, because adding a message works on the song selected in
        // the library.
        showSongDetailsAndSelect(0);
        editor.addMidiMessage(nullptr);
    }

    // The value is the position of the message's device among the present destinations, or an
    // invalid QVariant if there is none. The tests that inspect midiMessageInterface() ask for
    // this value beforehand.
    QVariant destinationValue() { return editor.objectValueForTableColumn(&messageTable, column("interface"), 0); }

    // Handles for unplugging a device with removeDevice(); they are separate from the unique IDs
    // that messages store.
    InProcessBackend::DeviceId synth = 0;
    InProcessBackend::DeviceId lights = 0;
    Song* library = nullptr;
    Song* copy = nullptr;
};

TEST_F(MidiMessageTableDestination, ANewMessageShowsDeviceRemovedAfterTheDestinationNames)
{
    EXPECT_FALSE(destinationValue().isValid());
    const PopUpButtonCell* cell = editor.midiMessageInterface();
    EXPECT_EQ(cell->itemTitles(), (QStringList {"Synth", "Lights", "device removed"}));
    EXPECT_EQ(cell->titleOfSelectedItem(), QStringLiteral("device removed"));
    EXPECT_EQ(shownText(0, "interface"), QStringLiteral("device removed"));
}

TEST_F(MidiMessageTableDestination, ChoosingADestinationStoresItsPositionAndUniqueIDOnEveryRecord)
{
    editor.setObjectValue(&messageTable, 1, column("interface"), 0);
    for (Song* record : {library, copy}) {
        EXPECT_EQ(field(record, &MidiMessage::mMinterface), (QList<long long> {1}));
        EXPECT_EQ(field(record, &MidiMessage::mMinterfaceUniqueID), (QList<long long> {4002}));
    }
    EXPECT_EQ(destinationValue().toLongLong(), 1);
    EXPECT_EQ(shownText(0, "interface"), QStringLiteral("Lights"));
    // The extra "device removed" entry is gone once the message points to a device that is
    // present.
    EXPECT_EQ(editor.midiMessageInterface()->itemTitles(), (QStringList {"Synth", "Lights"}));
}

TEST_F(MidiMessageTableDestination, AnUnpluggedDeviceShowsDeviceRemovedAndItsNameAgainWhenBackElsewhere)
{
    editor.setObjectValue(&messageTable, 1, column("interface"), 0);
    devices->removeDevice(lights);
    EXPECT_FALSE(destinationValue().isValid());
    EXPECT_EQ(shownText(0, "interface"), QStringLiteral("device removed"));
    EXPECT_EQ(field(library, &MidiMessage::mMinterfaceUniqueID), (QList<long long> {4002})) << "kept while away";

    // Back with the same unique ID, now first in the system's order.
    devices->removeDevice(synth);
    devices->addDestination({QStringLiteral("Lights"), QStringLiteral("Lights"), QString(), 4002});
    devices->addDestination({QStringLiteral("Synth"), QStringLiteral("Synth"), QString(), 4001});
    // The position stored earlier was 1, where Synth now stands. Getting 0 shows that the device
    // is found by its unique ID 4002 and not by the stored position.
    EXPECT_EQ(destinationValue().toLongLong(), 0);
    EXPECT_EQ(shownText(0, "interface"), QStringLiteral("Lights"));
}

TEST_F(MidiMessageTableDestination, ChoosingTheDeviceRemovedEntryStoresItsPositionAndUniqueID0)
{
    editor.setObjectValue(&messageTable, 0, column("interface"), 0);
    ASSERT_EQ(field(library, &MidiMessage::mMinterfaceUniqueID), (QList<long long> {4001}));

    // Through the pop-up cell, as the user picks the last entry.
    const QModelIndex cell = messageTable.model()->index(0, messageTable.columnWithIdentifier("interface"));
    // With Synth gone, Lights moves to position 0 and "device removed" takes position 1. That is
    // why the records below end up with position 1 and unique ID 0, although 1 used to mean
    // Lights.
    devices->removeDevice(synth);
    auto* cells = static_cast<MidiMessageTableCells*>(messageTable.itemDelegate());
    std::unique_ptr<QWidget> popUp(cells->createEditor(&messageTable, {}, cell));
    auto* box = qobject_cast<QComboBox*>(popUp.get());
    ASSERT_NE(box, nullptr);
    // Filling the editor selects the entry for the message's present state; setModelData then
    // writes that entry back as if the user had picked it.
    cells->setEditorData(box, cell);
    ASSERT_EQ(box->currentText(), QStringLiteral("device removed"));
    cells->setModelData(box, messageTable.model(), cell);

    for (Song* record : {library, copy}) {
        EXPECT_EQ(field(record, &MidiMessage::mMinterface), (QList<long long> {1}));
        EXPECT_EQ(field(record, &MidiMessage::mMinterfaceUniqueID), (QList<long long> {0}));
    }
    EXPECT_EQ(shownText(0, "interface"), QStringLiteral("device removed"));
}

TEST_F(MidiMessageTableDestination, APositionNoDestinationHasStoresUniqueID0)
{
    // 7 lies past the last destination and -1 before the first. 4294967296 is 2 to the power of
    // 32, which would turn into 0, and so into Synth, if it were cut to 32 bits on the way.
    for (const long long position : {7LL, -1LL, 4294967296LL}) {
        SCOPED_TRACE(position);
        // Choosing Synth first stores 4001, so the 0 expected below must come from the second call
        // and cannot be left over from the previous round.
        editor.setObjectValue(&messageTable, 0, column("interface"), 0);
        editor.setObjectValue(&messageTable, position, column("interface"), 0);
        EXPECT_EQ(field(library, &MidiMessage::mMinterface), (QList<long long> {position}));
        EXPECT_EQ(field(library, &MidiMessage::mMinterfaceUniqueID), (QList<long long> {0}));
        EXPECT_EQ(shownText(0, "interface"), QStringLiteral("device removed"));
    }
}

TEST_F(MidiMessageTableDestination, TheOwnVirtualInputIsNeverADestinationEntry)
{
    editor.setObjectValue(&messageTable, 0, column("interface"), 0);
    // Written straight to the record, because the pop-up has no entry through which this ID could
    // be chosen.
    library->midiMessage().first()->setMMinterfaceUniqueID(MainMidi::virtualInputUniqueID);
    EXPECT_FALSE(destinationValue().isValid());
    EXPECT_FALSE(editor.midiMessageInterface()->itemTitles().contains(MainMidi::virtualInputName));
}

} // namespace

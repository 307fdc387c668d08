// The four controls of the selected song's single outgoing message: its type, channel, program or
// controller number and controller value, edited on every record with the song's path.
#include "AllSongsTableViewController.h"

#include "MidiDataByte.h"

#include "library/Song.h"

namespace {

constexpr int kControlChangeType = 1;
constexpr int kChannels = 16;

// The pop-up entry of a stored channel (0 to 15); a stored number beyond them selects nothing.
int channelEntry(const Song& song)
{
    // A song without a stored channel counts as channel 0, the first entry. A stored 15 selects
    // the last entry, while 16 gives -1.
    const long long channel = song.midiOutChannel().value_or(0);
    return channel >= 0 && channel < kChannels ? int(channel) : -1;
}

} // namespace

// The row of the song-details table is used as an index into the library list, so both must be in
// the same order. No table, no selection or a row past the end gives null, which the callers treat
// as no song.
Song* AllSongsTableViewController::songSelectedInDetails()
{
    const long row = songDetailsTableView_ ? songDetailsTableView_->selectedRow() : -1;
    const QList<Song*>& list = libraryList();
    return row >= 0 && row < list.size() ? list.at(row) : nullptr;
}

void AllSongsTableViewController::showOutgoingMessageOfSelectedSong()
{
    Song* song = songSelectedInDetails();
    // Entry 1 stands for type 1 and entry 0 for anything else; -1 clears the selection when there
    // is no song.
    if (midiMessageType_)
        midiMessageType_->selectItemAtIndex(song ? (song->midiOutMessageType() == kControlChangeType ? 1 : 0) : -1);
    if (midiChannel_)
        midiChannel_->selectItemAtIndex(song ? channelEntry(*song) : -1);
    // A field without a value is sent as 0, so it shows 0.
    if (progCcNumberTextField_)
        progCcNumberTextField_->setStringValue(song ? QString::number(song->progOrCcNumber().value_or(0)) : QString());
    if (ccValueTextField_)
        ccValueTextField_->setStringValue(song ? QString::number(song->ccValue().value_or(0)) : QString());
    // An unset output switch counts as off, so the values are shown but cannot be edited.
    enableMessageControls(song && song->midiOutEnabled().value_or(0) != 0);
}

void AllSongsTableViewController::midiMessageTypeAction(QObject*)
{
    editOutgoingEntry(midiMessageType_, [](Song& record, int entry) {
        record.setMidiOutMessageType(entry == 1 ? kControlChangeType : 0);
    });
}

void AllSongsTableViewController::midiChannelAction(QObject*)
{
    // The entry index is stored as it is, so the first entry writes channel 0, which
    // channelEntry() maps back to the same entry.
    editOutgoingEntry(midiChannel_, [](Song& record, int entry) { record.setMidiOutChannel(entry); });
}

// Shared by the two pop-ups: it finds the selected song and the chosen entry, and the callback
// decides what to write. A pop-up showing nothing returns -1, and the edit is dropped before any
// record is touched.
void AllSongsTableViewController::editOutgoingEntry(PopUpButton* popUp, const std::function<void(Song&, int)>& store)
{
    Song* song = songSelectedInDetails();
    const int entry = popUp ? popUp->indexOfSelectedItem() : -1;
    if (!song || entry < 0)
        return;
    for (Song* record : songsWithPath(song->path()))
        store(*record, entry);
}

void AllSongsTableViewController::progCcNumberAction(QObject*)
{
    editOutgoingDataByte(progCcNumberTextField_, &Song::setProgOrCcNumber);
}

void AllSongsTableViewController::ccValueAction(QObject*)
{
    editOutgoingDataByte(ccValueTextField_, &Song::setCcValue);
}

// Shared by the two number fields, with the member pointer naming the setter to call. The typed
// text is either accepted as a whole and written to every record with the path, or refused before
// any record changes.
void AllSongsTableViewController::editOutgoingDataByte(TextField* field, void (Song::*setter)(std::optional<long long>))
{
    Song* song = songSelectedInDetails();
    if (!song || !field)
        return;
    const QString typed = field->stringValue();
    if (const std::optional<int> value = MidiDataByte::fromValue(typed)) {
        for (Song* record : songsWithPath(song->path()))
            (record->*setter)(*value);
    } else {
        MidiDataByte::alertRefused(typed);
    }
    // Runs after both outcomes: the controls are filled from the song again, so a refused "200"
    // gives way to the stored number, for example 64.
    showOutgoingMessageOfSelectedSong();
}

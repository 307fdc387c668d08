// The performance commands: checkMidi and checkMidiSpacebar decide on the receive thread; the next-song
// command and its two relatives run on the main thread.
#include "AppDelegate.h"
#include "CommandNotifications.h"

#include "editors/SetlistTableView.h"
#include "library/Song.h"
#include "midi/LastMidiMessage.h"
#include "platform/desktop/KeyboardEventPoster.h"
#include "platform/foundation/MainThread.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ArrayController.h"

namespace {

// The first two are compared with the number of a program change, the third with the number of a
// note-on; kAsNumber_ takes whichever matched.
constexpr long long kNextSongNumber = 127;
constexpr long long kCommandChannelNumber = 126;
constexpr long long kSpaceBarNote = 72;

bool isProgramChange(long long status)
{
    // Clears the low four bits, which carry the channel, so 0xC0 to 0xCF pass: 0xC5 becomes 0xC0.
    // Once a handler has replaced the status with a channel from 1 to 16, neither this test nor
    // isNoteOn() passes for it again.
    return (status & ~0x0FLL) == 0xC0;
}

bool isNoteOn(long long status)
{
    return (status & ~0x0FLL) == 0x90;
}

} // namespace

void AppDelegate::checkMidi()
{
    // Posted before the filter, so messages that are not program changes are announced too.
    NotificationCenter::defaultCenter().postNotification(MidiReceivedNotification, QVariant::fromValue<QObject*>(this));
    if (!isProgramChange(lastMidiStatus.load()))
        return;
    // 191 is 0xBF, so status 0xC0 (192) gives channel 1 and 0xCF (207) gives 16, the numbering in
    // which the channel setting is compared.
    const long long channel = lastMidiStatus.load() - 191;
    lastMidiStatus.store(channel);
    const long long number = lastMidiNumber.load();
    const Prefs* prefs = sharedPrefs();
    // A missing channel setting reads as 0 and matches no channel.
    if (prefs && channel == prefs->prefsSelectedMidiChannel().value_or(0) && number == kCommandChannelNumber)
        kAsNumber_.store(kCommandChannelNumber);
    if (number == kNextSongNumber) {
        kAsNumber_.store(kNextSongNumber);
        // The task may run after the controller is gone; the guarded pointer then reads null and
        // the command is dropped.
        QPointer<AppDelegate> self(this);
        performOnMainThread([self] {
            if (self)
                self->runMyScriptInController();
        });
    }
}

void AppDelegate::checkMidiSpacebar()
{
    if (!isNoteOn(lastMidiStatus.load()))
        return;
    // The channel goes into the record before the tests, so it holds the channel even when they fail.
    const long long channel = lastMidiStatus.load() - 143;
    lastMidiStatus.store(channel);
    const Prefs* prefs = sharedPrefs();
    // In MIDI a note-on with value 0 stands for a release, so only the strike of the note gets
    // through.
    if (!prefs || lastMidiNumber.load() != kSpaceBarNote || lastMidiValue.load() <= 0
        || channel != prefs->prefsSelectedSpacebarMidiChannel().value_or(0))
        return;
    kAsNumber_.store(kSpaceBarNote);
    KeyboardEventPoster::shared().postSpaceBarPress();
}

// Moves one row down and opens that song. With three songs, row 0 selects row 1 and opens the
// second; row 2 is the last, so the selection stays and the third is opened again. Without a
// selected row only the notification goes out.
void AppDelegate::runMyScriptInController()
{
    ArrayController* controller = runningOrderController();
    SetlistTableView* table = setlistTableView_;
    const long long row = table ? table->selectedRow() : -1;
    const QList<ManagedObject*> songs = controller ? controller->arrangedObjects() : QList<ManagedObject*>();
    const long long count = songs.size();
    const bool moves = row >= 0 && row < count - 1;
    if (moves) {
        table->selectRowIndexes({long(row + 1)}, false);
        table->scrollRowToVisible(int(row + 1));
    }
    NotificationCenter::defaultCenter().postNotification(ProgChangeNumberNotification, QVariant::fromValue<QObject*>(this));
    if (row < 0 || row >= count)
        return;
    // The range test above also covers both pointers: a row of 0 or more needs a table, and a
    // count above it needs a controller.
    controller->setSelectionIndex(table->selectedRow());
    runProjectOpeningSequence(dynamic_cast<Song*>(songs.at(moves ? row + 1 : row)), true);
}

// On the first row or with no selection it returns before the notification, unlike the next-song
// command.
void AppDelegate::reverseMyScriptInController()
{
    SetlistTableView* table = setlistTableView_;
    const long long row = table ? table->selectedRow() : -1;
    if (row <= 0)
        return;
    table->selectRowIndexes({long(row - 1)}, false);
    table->reloadData();
    for (View* view : {mainView_, performanceView_, editView_})
        if (view)
            view->setNeedsDisplay(true);
    NotificationCenter::defaultCenter().postNotification(ProgChangeNumberNotification, QVariant::fromValue<QObject*>(this));
    ArrayController* controller = runningOrderController();
    if (!controller)
        return;
    controller->setSelectionIndex(long(row - 1));
    const QList<ManagedObject*> songs = controller->arrangedObjects();
    // Its script location is never set, so no script runs before this opening.
    if (row - 1 < songs.size())
        runProjectOpeningSequence(dynamic_cast<Song*>(songs.at(row - 1)), false);
}

void AppDelegate::runMyScriptUsingProgChangeInController()
{
    ManagedObjectContext* context = managedObjectContext();
    const std::optional<long long> number = kAsNumber_.load();
    if (!context || !number)
        return;
    FetchRequest request;
    request.entityName = QStringLiteral("Song");
    request.predicate = Predicate::fromFormat(QStringLiteral("midiIn == %@"), {QVariant(*number)});
    const QList<ManagedObject*> fetched = context->executeFetchRequest(request, nullptr);
    if (fetched.isEmpty())
        return;
    const QList<Song*> library = returnFilteredArray();
    Song* first = dynamic_cast<Song*>(fetched.first());
    for (ManagedObject* object : fetched) {
        const long long position = library.indexOf(dynamic_cast<Song*>(object));
        // The library list keeps one song per project path, so a fetched song left out of it has
        // position -1 and is passed over.
        if (position < 0 || !aSongsTableView)
            continue;
        aSongsTableView->selectRowIndexes({long(position)}, false);
        aSongsTableView->reloadData();
        for (View* view : {mainView_, performanceView_, editView_})
            if (view)
                view->setNeedsDisplay(true);
        runProjectOpeningSequence(first, true);
    }
}

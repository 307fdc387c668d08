/*
 * Builds song libraries on disk for benchmarks and hands them out by size. The constructor points
 * HOME at its temporary folder first, then fills a store through a StoreStack and saves it once at
 * the end. Later calls of of() reuse the saved library and only switch HOME, so a StoreStack must
 * be made after the call whose library it is to open.
 */
#include "SavedLibrary.h"

#include "library/MidiMessage.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <cstdio>
#include <map>
#include <memory>

namespace {

Song* makeSong(ManagedObjectContext* context, int number)
{
    auto* song = dynamic_cast<Song*>(context->insertNewObject(QStringLiteral("Song")));
    song->setTitle(QStringLiteral("Song number %1").arg(number));
    song->setPath(QStringLiteral("/home/musician/Music/Logic/Song number %1.logicx").arg(number));
    song->setMidiIn(number + 1); // as the library gives them: one more than the highest
    song->setMidiOutEnabled(number % 2);
    for (int m = 0; m < SavedLibrary::messagesPerSong; ++m) {
        auto* message = dynamic_cast<MidiMessage*>(context->insertNewObject(QStringLiteral("MidiMessage")));
        message->setMMmessageType(m % 2);
        message->setMMchannel(m);
        // Wraps to stay within 0..127: song 300 gets 44.
        message->setMMprogOrCcNumber(number % 128);
        // A destination that is not there: shown as a removed device.
        message->setMMinterface(100);
        message->setMMinterfaceUniqueID(123456 + m);
        song->addMidiMessageObject(message);
    }
    return song;
}

} // namespace

SavedLibrary::SavedLibrary(int songs)
{
    useHome();
    StoreStack stack;
    ManagedObjectContext* context = stack.managedObjectContext();
    for (int i = 0; i < songs; ++i)
        makeSong(context, i);
    const int entries = songs / 5;
    // The last setlist is always filled, so the count rounds up: 1000 songs give 200 entries in 10
    // setlists, 1010 give 202 entries and an 11th full one. Fewer than 5 songs give none.
    for (int s = 0; s * entriesPerSetlist < entries; ++s) {
        auto* setlist = dynamic_cast<Setlist*>(context->insertNewObject(QStringLiteral("Setlist")));
        setlist->setName(QStringLiteral("Show %1").arg(s, 5, 10, QLatin1Char('0')));
        for (int e = 0; e < entriesPerSetlist; ++e)
            setlist->addSongObject(makeSong(context, (s * 37 + e * 101) % songs));
    }
    context->save();
}

void SavedLibrary::useHome() const
{
    qputenv("HOME", home_.path().toUtf8());
}

SavedLibrary& SavedLibrary::of(int songs)
{
    static std::map<int, std::unique_ptr<SavedLibrary>> libraries;
    auto& library = libraries[songs];
    if (!library) {
        std::fprintf(stderr, "making a library of %d songs...\n", songs);
        library = std::make_unique<SavedLibrary>(songs);
    }
    library->useHome();
    return *library;
}

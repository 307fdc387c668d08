#pragma once
// The procedures the MIDI system calls: the read procedure of the two input ports (told apart by the
// connection tag), the read procedure of the virtual input, and the client's notification procedure.
#include "platform/midisystem/MidiSystem.h"

// Captures every note-on and program change; from the input device also answers backup-sync requests;
// hands each captured message to the controller's checkMidi (and checkMidiSpacebar for the space-bar
// device). A call without a tag is ignored. Receive thread.
void midiInputReadProc(const MidiPacketList& packets, void* readProcRefCon, const void* connectionRefCon);
// Captures every note-on and program change, then calls checkMidi once for the whole list. Receive thread.
void virtualInputReadProc(const MidiPacketList& packets, void* readProcRefCon, const void* connectionRefCon);
#include "MidiNotifications.h"

// Posts MidiEndpointsChangedNotification; a removed object or a changed property also makes the engine
// check the stored input device. Main thread.
void midiNotifyProc(const MidiNotification& notification, void* refCon);

#pragma once
// Makes the object store create Song, Setlist, MidiMessage and Install objects for their entities.
// Safe to call more than once.
void registerLibraryRecordClasses();

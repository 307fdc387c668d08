#include "library/Prefs.h"

#include <QDir>

Prefs::Prefs()
{
    setDefaults();
}

void Prefs::setDefaults()
{
    setPrefsSelectedMidiDevice(0);
    setPrefsSelectedMidiOutDevice(0);
    setPrefsSelectedMidiChannel(1);
    setPrefsSelectedDAW(0);
    setPrefsSelectedDAWDelay(1.2f);
    setPrefsBackupDelay(1.0f);
    setPrefsSelectedMidiDeviceUniqueID(0);
    setPrefsSelectedMidiDeviceDestinationUniqueID(0);
    setPrefsCreateVirtualPort(false);
    setSpacebarMidiTrigger(false);
    setPrefsSelectedSpacebarMidiDevice(0);
    setPrefsSelectedSpacebarMidiDeviceUniqueID(0);
    setPrefsSelectedSpacebarMidiNote(0);
    setPrefsSelectedSpacebarMidiChannel(1);
    setPrefsActive(true);
}

void Prefs::saveDataToDisk() const {}

QString Prefs::dataFilePath()
{
    const QString folder = QDir::homePath() + "/Library/Application Support/Velmara/";
    return folder + "Velmara.velmaraprefs";
}

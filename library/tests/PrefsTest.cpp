/*
 * Exercises the settings object through its getters, setters and the binary property-list archive
 * it keeps on disk. Each test works in its own temporary home, where constructing the object
 * either writes the default settings or reads the file already there, so a test must put its file
 * in place before constructing. Further objects built in the same home act as fresh readers and
 * show what really reached the disk. Damaged and altered files are made by taking a valid archive,
 * editing its tree with libplist and writing it back.
 */
#include "library/Prefs.h"

#include "library/Storage.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TemporaryHome.h"

#include <plist/plist.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// The expected location is spelled out here, apart from the tested code, and the first-run test
// compares it with Prefs::dataFilePath().
QString settingsFolder(const testsupport::TemporaryHome& home)
{
    return home.path() + "/Library/Application Support/Velmara";
}

QString settingsFile(const testsupport::TemporaryHome& home)
{
    return settingsFolder(home) + "/Velmara.velmaraprefs";
}

// A file that cannot be opened reads as no bytes, the same as an empty file, so a comparison with
// empty bytes does not tell the two apart.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, since a new home has no settings folder yet. The ASSERT needs
// a void function and leaves only this helper; the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The settings archive with its property-list tree edited by `change` (the Storage record is object 1).
QByteArray editedArchive(const QByteArray& archive, const std::function<void(plist_t root, plist_t storage)>& change)
{
    // The tree belongs to this function, which frees it at the end.
    plist_t root = nullptr;
    plist_from_bin(archive.constData(), static_cast<uint32_t>(archive.size()), &root);
    // Both nodes are borrowed from the tree, so the callback must not free them. Nodes it puts
    // into the tree are owned by the tree and go with it in plist_free.
    change(root, plist_array_get_item(plist_dict_get_item(root, "$objects"), 1));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // This copies the bytes, so libplist's buffer can be freed right after.
    QByteArray result(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(root);
    return result;
}

// Holds for a first run, for a reread of the file that run wrote, and for a file that cannot be
// used at all.
void expectDefaults(const Prefs& prefs)
{
    EXPECT_EQ(prefs.prefsSelectedMidiDevice(), 0);
    EXPECT_EQ(prefs.prefsSelectedMidiOutDevice(), 0);
    EXPECT_EQ(prefs.prefsSelectedMidiChannel(), 1);
    EXPECT_EQ(prefs.prefsSelectedDAW(), 0);
    EXPECT_EQ(prefs.prefsSelectedDAWDelay(), 1.2f);
    // 1.2f widened to double is about 1.20000005, so it differs from the double 1.2. The setting
    // is kept in single precision.
    EXPECT_NE(static_cast<double>(prefs.prefsSelectedDAWDelay()), 1.2);
    EXPECT_EQ(prefs.prefsBackupDelay(), 1.0f);
    EXPECT_EQ(prefs.prefsSelectedMidiDeviceUniqueID(), 0);
    EXPECT_EQ(prefs.prefsSelectedMidiDeviceDestinationUniqueID(), 0);
    EXPECT_FALSE(prefs.prefsCreateVirtualPort());
    EXPECT_FALSE(prefs.spacebarMidiTrigger());
    EXPECT_EQ(prefs.prefsSelectedSpacebarMidiDevice(), 0);
    EXPECT_EQ(prefs.prefsSelectedSpacebarMidiDeviceUniqueID(), 0);
    EXPECT_EQ(prefs.prefsSelectedSpacebarMidiNote(), 0);
    EXPECT_EQ(prefs.prefsSelectedSpacebarMidiChannel(), 1);
    EXPECT_TRUE(prefs.prefsActive());
    EXPECT_EQ(prefs.prefsNumberOfActiveSources(), std::nullopt);
}

// Every persisted setting away from its default; the input device holds none.
void setUnusualValues(Prefs& prefs)
{
    prefs.setPrefsSelectedMidiDevice(std::nullopt);
    prefs.setPrefsSelectedMidiOutDevice(3);
    prefs.setPrefsSelectedMidiChannel(16);
    prefs.setPrefsSelectedDAW(2);
    // -0.3 has no exact binary form, so the equality on reading back holds only if the very same
    // float survives the file.
    prefs.setPrefsSelectedDAWDelay(-0.3f);
    prefs.setPrefsBackupDelay(2.75f);
    prefs.setPrefsSelectedMidiDeviceUniqueID(-123456789);
    prefs.setPrefsSelectedMidiDeviceDestinationUniqueID(19731973);
    prefs.setPrefsCreateVirtualPort(true);
    prefs.setSpacebarMidiTrigger(true);
    prefs.setPrefsSelectedSpacebarMidiDevice(7);
    // The lowest value 32 bits can hold, still within what the reader must accept.
    prefs.setPrefsSelectedSpacebarMidiDeviceUniqueID(INT32_MIN);
    // The default note is 0, so this also shows that none and 0 are kept apart.
    prefs.setPrefsSelectedSpacebarMidiNote(std::nullopt);
    // Outside the 1 to 16 of MIDI channels: the value is stored as given, without clamping.
    prefs.setPrefsSelectedSpacebarMidiChannel(-4);
    prefs.setPrefsActive(false);
    // Set so that the round trip can show this one does not come back.
    prefs.setPrefsNumberOfActiveSources(5);
}

// Counterpart of setUnusualValues for an object that read the file. The source count is left out
// because the file does not hold it; the caller checks that itself.
void expectUnusualValues(const Prefs& prefs)
{
    EXPECT_EQ(prefs.prefsSelectedMidiDevice(), std::nullopt);
    EXPECT_EQ(prefs.prefsSelectedMidiOutDevice(), 3);
    EXPECT_EQ(prefs.prefsSelectedMidiChannel(), 16);
    EXPECT_EQ(prefs.prefsSelectedDAW(), 2);
    EXPECT_EQ(prefs.prefsSelectedDAWDelay(), -0.3f);
    EXPECT_EQ(prefs.prefsBackupDelay(), 2.75f);
    EXPECT_EQ(prefs.prefsSelectedMidiDeviceUniqueID(), -123456789);
    EXPECT_EQ(prefs.prefsSelectedMidiDeviceDestinationUniqueID(), 19731973);
    EXPECT_TRUE(prefs.prefsCreateVirtualPort());
    EXPECT_TRUE(prefs.spacebarMidiTrigger());
    EXPECT_EQ(prefs.prefsSelectedSpacebarMidiDevice(), 7);
    EXPECT_EQ(prefs.prefsSelectedSpacebarMidiDeviceUniqueID(), INT32_MIN);
    EXPECT_EQ(prefs.prefsSelectedSpacebarMidiNote(), std::nullopt);
    EXPECT_EQ(prefs.prefsSelectedSpacebarMidiChannel(), -4);
    EXPECT_FALSE(prefs.prefsActive());
}

TEST(Prefs, FirstRunWritesTheDefaultsAtOnce)
{
    testsupport::TemporaryHome home;
    // The folder must be missing beforehand, or finding the file later would not prove that the
    // constructor made it.
    ASSERT_FALSE(QFileInfo::exists(settingsFolder(home)));

    Prefs prefs;
    expectDefaults(prefs);
    EXPECT_EQ(Prefs::dataFilePath(), settingsFile(home));
    ASSERT_TRUE(QFileInfo(settingsFile(home)).isFile());

    // The file exists by now, so this object reads it instead of starting a first run.
    Prefs again;
    expectDefaults(again);
}

TEST(Prefs, RoundTripsEverySettingButTheSourceCount)
{
    testsupport::TemporaryHome home;
    {
        // The inner block ends the first object before the second is built, so the values have to
        // come from the file.
        Prefs prefs;
        setUnusualValues(prefs);
        prefs.saveDataToDisk();
    }
    Prefs prefs;
    expectUnusualValues(prefs);
    EXPECT_EQ(prefs.prefsNumberOfActiveSources(), std::nullopt);
}

TEST(Prefs, IndependentReaderSeesTheFifteenKeysInOrder)
{
    const QString python = QStandardPaths::findExecutable("python3");
    // Without an interpreter the test is skipped, not failed.
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not installed";
    testsupport::TemporaryHome home;
    Prefs prefs;
    setUnusualValues(prefs);
    prefs.saveDataToDisk();

    // The script follows the archive as a keyed unarchiver would: the reference under $top leads
    // to the record in $objects, and the record's $class leads to its class description. Settings
    // that can be none are references into $objects, where none is the string $null; delays,
    // unique IDs and flags stand in the record itself. f32 rounds -0.3 to single precision before
    // comparing, as the plain Python number is a double. $class is filtered out of the key list,
    // so its position is free.
    const char* script = R"(
import plistlib, struct, sys
a = plistlib.load(open(sys.argv[1], 'rb'))
o = a['$objects']
assert a['$archiver'] == 'NSKeyedArchiver' and a['$version'] == 100000 and list(a['$top']) == ['Data'], a
s = o[a['$top']['Data'].data]
c = o[s['$class'].data]
assert c['$classname'] == 'Storage' and c['$classes'] == ['Storage', 'NSObject'], c
keys = ['StorageSelectedMidiDevice', 'StorageSelectedMidiOutDevice', 'StorageSelectedMidiChannel',
        'StorageSelectedDAW', 'StorageSelectedDAWDelay', 'StorageBackupDelay', 'StorageSelectedMidiDeviceUniqueID',
        'StorageSelectedMidiDeviceDestinationUniqueID', 'StorageCreateVirtualPort', 'StorageSpacebarMidiTrigger',
        'StorageSelectedSpacebarMidiDevice', 'StorageSelectedSpacebarMidiDeviceUniqueID',
        'StorageSelectedSpacebarMidiNote', 'StorageSelectedSpacebarMidiChannel', 'StorageActive']
assert [k for k in s if k != '$class'] == keys, list(s)
obj = lambda k: o[s[k].data]
assert obj('StorageSelectedMidiDevice') == '$null' and obj('StorageSelectedSpacebarMidiNote') == '$null'
assert (obj('StorageSelectedMidiOutDevice'), obj('StorageSelectedMidiChannel'), obj('StorageSelectedDAW')) == (3, 16, 2)
assert (obj('StorageSelectedSpacebarMidiDevice'), obj('StorageSelectedSpacebarMidiChannel')) == (7, -4)
f32 = lambda x: struct.unpack('f', struct.pack('f', x))[0]
assert s['StorageSelectedDAWDelay'] == f32(-0.3) and s['StorageBackupDelay'] == 2.75
assert s['StorageSelectedMidiDeviceUniqueID'] == -123456789
assert s['StorageSelectedMidiDeviceDestinationUniqueID'] == 19731973
assert s['StorageSelectedSpacebarMidiDeviceUniqueID'] == -2**31
assert s['StorageCreateVirtualPort'] is True and s['StorageSpacebarMidiTrigger'] is True and s['StorageActive'] is False
print('ok')
)";
    QProcess process;
    // With -c, sys.argv[0] is "-c" itself, so the settings file arrives as sys.argv[1].
    process.start(python, {"-c", script, settingsFile(home)});
    ASSERT_TRUE(process.waitForFinished(30000));
    // A failed assertion in the script ends it with a nonzero code and a traceback, which is shown
    // here. The "ok" below proves it ran to its last line.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().trimmed(), "ok");
}

TEST(Prefs, UnreadableFilesGiveTheDefaultsAndStayAsTheyAre)
{
    // Kept outside the block because the home it is read from goes away with it.
    QByteArray valid;
    {
        testsupport::TemporaryHome home;
        Prefs prefs;
        setUnusualValues(prefs);
        prefs.saveDataToDisk();
        valid = readFile(settingsFile(home));
    }
    // Follows the record's $class reference to the class description in $objects and changes only
    // $classname there; the $classes list still names Storage.
    auto withClassName = [&](const char* name) {
        return editedArchive(valid, [name](plist_t root, plist_t storage) {
            uint64_t index = 0;
            plist_get_uid_val(plist_dict_get_item(storage, "$class"), &index);
            plist_dict_set_item(plist_array_get_item(plist_dict_get_item(root, "$objects"), index), "$classname",
                                plist_new_string(name));
        });
    };
    struct Case {
        const char* name;
        QByteArray content;
    };
    // All edited archives start from the unusual values, so one bad field has to discard the whole
    // file: if the other settings were kept, expectDefaults would fail on them. The garbage bytes
    // need their length given, because the leading zero byte would otherwise end the string at
    // once; 11 takes in the literal's closing zero too.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("\x00\x01garbage\xff", 11)},
        {"truncated", valid.left(valid.size() - 10)},
        {"root is not a Storage", withClassName("NSDictionary")},
        {"root is a string", editedArchive(valid, [](plist_t root, plist_t) {
             // Object 1 is replaced in place, so the root reference still resolves, but to a plain
             // string.
             plist_array_set_item(plist_dict_get_item(root, "$objects"), plist_new_string("Storage"), 1);
         })},
        {"root reference outside the archive", editedArchive(valid, [](plist_t root, plist_t) {
             plist_dict_set_item(plist_dict_get_item(root, "$top"), "Data", plist_new_uid(99999));
         })},
        {"channel is a string", editedArchive(valid, [](plist_t root, plist_t storage) {
             // Appending leaves the indices of the other objects as they were, so the existing
             // references stay valid; the new string's index is the size less one.
             plist_array_append_item(plist_dict_get_item(root, "$objects"), plist_new_string("16"));
             const uint32_t text = plist_array_get_size(plist_dict_get_item(root, "$objects")) - 1;
             plist_dict_set_item(storage, "StorageSelectedMidiChannel", plist_new_uid(text));
         })},
        {"delay is a reference", editedArchive(valid, [](plist_t, plist_t storage) {
             // A delay is stored as a number in the record, so a reference there has the wrong
             // type even though object 0 exists.
             plist_dict_set_item(storage, "StorageSelectedDAWDelay", plist_new_uid(0));
         })},
        {"unique ID beyond 32 bits", editedArchive(valid, [](plist_t, plist_t storage) {
             // 1 << 33 is 8589934592, above the largest 32-bit value 2147483647. Its low 32 bits
             // are zero, so it must be refused rather than cut down to 0.
             plist_dict_set_item(storage, "StorageSelectedMidiDeviceUniqueID", plist_new_uint(1ull << 33));
         })},
    };
    for (const Case& test : cases) {
        testsupport::TemporaryHome home;
        // Written before the object is built; otherwise the constructor would find no file and
        // write the defaults.
        writeFile(settingsFile(home), test.content);
        {
            // The trace names the case in failures reported from inside expectDefaults. The block
            // also ends the object before the file is compared, so its destruction is covered too.
            SCOPED_TRACE(test.name);
            Prefs prefs;
            expectDefaults(prefs);
            // As at quitting: nothing was changed, so nothing is written over the damaged file.
            prefs.saveChangesToDisk();
        }
        EXPECT_EQ(readFile(settingsFile(home)), test.content) << test.name;
    }
}

// A missing key is no damage: the file is accepted and just that setting becomes empty, which
// means none for a reference, zero for a number and false for a flag. The defaults do not fill the
// gap.
TEST(Prefs, MissingKeysReadAsTheEmptyValuesOfTheirCoding)
{
    QByteArray defaults;
    {
        testsupport::TemporaryHome home;
        // Building the object is enough, as a first run writes the default archive.
        Prefs prefs;
        defaults = readFile(settingsFile(home));
    }
    auto without = [&](const char* key) {
        return editedArchive(defaults, [key](plist_t, plist_t storage) { plist_dict_remove_item(storage, key); });
    };
    struct Case {
        const char* name;
        QByteArray content;
        std::function<void(const Prefs&)> check;
    };
    const Case cases[] = {
        {"no StorageActive", without("StorageActive"), [](const Prefs& p) {
             // The default is true, so false shows that the missing key was not replaced by its
             // default.
             EXPECT_FALSE(p.prefsActive());
             EXPECT_EQ(p.prefsSelectedMidiChannel(), 1);
         }},
        {"no StorageSelectedMidiChannel", without("StorageSelectedMidiChannel"), [](const Prefs& p) {
             // Likewise none instead of the default 1, while the settings whose keys are present
             // keep their values.
             EXPECT_EQ(p.prefsSelectedMidiChannel(), std::nullopt);
             EXPECT_TRUE(p.prefsActive());
         }},
        {"no StorageSelectedDAWDelay", without("StorageSelectedDAWDelay"), [](const Prefs& p) {
             EXPECT_EQ(p.prefsSelectedDAWDelay(), 0.0f);
             EXPECT_EQ(p.prefsBackupDelay(), 1.0f);
         }},
        {"no root key Data", editedArchive(defaults, [](plist_t root, plist_t) {
             // Without the root there is no record to read, yet the file still counts as readable:
             // every setting checked below is empty, not at its default.
             plist_dict_remove_item(plist_dict_get_item(root, "$top"), "Data");
         }),
         [](const Prefs& p) {
             EXPECT_EQ(p.prefsSelectedMidiDevice(), std::nullopt);
             EXPECT_EQ(p.prefsSelectedMidiChannel(), std::nullopt);
             EXPECT_EQ(p.prefsSelectedSpacebarMidiChannel(), std::nullopt);
             EXPECT_EQ(p.prefsSelectedDAWDelay(), 0.0f);
             EXPECT_EQ(p.prefsBackupDelay(), 0.0f);
             EXPECT_EQ(p.prefsSelectedMidiDeviceUniqueID(), 0);
             EXPECT_FALSE(p.prefsActive());
             EXPECT_FALSE(p.spacebarMidiTrigger());
         }},
    };
    for (const Case& test : cases) {
        testsupport::TemporaryHome home;
        writeFile(settingsFile(home), test.content);
        SCOPED_TRACE(test.name);
        Prefs prefs;
        test.check(prefs);
        EXPECT_EQ(readFile(settingsFile(home)), test.content);
    }
}

TEST(Prefs, OnlyASaveChangesTheFileAndItReplacesItWhole)
{
    testsupport::TemporaryHome home;
    {
        // Built only to have the default file written, which is then edited.
        Prefs first;
    }
    const QByteArray withExtraKey = editedArchive(readFile(settingsFile(home)), [](plist_t, plist_t storage) {
        // An unknown key does not make the file unreadable; it is merely dropped by the next save.
        plist_dict_set_item(storage, "StorageFromAnOlderVersion", plist_new_bool(1));
    });
    writeFile(settingsFile(home), withExtraKey);

    Prefs prefs;
    EXPECT_EQ(readFile(settingsFile(home)), withExtraKey) << "reading an existing file does not rewrite it";
    prefs.setPrefsSelectedMidiChannel(9);
    EXPECT_EQ(readFile(settingsFile(home)), withExtraKey) << "a setter does not save";
    // A temporary object reads the file anew and still finds 1, as the 9 exists only in the memory
    // of prefs.
    EXPECT_EQ(Prefs().prefsSelectedMidiChannel(), 1);

    prefs.saveDataToDisk();
    const QByteArray saved = readFile(settingsFile(home));
    // Binary property lists store ASCII strings as plain bytes, so a search in the raw file finds
    // a key if it is there.
    EXPECT_FALSE(saved.contains("StorageFromAnOlderVersion"));
    EXPECT_EQ(Prefs().prefsSelectedMidiChannel(), 9);
}

TEST(Prefs, SavingChangesWritesOnlyWhatDiffersFromTheFile)
{
    testsupport::TemporaryHome home;
    // This file cannot be read, so the object holds the defaults and compares later changes with
    // them.
    writeFile(settingsFile(home), QByteArray("damaged"));
    Prefs prefs;
    // 1 is the default channel, so the setter leaves nothing to save.
    prefs.setPrefsSelectedMidiChannel(1);
    prefs.saveChangesToDisk();
    EXPECT_EQ(readFile(settingsFile(home)), QByteArray("damaged")) << "the same value is no change";

    // A real change does write, and replaces the damaged file with a complete archive.
    prefs.setPrefsSelectedMidiOutDevice(2);
    prefs.saveChangesToDisk();
    EXPECT_EQ(Prefs().prefsSelectedMidiOutDevice(), 2);

    // The file is swapped behind the object's back. Changes are judged against the values last
    // read or written, not against the disk, so these bytes survive until something is really
    // saved.
    writeFile(settingsFile(home), QByteArray("written by someone else"));
    prefs.setPrefsNumberOfActiveSources(4);
    prefs.saveChangesToDisk();
    EXPECT_EQ(readFile(settingsFile(home)), QByteArray("written by someone else"))
        << "the source count is not kept in the file";
    // 2 was saved above; going to 0 and back to 2 ends at the saved value, so there is nothing to
    // write.
    prefs.setPrefsSelectedMidiOutDevice(0);
    prefs.setPrefsSelectedMidiOutDevice(2);
    prefs.saveChangesToDisk();
    EXPECT_EQ(readFile(settingsFile(home)), QByteArray("written by someone else"))
        << "a setting changed and changed back is as the file was last written";
}

TEST(Prefs, ASaveOnAFullDiskLeavesTheOldFileByteForByte)
{
    // No room at all, and room for part of the archive (the write stops short, then fails).
    for (const qint64 room : {0, 200}) {
        // The home lies on this disk, so the disk is declared first and destroyed last.
        testsupport::FullDisk disk;
        testsupport::TemporaryHome home(disk.path());
        Prefs prefs;
        prefs.setPrefsSelectedMidiChannel(7);
        // Saved while there is room, to have an old file whose bytes can be compared.
        prefs.saveDataToDisk();
        const QByteArray before = readFile(settingsFile(home));
        ASSERT_EQ(Prefs().prefsSelectedMidiChannel(), 7);

        disk.fill(room);
        prefs.setPrefsSelectedMidiChannel(9);
        prefs.saveDataToDisk();
        EXPECT_EQ(readFile(settingsFile(home)), before) << "room " << room;
        // Hidden files are listed as well, so a temporary file left over from the failed save
        // would show up here.
        EXPECT_EQ(QDir(settingsFolder(home)).entryList(QDir::Files | QDir::Hidden), QStringList {"Velmara.velmaraprefs"});

        disk.makeRoom();
        // The 9 stayed in memory through the failed save, so saving again writes it without
        // another call to the setter.
        prefs.saveDataToDisk();
        EXPECT_EQ(Prefs().prefsSelectedMidiChannel(), 9) << "room " << room;
    }
}

TEST(Prefs, SomethingOtherThanAFolderAtTheFolderPathGivesDefaultsAndSilentSaves)
{
    testsupport::TemporaryHome home;
    // The settings folder's own path becomes a regular file, so no settings file can be created
    // below it.
    writeFile(settingsFolder(home), "not a folder");

    Prefs prefs;
    expectDefaults(prefs);
    prefs.setPrefsActive(false);
    // The save cannot succeed here; it must return quietly and leave the obstacle as it is.
    prefs.saveDataToDisk();
    EXPECT_TRUE(QFileInfo(settingsFolder(home)).isFile());
    EXPECT_EQ(readFile(settingsFolder(home)), "not a folder");
}

TEST(Prefs, SettingsReadOnTheMidiThreadAreAlwaysWhole)
{
    // Checked when compiling: on a platform where one of these types needed a lock, the test would
    // not build.
    static_assert(std::atomic<long long>::is_always_lock_free);
    static_assert(std::atomic<float>::is_always_lock_free);
    static_assert(std::atomic<int32_t>::is_always_lock_free);
    static_assert(std::atomic<bool>::is_always_lock_free);
    testsupport::TemporaryHome home;
    Prefs prefs;
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const auto channel = prefs.prefsSelectedMidiChannel();
            // The writer stores only none, 1 and 16, and the value before its first write is the
            // default 1. Anything else would be a mix of two writes.
            if (channel && *channel != 1 && *channel != 16)
                ++torn;
            const float delay = prefs.prefsSelectedDAWDelay();
            if (delay != 1.2f && delay != 0.25f)
                ++torn;
        }
    });
    // i = 0 writes none and 0.25, i = 1 writes 1 and 1.2, i = 2 writes 16 and 0.25. The two
    // settings are separate writes, so the reader checks each alone and not as a pair.
    for (int i = 0; i < 200000; ++i) {
        prefs.setPrefsSelectedMidiChannel(i % 3 == 0 ? std::nullopt : std::optional<long long>(i % 3 == 1 ? 1 : 16));
        prefs.setPrefsSelectedDAWDelay(i % 2 ? 1.2f : 0.25f);
    }
    // Must come before the join, which would otherwise wait forever for the reader's loop.
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

} // namespace

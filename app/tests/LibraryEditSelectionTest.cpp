// After an in-place edit in the library table, the edited song is the selected one, so that the
// next command of the Songs menu acts on it.
#include "InPlaceEditor.h"
#include "InProcessApp.h"

#include "editors/AllSongsTableView.h"
#include "library/Song.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/Window.h"

#include <QAction>
#include <QDir>
#include <QMenuBar>

namespace {

class LibraryEditSelection : public InProcessApp {
protected:
    void SetUp() override
    {
        // Two songs of the same title; the second one is edited.
        startWith({{QStringLiteral("Same"), app.songPath(QStringLiteral("first/Same.logicx")), 1},
            {QStringLiteral("Other"), app.songPath(QStringLiteral("Other.logicx")), 2},
            {QStringLiteral("Same"), app.songPath(QStringLiteral("second/Same.logicx")), 3}});
        app.interface().mainWindow()->activateWindow();
    }

    AllSongsTableView* library() const { return app.interface().librarySongsTable(); }

    // Chooses an item of the Songs menu by its title without the mnemonic.
    void chooseSongsMenuItem(const QString& title)
    {
        const auto plain = [](const QAction* action) { return QString(action->text()).remove(u'&'); };
        for (QAction* menu : app.interface().mainWindow()->menuBar()->actions())
            if (menu->menu() && plain(menu) == QStringLiteral("Songs"))
                for (QAction* item : menu->menu()->actions())
                    if (plain(item) == title)
                        return item->trigger();
        FAIL() << "no item " << title.toStdString();
    }

    // The packages of every song record left, library and setlist entries alike, in path order.
    std::string packagesLeft() const
    {
        QStringList packages;
        const QDir songs(app.songPath(QString()));
        for (ManagedObject* object : app.interface().allSongsArrayController()->arrangedObjects())
            if (auto* song = dynamic_cast<Song*>(object))
                packages.append(songs.relativeFilePath(song->path().value_or(QString())));
        packages.sort();
        return packages.join(QStringLiteral(", ")).toStdString();
    }
};

TEST_F(LibraryEditSelection, deleteSongAfterAProgramNumberEditDeletesTheEditedSong)
{
    ASSERT_EQ(library()->objectValue(2, 1).toLongLong(), 3);
    QLineEdit* editor = openInPlaceEditor(library(), 2, library()->columnWithIdentifier(QStringLiteral("midiIn")));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(typeIntoInPlaceEditor(library(), editor, QStringLiteral("7")));
    ASSERT_EQ(library()->objectValue(2, 1).toLongLong(), 7);
    EXPECT_EQ(library()->selectedRowIndexes(), IndexSet {2});

    chooseSongsMenuItem(QStringLiteral("Delete Song"));

    EXPECT_EQ(packagesLeft(), "Other.logicx, Other.logicx, first/Same.logicx, first/Same.logicx")
        << "the edited song goes with its setlist entry";
}

} // namespace

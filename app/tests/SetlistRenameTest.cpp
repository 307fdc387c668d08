// Renaming a setlist in the list of setlists through the table's own in-place editor.
#include "InPlaceEditor.h"
#include "InProcessApp.h"

#include "editors/TopListOfSetlistsTableView.h"
#include "library/Setlist.h"
#include "platform/ui/ArrayController.h"

namespace {

// Starts the application with three songs and renames the first setlist through the table's
// in-place editor, then compares the stored name with what was typed.
class SetlistRename : public InProcessApp {
protected:
    void SetUp() override
    {
        startWith(app.threeSongs());
        app.interface().mainWindow()->activateWindow();
    }

    TopListOfSetlistsTableView* setlists() const { return app.interface().setlistsTable(); }

    // Reads the name from the setlist object, not from the table's cell. A row out of range, an
    // object of another type and a missing name all give "(none)", so a failed comparison prints
    // something readable.
    std::string nameAt(long row) const
    {
        auto* setlist = dynamic_cast<Setlist*>(app.interface().allSetlistsArrayController()->arrangedObjects().value(row));
        return setlist && setlist->name() ? setlist->name()->toStdString() : "(none)";
    }
};

TEST_F(SetlistRename, aNameEmptiedInTheEditorBecomesSetlist)
{
    ASSERT_EQ(nameAt(0), "Show");
    QLineEdit* editor = openInPlaceEditor(setlists(), 0, 0);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(typeIntoInPlaceEditor(setlists(), editor, QString()));

    EXPECT_EQ(nameAt(0), "Setlist");
    EXPECT_EQ(setlists()->objectValue(0, 0).toString().toStdString(), "Setlist") << "the list shows the new name";
}

TEST_F(SetlistRename, aNameOfSpacesIsKeptAsTyped)
{
    QLineEdit* editor = openInPlaceEditor(setlists(), 0, 0);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(typeIntoInPlaceEditor(setlists(), editor, QStringLiteral("  ")));

    // Only an empty text is replaced by "Setlist"; two spaces count as a name and are not trimmed.
    EXPECT_EQ(nameAt(0), "  ");
}

} // namespace

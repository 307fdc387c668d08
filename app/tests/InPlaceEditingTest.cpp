// In-place editing in the main window's tables, through the tables' own editors as the user types.
#include "InPlaceEditor.h"
#include "InProcessApp.h"

#include "editors/AllSongsTableView.h"
#include "editors/DragableOrderedSetTableViewDelegate.h"
#include "editors/MidiDataByte.h"
#include "editors/SetlistTableView.h"
#include "editors/TopListOfSetlistsTableView.h"
#include "library/Song.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "platform/ui/SegmentedControl.h"

#include <QImage>
#include <QMutex>
#include <QPointer>

namespace {

// Collects the warnings Qt prints while it exists.
class QtWarnings {
public:
    // Qt has one message handler for the whole process. The old one is kept and put back by the
    // destructor, so objects that overlap must be destroyed in reverse order. Messages that arrive
    // in between aren't passed on to the old handler.
    QtWarnings() { previous_ = qInstallMessageHandler(&QtWarnings::collect); }
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    QStringList messages() const
    {
        // The list is copied into the return value before the lock is released.
        QMutexLocker lock(&mutex());
        return collected();
    }

private:
    // Qt takes a plain function as its handler, so this is static and can't reach an object. That
    // is why the list and its mutex are static too.
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg) {
            QMutexLocker lock(&mutex());
            collected().append(message);
        }
    }
    static QMutex& mutex()
    {
        // Qt may call the handler from any thread that prints a message, so each access to the
        // list takes this lock.
        static QMutex lock;
        return lock;
    }
    static QStringList& collected()
    {
        static QStringList list;
        return list;
    }
    QtMessageHandler previous_ = nullptr;
};

// Relative luminance, from 0 for black to 1 for white. `channel` turns an sRGB value into linear
// light before the weighting: 0.5 becomes about 0.21, not 0.5.
double luminance(QColor colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments doesn't matter. Black and
    // white give 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How many pixel columns inside the field (its frame left out) hold a pixel that stands out from the
// field's blank right end by at least 4.5:1. The text cursor makes one or two; two typed digits many more.
int columnsStandingOut(const QImage& image)
{
    const int margin = 4;
    const QColor background = image.pixelColor(image.width() - margin - 1, image.height() / 2);
    int columns = 0;
    // The left half is enough for the short text typed here, and it stays clear of the blank end
    // that supplies the background. An image 100 pixels wide takes its background at x = 95 and is
    // searched from 4 to 49.
    for (int x = margin; x < image.width() / 2; ++x) {
        bool standsOut = false;
        // The search of a column ends at its first pixel that stands out, so a column counts once
        // however much ink it has.
        for (int y = margin; y < image.height() - margin && !standsOut; ++y)
            standsOut = contrast(image.pixelColor(x, y), background) >= 4.5;
        columns += standsOut ? 1 : 0;
    }
    return columns;
}

class InPlaceEditing : public InProcessApp {
protected:
    void SetUp() override
    {
        startWith(app.threeSongs());
        // Qt gives the keyboard focus to widgets of the active window, and the focus checks and
        // typed keys here rely on that.
        app.interface().mainWindow()->activateWindow();
    }

    AllSongsTableView* library() const { return app.interface().librarySongsTable(); }
    int column(TableView* table, const char* identifier) const { return table->columnWithIdentifier(QString::fromLatin1(identifier)); }

    // Gives the number of the first record with this title. Without such a record the result is
    // empty, which is unequal to every number, so a comparison fails instead of passing by chance.
    std::optional<long long> programNumberOf(const QString& title) const
    {
        for (ManagedObject* object : app.interface().allSongsArrayController()->arrangedObjects())
            if (auto* song = dynamic_cast<Song*>(object); song->title() == title)
                return song->midiIn();
        return std::nullopt;
    }
};

TEST_F(InPlaceEditing, typedTextStandsOutFromTheEditorInEveryTable)
{
    struct Case {
        const char* table;
        TableView* view;
        int column;
    };
    const Case cases[] = {
        {"library", library(), column(library(), "midiIn")},
        {"setlists", app.interface().setlistsTable(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        QLineEdit* editor = openInPlaceEditor(c.view, 0, c.column);
        ASSERT_NE(editor, nullptr);
        // Selecting everything lets the typed digits replace the old text.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("88"));
        // With the cursor at the end nothing is selected, so a selection's highlight can't be
        // taken for text.
        QTest::keyClick(editor, Qt::Key_End);
        // Five is more than the text cursor can make by itself, so invisible digits fail here.
        EXPECT_GE(columnsStandingOut(editor->grab().toImage()), 5);
        // The view may delete the editor when it closes. The guarded pointer then becomes null, so
        // the wait below never touches a deleted widget.
        const QPointer<QLineEdit> open = editor;
        QTest::keyClick(editor, Qt::Key_Escape);
        ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return !open || !open->isVisible(); }));
    }
}

TEST_F(InPlaceEditing, editsThatReloadTheTableOrAskFirstLeaveQtWithoutWarnings)
{
    QtWarnings warnings;
    ScriptedModalResponder responder;
    // One answer is enough: 2 is taken and asks, while 9 is free.
    responder.queueButtonTitled(QStringLiteral("OK"));
    const int midiIn = column(library(), "midiIn");
    // 2 is B's: the edit asks, then moves B above all others.
    ASSERT_TRUE(typeIntoInPlaceEditor(library(), openInPlaceEditor(library(), 0, midiIn), QStringLiteral("2")));
    // Row 0 is still A. It now has 2, C has 3 and B has moved to 4, one above the highest.
    ASSERT_TRUE(typeIntoInPlaceEditor(library(), openInPlaceEditor(library(), 0, midiIn), QStringLiteral("9")));
    // A second setlist: the renamed one moves to another row, and the list reloads.
    app.interface().setlistEditor().addNewSetlist(nullptr);
    TableView* setlists = app.interface().setlistsTable();
    // The new setlist may sort before or after "Show", so the row to rename is looked up among the
    // two.
    const long show = setlists->objectValue(0, 0).toString() == QStringLiteral("Show") ? 0 : 1;
    ASSERT_TRUE(typeIntoInPlaceEditor(setlists, openInPlaceEditor(setlists, show, 0), QStringLiteral("Zed")));
    // "Zed" must end up in the second row. The list may reload after the editor has closed, hence
    // the wait.
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return setlists->objectValue(1, 0).toString() == QStringLiteral("Zed"); }));
    EXPECT_EQ(programNumberOf(QStringLiteral("A")), 9);
    EXPECT_EQ(programNumberOf(QStringLiteral("B")), 4);
    // Only Qt's complaint about an editor that the view doesn't know is of interest. Other
    // warnings are let through.
    const QStringList foreign = warnings.messages().filter(QStringLiteral("editor that does not belong"));
    EXPECT_TRUE(foreign.isEmpty()) << foreign.join(u'\n').toStdString();
}

TEST_F(InPlaceEditing, aProgramNumberMidiCannotCarryIsRefusedWithAMessageAndTheOldOneStays)
{
    ScriptedModalResponder responder;
    const int midiIn = column(library(), "midiIn");
    // A MIDI data byte holds 0 to 127: 300 is too large, -5 too small, "12abc" is not wholly a
    // number and the empty text is none.
    for (const char* typed : {"300", "-5", "12abc", ""}) {
        SCOPED_TRACE(typed);
        // The message may come after the editor has closed. Counting first lets the wait below
        // tell the new message from the one of the previous case.
        const qsizetype shown = responder.shown().size();
        ASSERT_TRUE(typeIntoInPlaceEditor(library(), openInPlaceEditor(library(), 0, midiIn), QString::fromLatin1(typed)));
        ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return responder.shown().size() > shown; }));
        EXPECT_EQ(responder.shown().last().messageText, MidiDataByte::refusedMessage(QString::fromLatin1(typed)));
        EXPECT_EQ(programNumberOf(QStringLiteral("A")), 1);
        // The cell is checked as well as the record, so the refused text can't linger on screen.
        EXPECT_EQ(library()->objectValue(0, midiIn).toLongLong(), 1);
    }
}

TEST_F(InPlaceEditing, theMidiOutputSwitchIsACheckBoxThatAClickSwitchesForEveryRecordOfTheSong)
{
    const int midiOut = column(library(), "midiOut");
    const QModelIndex cell = library()->model()->index(0, midiOut);
    EXPECT_EQ(cell.data(Qt::CheckStateRole), QVariant(Qt::Unchecked));
    EXPECT_FALSE(cell.data(Qt::DisplayRole).isValid()) << "no text beside the box";
    QStyleOptionViewItem option;
    option.initFrom(library()->viewport());
    option.rect = library()->visualRect(cell);
    // Without this feature the style would reserve no room for a check box, and there would be no
    // rectangle to click.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    // The place of the box depends on the style in use, so the style is asked for it instead of a
    // fixed offset.
    const QRect box = library()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, library());
    QTest::mouseClick(library()->viewport(), Qt::LeftButton, {}, box.center());
    // The index is taken anew at each poll, since a switch may reload the table.
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return library()->model()->index(0, midiOut).data(Qt::CheckStateRole) == QVariant(Qt::Checked); }));
    // The list holds the library record and the setlist entry of A, and a click on one row must
    // have switched both.
    for (ManagedObject* object : app.interface().allSongsArrayController()->arrangedObjects()) {
        if (auto* song = dynamic_cast<Song*>(object); song->title() == QStringLiteral("A")) {
            EXPECT_EQ(song->midiOutEnabled(), 1) << "library song and setlist entry alike";
        }
    }
    // A double click opens the editor in other columns, as `openInPlaceEditor()` relies on.
    QTest::mouseDClick(library()->viewport(), Qt::LeftButton, {}, library()->visualRect(cell).center());
    EXPECT_EQ(library()->viewport()->findChild<QLineEdit*>(), nullptr) << "no text editor for the switch";
}

TEST_F(InPlaceEditing, tabLeavesATableForTheNextControlAndKeepsItsSelection)
{
    struct Case {
        const char* table;
        TableView* view;
        int pane;
    };
    for (const Case& c : {Case {"running order", app.interface().setlistTableView(), 0}, Case {"library", library(), 0},
             Case {"running order on stage", app.interface().performanceRunningOrder(), 1}}) {
        SCOPED_TRACE(c.table);
        // The stage's running order is on another pane, and a widget that isn't visible can't take
        // the focus. Pane 0 is already showing.
        if (c.pane != 0)
            QTest::mouseClick(app.interface().topButtons()->buttonForSegment(c.pane), Qt::LeftButton);
        c.view->setFocus();
        ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return c.view->hasFocus(); }));
        // Taken once the table has the focus, so the comparison covers the effect of Tab alone.
        const IndexSet selected = c.view->selectedRowIndexes();
        QTest::keyClick(c.view, Qt::Key_Tab);
        // Item views in Qt can use Tab to move from cell to cell. Here it must leave the table,
        // and the selected rows must stay as they were.
        EXPECT_FALSE(c.view->hasFocus());
        EXPECT_EQ(c.view->selectedRowIndexes(), selected);
    }
}

} // namespace

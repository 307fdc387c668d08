/*
 * Builds the main window with its three panes and wires it to the controllers. The constructor
 * makes the application controller first, then the array controllers and editors that depend on
 * it, then the widgets, and at the end hands the widgets over as outlets and wakes the tables. A
 * click or an edit travels from a widget through a small lambda to the application controller or
 * to one of the editors; rows come back from bound array controllers or from the editors as data
 * sources. Teardown runs the other way: notifications and MIDI are cut off before the widgets go.
 */
#include "MainInterface.h"

#include "AppDelegate.h"
#include "editors/AllLocatorsScrollView.h"
#include "editors/AllSongsTableView.h"
#include "editors/AllSongsTableViewController.h"
#include "editors/DragableOrderedSetTableViewDelegate.h"
#include "editors/MidiMessageTableCells.h"
#include "editors/MidiMessageTableVIew.h"
#include "editors/Pallow2MainView.h"
#include "editors/midiMessageTableViewController.h"
#include "editors/SetlistTableView.h"
#include "editors/TableAutosaveNames.h"
#include "editors/TopListOfSetlistsTableView.h"
#include "editors/redView.h"
#include "library/LibraryArrayControllers.h"
#include "library/Prefs.h"
#include "midi/MainMidi.h"
#include "midi/MidiNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/desktop/PostedKeyFilter.h"
#include "platform/desktop/Updater.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popover.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWindowWidth = 486;
constexpr int kWindowHeight = 660;
constexpr int kControlStripHeight = 40;
const QColor kLabelText(0xe6, 0xe6, 0xea);
// The widest line of the path popover; a longer path wraps.
constexpr int kPathPopoverTextWidth = 380;
// Every pane switch takes the subview with this tag out of the container and puts it back on top.
constexpr int kActiveToggleTag = 1;

// Closing the main window is a request to quit, decided like the Quit command.
class CloseRequestFilter : public QObject {
public:
    CloseRequestFilter(AppDelegate& controller, QObject* parent)
        : QObject(parent)
        , controller_(controller)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);
        // A refused quit leaves the close event ignored, and the filter then returns true, which
        // keeps the event from the window. When terminate agrees, the event still has the accepted
        // state it was created with, so the filter returns false and the window closes in the
        // normal way.
        if (!controller_.terminate(watched))
            event->ignore();
        return !event->isAccepted();
    }

private:
    AppDelegate& controller_;
};

// Keeps the container's views fitted to its size: the background above the control strip, the panes
// inside it at (3, 5), the controls in the strip.
class ContainerFitter : public QObject {
public:
    // Borrows the views and owns none of them. The panes are listed explicitly rather than looked
    // up among the container's children, because a pane that is switched out is not a child at
    // that moment and must still be kept at the right size for its return. Being a child of the
    // container, the fitter goes away with it.
    ContainerFitter(QWidget* container, QList<QWidget*> backgrounds, QList<QWidget*> panes, QWidget* paneSwitch,
        QWidget* activeToggle)
        : QObject(container)
        , backgrounds_(std::move(backgrounds))
        , panes_(std::move(panes))
        , paneSwitch_(paneSwitch)
        , activeToggle_(activeToggle)
    {
        container->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit(static_cast<QWidget*>(watched)->size());
        return QObject::eventFilter(watched, event);
    }

private:
    void fit(const QSize& size)
    {
        // A container of 486 by 660 gives a paneBottom of 620: backgrounds become 486 by 620 and
        // panes 480 by 612. With a pane at (3, 5) this leaves a margin of 3 at the right and at
        // the bottom. The 6 and the 8 therefore belong to that position and change together with
        // it.
        const int paneBottom = size.height() - kControlStripHeight;
        for (QWidget* background : backgrounds_)
            background->resize(size.width(), paneBottom);
        for (QWidget* pane : panes_)
            pane->resize(size.width() - 6, paneBottom - 8);
        // Centres the switch in the strip: with a paneBottom of 620 and a switch 24 high, the top
        // is 620 + (40 - 24) / 2 = 628. The toggle takes the same top, so both controls line up at
        // their upper edge.
        const int stripTop = paneBottom + (kControlStripHeight - paneSwitch_->sizeHint().height()) / 2;
        paneSwitch_->move(6, stripTop);
        activeToggle_->move(size.width() - activeToggle_->sizeHint().width() - 6, stripTop);
        paneSwitch_->resize(paneSwitch_->sizeHint());
        activeToggle_->resize(activeToggle_->sizeHint());
    }

    QList<QWidget*> backgrounds_;
    QList<QWidget*> panes_;
    QWidget* paneSwitch_;
    QWidget* activeToggle_;
};

void paint(QWidget* view, const QColor& color)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    // A child widget does not paint its own ground by default; without the fill the palette's
    // Window colour would not show.
    view->setAutoFillBackground(true);
}

// Light text straight on the dark panes.
TextField* makeLabel(const QString& text, QWidget* parent)
{
    auto* label = new TextField(parent);
    label->setEditable(false);
    label->setStringValue(text);
    QPalette palette = label->palette();
    // Base is the ground a text field paints behind its text, so a transparent one lets the pane's
    // colour through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, kLabelText);
    label->setPalette(palette);
    return label;
}

// The running order on stage: large light titles on a dark ground, the current song on green.
void dressForTheStage(TableView* table)
{
    QPalette palette = table->palette();
    // Both groups get the same colours, so the current song stays green on dark when another
    // application has the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, QColor(0x1c, 0x1c, 0x21));
        palette.setColor(group, QPalette::Text, kLabelText);
        palette.setColor(group, QPalette::Highlight, QColor(46, 104, 60));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    table->setPalette(palette);
    QFont font = table->font();
    // The enlarged font has to be ready before the row height is taken from it below: 10 points
    // become 14, and a row is then twice the line height of the 14 point font.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    table->setFont(font);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->horizontalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() * 2);
}

// Adds the three song columns in one of two modes. A bound table names the record key of each
// column, and its title takes edits while the number and the switch do not. An unbound table
// leaves the keys empty, so its data source has to answer by column identifier, and the edit flags
// are reversed. The output switch shows the identifier "midiOut" but the key "midiOutEnabled". The
// widths set below go by position, so the table must have no columns before this call.
void addSongColumns(TableView* table, bool bound)
{
    table->addTableColumn({QStringLiteral("title"), QStringLiteral("Title"), bound ? QStringLiteral("title") : QString(), bound});
    // In the library tables the controller takes the edits of the program number and the output switch.
    table->addTableColumn({QStringLiteral("midiIn"), QStringLiteral("Prog"), bound ? QStringLiteral("midiIn") : QString(), !bound});
    table->addTableColumn({QStringLiteral("midiOut"), QStringLiteral("Out"),
        bound ? QStringLiteral("midiOutEnabled") : QString(), !bound, true});
    // The title takes the room the number and the switch leave. They are sized once, for a number of six
    // digits and for the check box: fitting them to the rows would measure rows at every reload and
    // selection, and every library cell asked for reloads the message table.
    QHeaderView* header = table->horizontalHeader();
    // A stretched last section would override the fixed width given to the output switch further
    // down.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // With a style margin of 2, textMargin is 3. If a digit is 7 wide, six digits need 42 and
    // numberWidth is 48; a check box indicator of 13 gives a checkBoxWidth of 13 + 4 * 3 = 25.
    const int textMargin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const int numberWidth = table->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 2 * textMargin;
    const int checkBoxWidth = table->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, table) + 4 * textMargin;
    // The numbers 1 and 2 are the positions of "midiIn" and "midiOut" in the order they were added
    // above; a column inserted before them shifts both.
    for (const auto& [column, width] : {std::pair {1, numberWidth}, std::pair {2, checkBoxWidth}}) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        // The header's own hint is the lower limit, so a title wider than the cells below it is
        // not cut off.
        header->resizeSection(column, std::max(width, header->sectionSizeHint(column)));
    }
}

} // namespace

MainInterface::MainInterface()
    : prefs_(std::make_unique<Prefs>())
    , mainMidi_(std::make_unique<MainMidi>())
    , appDelegate_(std::make_unique<AppDelegate>())
{
    // The name alert windows carry.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmara"));
    appDelegate_->setSharedPrefs(prefs_.get());
    appDelegate_->setMainMidiObject(mainMidi_.get());
    // The array controllers need the application controller's object context, and createWindow
    // binds tables to them and uses the editors as data sources. All of these must therefore exist
    // before the first widget is made.
    arrayControllers_ = std::make_unique<LibraryArrayControllers>(appDelegate_->managedObjectContext());
    allSongsTableViewController_ = std::make_unique<AllSongsTableViewController>(*appDelegate_);
    midiMessageEditor_ = std::make_unique<midiMessageTableViewController>(*appDelegate_);
    setlistEditor_ = std::make_unique<DragableOrderedSetTableViewDelegate>(*appDelegate_);
    createWindow();
    createMenus();
    createFileNamePopover();
    // Comes after the popover, because the setlist editor is given the popover and its label here.
    connectOutlets();
    // Comes last, so that the tables and editors wake with their columns, data sources and outlets
    // in place.
    awakeTables();
}

MainInterface::~MainInterface()
{
    // Ends the reloads of the message table first, before MIDI is disconnected and the table is
    // deleted.
    NotificationCenter::defaultCenter().removeObserver(endpointsObserver_);
    // No MIDI callback may reach the controller while it goes away.
    MidiController::setApplicationDelegate(nullptr);
    mainMidi_->disconnectAllMidi();
    // The widgets go here, in the destructor's body, while the controllers and editors are still
    // alive as members. Filters and button lambdas that hold references or plain pointers to those
    // members rely on this order.
    delete mainWindow_;
    // Views that were deleted along with the window have turned their QPointer null, and deleting
    // null does nothing. What is left are the panes and controls that were out of the container at
    // that moment. Each pointer is read only at its turn: if backgroundView_ is deleted here and
    // still holds editView_, the later entry for editView_ is already null.
    for (const QPointer<QWidget>& view : detachableViews_)
        delete view.data();
}

void MainInterface::launch()
{
    // The space bar that the space-bar trigger posts is for the workstation, never for this window.
    PostedKeyFilter::install();
    mainWindow_->show();
    appDelegate_->applicationDidFinishLaunching();
}

void MainInterface::createWindow()
{
    mainWindow_ = new Window();
    mainWindow_->setTitle(QStringLiteral("Velmara"));
    // The window is the filter's parent, so the filter does not outlive it, and the controller it
    // refers to is still alive when the destructor deletes the window.
    mainWindow_->installEventFilter(new CloseRequestFilter(*appDelegate_, mainWindow_));

    mainView_ = new Pallow2MainView();
    auto* mainLayout = new QVBoxLayout(mainView_);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainWindow_->setContentView(mainView_);

    masterView_ = new View(mainView_);
    masterView_->setMinimumSize(kWindowWidth / 2, kWindowHeight / 2);
    mainLayout->addWidget(masterView_);

    // The edit pane sits inside its background, and the background is what enters the container.
    // It is the only pane put there at the start, which matches the segment selected in
    // createPaneSwitch; the performance and details panes are built without a parent and wait
    // outside.
    backgroundView_ = new redView();
    editView_ = createEditView();
    editView_->setParent(backgroundView_);
    editView_->move(3, 5);
    masterView_->addSubview(backgroundView_);

    performanceView_ = createPerformanceView();
    songDetailsView_ = createSongDetailsView();
    createPaneSwitch();
    // The fitter copies these pointers, so it can only be made once the panes and the switch
    // exist; performanceBackgroundView_ is set as a side effect of createPerformanceView. The
    // container becomes its parent and owner.
    new ContainerFitter(masterView_, {backgroundView_, performanceBackgroundView_},
        {editView_, performanceView_, songDetailsView_}, topButtons_, activeButton_);
    // Lists what may be without a parent at teardown. performanceBackgroundView_ is left out
    // because it is a child of performanceView_ and is deleted with it.
    detachableViews_ = {backgroundView_, editView_, performanceView_, songDetailsView_, topButtons_, activeButton_};
    // The fitter is already watching the container, so the resize that follows from this frame
    // gives the views their first sizes.
    mainWindow_->setFrame(QRect(80, 60, kWindowWidth, kWindowHeight));
}

View* MainInterface::createEditView()
{
    auto* pane = new View();
    auto* layout = new QVBoxLayout(pane);

    searchField_ = new TextField(pane);
    searchField_->setPlaceholderText(QStringLiteral("Search"));
    searchField_->setContinuous(true);
    searchField_->setAction([this](QObject* sender) { appDelegate_->changePredicate(sender); });
    layout->addWidget(searchField_);

    aSongsTableView_ = new AllSongsTableView(pane);
    aSongsTableView_->setAutosaveName(AllSongsTableAutosaveName);
    // Unbound: the rows come from allSongsTableViewController_, set as the data source on the next
    // line.
    addSongColumns(aSongsTableView_, false);
    aSongsTableView_->setDataSource(allSongsTableViewController_.get());
    layout->addWidget(aSongsTableView_, 3);

    auto* setlists = new QHBoxLayout();
    topListOfSetlistsTableView_ = new TopListOfSetlistsTableView(pane);
    topListOfSetlistsTableView_->setAutosaveName(TopListOfSetlistsTableAutosaveName);
    topListOfSetlistsTableView_->addTableColumn({QStringLiteral("name"), QStringLiteral("Setlists"), QStringLiteral("name"), true});
    topListOfSetlistsTableView_->horizontalHeader()->setStretchLastSection(true);
    topListOfSetlistsTableView_->bindContent(&arrayControllers_->allSetlists());
    setlists->addWidget(topListOfSetlistsTableView_, 1);

    setlistTableView_ = new SetlistTableView(pane);
    setlistTableView_->setAutosaveName(SetlistTableAutosaveName);
    addSongColumns(setlistTableView_, true);
    setlistTableView_->bindContent(&arrayControllers_->currentSetlist());
    // Both this table and the list of setlists are bound to an array controller and also have the
    // setlist editor as their data source. One editor object thus serves two tables.
    setlistTableView_->setDataSource(setlistEditor_.get());
    setlistTableView_->setTableDelegate(setlistEditor_.get());
    topListOfSetlistsTableView_->setDataSource(setlistEditor_.get());
    setlists->addWidget(setlistTableView_, 2);
    layout->addLayout(setlists, 3);
    // Has to follow the creation of setlistTableView_, since this call also builds that table's
    // context menu and makes the table its parent.
    layout->addLayout(createSetlistButtons(pane));

    auto* goButton = new Button(QStringLiteral("Open in Logic Pro X"), pane);
    goButton->setAction([this](QObject* sender) { appDelegate_->goToLogicProject(sender); });
    layout->addWidget(goButton);
    return pane;
}

View* MainInterface::createPerformanceView()
{
    auto* pane = new View();
    // Created before the other children, so it lies beneath them in the stacking order. It is
    // deliberately not added to the layout: ContainerFitter sizes it to the whole area above the
    // strip, while the layout arranges the labels, table and button on top of it.
    performanceBackgroundView_ = new View(pane);
    paint(performanceBackgroundView_, QColor(0x12, 0x12, 0x16));

    auto* layout = new QVBoxLayout(pane);
    performanceSetlist_ = makeLabel(QStringLiteral("Setlist"), pane);
    layout->addWidget(performanceSetlist_);
    currentSetlist_ = makeLabel(QString(), pane);
    layout->addWidget(currentSetlist_);

    // The running order as the stage sees it: the current setlist's songs, following its selection.
    performanceRunningOrder_ = new TableView(pane);
    performanceRunningOrder_->addTableColumn({QStringLiteral("title"), QStringLiteral("Title"), QStringLiteral("title"), false});
    performanceRunningOrder_->horizontalHeader()->setStretchLastSection(true);
    // The table takes ownership of the scroll bar it is given and deletes the one it had.
    performanceRunningOrder_->setVerticalScrollBar(new AllLocatorsScrollView(Qt::Vertical));
    performanceRunningOrder_->bindContent(&arrayControllers_->currentSetlist());
    dressForTheStage(performanceRunningOrder_);
    layout->addWidget(performanceRunningOrder_, 1);

    auto* goButton = new Button(QStringLiteral("Open in Logic Pro X"), pane);
    // goToLogicProject reads the selected row of setlistTableView_ in the edit pane, not that of
    // the table above. The button fits this pane because both tables are bound to the same
    // current-setlist controller.
    goButton->setAction([this](QObject* sender) { appDelegate_->goToLogicProject(sender); });
    layout->addWidget(goButton);
    return pane;
}

View* MainInterface::createSongDetailsView()
{
    auto* pane = new View();
    paint(pane, QColor(0x2b, 0x2b, 0x30));
    auto* layout = new QVBoxLayout(pane);
    songDeetsAllSessions_ = makeLabel(QStringLiteral("All Sessions"), pane);
    layout->addWidget(songDeetsAllSessions_);

    auto* library = new QHBoxLayout();
    allSongsDetailView_ = new AllSongsTableView(pane);
    addSongColumns(allSongsDetailView_, false);
    // The same controller object also feeds the library table of the edit pane, so it answers for
    // two tables.
    allSongsDetailView_->setDataSource(allSongsTableViewController_.get());
    // The chosen song's messages are listed below it.
    allSongsDetailView_->setSelectionMode(QAbstractItemView::SingleSelection);
    library->addWidget(allSongsDetailView_, 1);
    library->addLayout(createOutgoingMessageControls(pane));
    layout->addLayout(library, 2);

    midiMessageTableView_ = new MidiMessageTableVIew(pane);
    const QList<std::pair<const char*, const char*>> messageColumns = {{"messagetype", "Type"},
        {"interface", "Destination"}, {"channel", "Channel"}, {"progorccnumber", "Number"}, {"ccvalue", "Value"}};
    // The empty key leaves the cells to midiMessageEditor_, the data source set below. The
    // identifier "interface" is looked up again when the widths are set, so a new spelling has to
    // be made in both places.
    for (const auto& [identifier, title] : messageColumns)
        midiMessageTableView_->addTableColumn({QString::fromLatin1(identifier), QString::fromLatin1(title), QString(), true});
    midiMessageTableView_->horizontalHeader()->setStretchLastSection(true);
    midiMessageTableView_->setItemDelegate(
        new MidiMessageTableCells(midiMessageTableView_, midiMessageEditor_->midiMessageInterface()));
    midiMessageTableView_->setDataSource(midiMessageEditor_.get());
    // The message rows depend on the song selected in the table above them, so each change of
    // selection has to ask the data source again.
    QObject::connect(allSongsDetailView_, &TableView::selectionDidChange, midiMessageTableView_, &TableView::reloadData);
    // A destination that goes or comes back shows as "device removed" or by its name at once.
    endpointsObserver_ = NotificationCenter::defaultCenter().addObserver(MidiEndpointsChangedNotification,
        [table = QPointer<TableView>(midiMessageTableView_)](const Notification&) {
            // The observer holds the table weakly: a notification that comes after the table is
            // deleted does nothing.
            if (table)
                table->reloadData();
        });
    // The columns fit the pane: the destination takes the room the others leave.
    QHeaderView* messageHeader = midiMessageTableView_->horizontalHeader();
    messageHeader->setStretchLastSection(false);
    for (int column = 0; column < midiMessageTableView_->tableColumns().size(); ++column)
        messageHeader->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // Must come after the loop, which also covers this column and would otherwise set it back to
    // the width of its contents.
    messageHeader->setSectionResizeMode(midiMessageTableView_->columnWithIdentifier(QStringLiteral("interface")),
        QHeaderView::Stretch);
    layout->addWidget(midiMessageTableView_, 1);

    auto* messageButtons = new QHBoxLayout();
    auto* addMessage = new Button(QStringLiteral("Add Message"), pane);
    addMessage->setAction([this](QObject* sender) { midiMessageEditor_->addMidiMessage(sender); });
    messageButtons->addWidget(addMessage);
    auto* removeMessage = new Button(QStringLiteral("Remove Message"), pane);
    removeMessage->setAction([this](QObject* sender) { midiMessageEditor_->removeMidiMessage(sender); });
    messageButtons->addWidget(removeMessage);
    layout->addLayout(messageButtons);
    return pane;
}

// The selected song's single outgoing message, beside the library table: type, channel, number, value.
QLayout* MainInterface::createOutgoingMessageControls(QWidget* pane)
{
    // Only builds and arranges the controls. Their actions are attached in
    // connectOutgoingMessageControls, once the library controller has received them as outlets.
    auto* controls = new QVBoxLayout();
    controls->addWidget(makeLabel(QStringLiteral("Out Message"), pane));
    midiMessageType_ = new PopUpButton(pane);
    // The titles come from the class that is also the message table's item delegate, so the lists
    // of types and channels are kept in one place.
    midiMessageType_->addItemsWithTitles(MidiMessageTableCells::messageTypeTitles());
    midiChannel_ = new PopUpButton(pane);
    midiChannel_->addItemsWithTitles(MidiMessageTableCells::channelTitles());
    progCcNumberTextField_ = new TextField(pane);
    ccValueTextField_ = new TextField(pane);
    const QList<std::pair<QString, QWidget*>> rows = {{QStringLiteral("Type"), midiMessageType_},
        {QStringLiteral("Channel"), midiChannel_}, {QStringLiteral("Number"), progCcNumberTextField_},
        {QStringLiteral("Value"), ccValueTextField_}};
    for (const auto& [title, control] : rows) {
        controls->addWidget(makeLabel(title, pane));
        controls->addWidget(control);
    }
    controls->addStretch(1);
    return controls;
}

QLayout* MainInterface::createSetlistButtons(QWidget* pane)
{
    auto* buttons = new QHBoxLayout();
    DragableOrderedSetTableViewDelegate* editor = setlistEditor_.get();
    // The four handlers share one signature, so a title and a member pointer are enough to
    // describe a button, and a new button needs just one more pair. The order here is the order on
    // screen from left to right.
    const QList<std::pair<QString, void (DragableOrderedSetTableViewDelegate::*)(QObject*)>> actions = {
        {QStringLiteral("New Setlist"), &DragableOrderedSetTableViewDelegate::addNewSetlist},
        {QStringLiteral("Remove Setlist"), &DragableOrderedSetTableViewDelegate::removeSelectedSetlist},
        {QStringLiteral("Add Song..."), &DragableOrderedSetTableViewDelegate::addingSongViaMenu},
        {QStringLiteral("Remove Song"), &DragableOrderedSetTableViewDelegate::removeFromCurrentSetlist}};
    for (const auto& [title, action] : actions) {
        auto* button = new Button(title, pane);
        // The lambda copies the plain editor pointer. It stays valid because the editor is a
        // member and the buttons are deleted in the destructor's body, before the members go.
        button->setAction([editor, action](QObject* sender) { (editor->*action)(sender); });
        buttons->addWidget(button);
    }

    // The running order's context menu; a context click also shows the song's path in the popover.
    auto* menu = new QMenu(setlistTableView_);
    // A menu entry has no control to name as the sender, so null is passed; the handlers called
    // from menus have to accept it.
    menu->addAction(QStringLiteral("Remove from Setlist"), [editor] { editor->removeFromCurrentSetlist(nullptr); });
    menu->addAction(QStringLiteral("Delete from Library and All Setlists"),
        [editor] { editor->deleteFromAllSongsListAndCurrentSetlist(nullptr); });
    setlistTableView_->setContextMenu(menu);
    return buttons;
}

// Builds the popover with an empty label. Both are handed to the setlist editor in
// connectSetlistEditorOutlets, and the Close button calls back into that same editor, so this has
// to run before connectOutlets.
void MainInterface::createFileNamePopover()
{
    fileNamePopover_ = new Popover(mainWindow_);
    fileNamePopover_->setTransient(true);
    auto* content = new View();
    auto* layout = new QHBoxLayout(content);
    songFileInfo_ = new Label(content);
    songFileInfo_->setWraps(true);
    songFileInfo_->setMaximumWidth(kPathPopoverTextWidth);
    layout->addWidget(songFileInfo_);
    auto* close = new Button(QStringLiteral("Close"), content);
    close->setAction([this](QObject* sender) { setlistEditor_->closePopover(sender); });
    layout->addWidget(close);
    fileNamePopover_->setContentView(content);
}

void MainInterface::createPaneSwitch()
{
    topButtons_ = new SegmentedControl();
    topButtons_->setSegmentCount(3);
    const QStringList labels = {QStringLiteral("Edit"), QStringLiteral("Perform"), QStringLiteral("Details")};
    for (int segment = 0; segment < 3; ++segment) {
        topButtons_->setLabel(labels.at(segment), segment);
        // The tag repeats the position, so Edit is 0, Perform 1 and Details 2 whichever of the two
        // is read.
        topButtons_->setTag(segment, segment);
    }
    // Selected before the action is attached, so this first choice cannot reach shwoView while the
    // controller still has no outlets. The edit pane is already in the container.
    topButtons_->setSelectedSegment(0);
    topButtons_->setAction([this](QObject* sender) { appDelegate_->shwoView(sender); });
    masterView_->addSubview(topButtons_);

    activeButton_ = new Button(QStringLiteral("Active"));
    activeButton_->setToggles(true);
    // This tag belongs to the view and is separate from the segment tags above, where 1 stands for
    // Perform. No other subview of the container may carry it, since the toggle is found by it.
    setViewTag(activeButton_, kActiveToggleTag);
    activeButton_->setAction([this](QObject* sender) { appDelegate_->activeButton(sender); });
    masterView_->addSubview(activeButton_);
}

void MainInterface::createMenus()
{
    QMenuBar* bar = mainWindow_->menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Save"), QKeySequence::Save, [this] { appDelegate_->saveAction(nullptr); });
    file->addAction(QStringLiteral("&Preferences..."), QKeySequence::Preferences,
        [this] { appDelegate_->openPreferencesWindow(nullptr); });
    file->addAction(QStringLiteral("Send &Feedback..."), [this] { appDelegate_->showFeedbackDialog(nullptr); });
    file->addSeparator();
    // Takes the same path as closing the window, but there is no event to refuse here, so the
    // result of terminate is not used.
    file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, [this] { appDelegate_->terminate(nullptr); });
    QMenu* songs = bar->addMenu(QStringLiteral("&Songs"));
    AllSongsTableViewController* library = allSongsTableViewController_.get();
    songs->addAction(QStringLiteral("&Add Song..."), [library] { library->addNewSessionViaMenu(nullptr); });
    songs->addAction(QStringLiteral("&Delete Song"), [library] { library->deleteFromAllSongsList(nullptr); });
    songs->addAction(QStringLiteral("Delete A&ll Songs..."), [library] { library->deleteAllSongs(nullptr); });
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->addAction(QStringLiteral("&Undo"), QKeySequence::Undo, [this] { appDelegate_->undo(nullptr); });
    edit->addAction(QStringLiteral("&Redo"), QKeySequence::Redo, [this] { appDelegate_->redo(nullptr); });
}

void MainInterface::connectOutlets()
{
    // The controller receives borrowed pointers, some through setters and some through public
    // members. It gets the container together with the panes, which lets it swap them.
    // performanceRunningOrder_ is not handed over; it follows the current-setlist controller
    // through its binding alone.
    AppDelegate& controller = *appDelegate_;
    controller.setWindow(mainWindow_);
    controller.setMainWindow(mainWindow_);
    controller.setMainView(mainView_);
    controller.setMasterView(masterView_);
    controller.setBackgroundView(backgroundView_);
    controller.setPerformanceBackgroundView(performanceBackgroundView_);
    controller.setEditView(editView_);
    controller.setPerformanceView(performanceView_);
    controller.setSongDetailsView(songDetailsView_);
    controller.setCurrentSetlist(currentSetlist_);
    controller.setSetlistTableView(setlistTableView_);
    controller.setMidiMessageTableView(midiMessageTableView_);
    controller.setAllSongsArrayController(&arrayControllers_->allSongs());
    controller.setAllSetlistsArrayController(&arrayControllers_->allSetlists());
    controller.setCurrentSetlistArrayController(&arrayControllers_->currentSetlist());
    controller.setUpdater(&Updater::sharedUpdater());
    controller.aSongsTableView = aSongsTableView_;
    controller.myTopListOfSetlistsTableView = topListOfSetlistsTableView_;
    controller.allSongsDetailView = allSongsDetailView_;
    controller.performanceSetlist = performanceSetlist_;
    controller.songDeetsAllSessions = songDeetsAllSessions_;
    controller.topButtons = topButtons_;
    controller.activeButtonControl = activeButton_;

    midiMessageTableViewController& messages = *midiMessageEditor_;
    messages.setAllSongsArrayController(&arrayControllers_->allSongs());
    messages.setAllSongsDetailView(allSongsDetailView_);
    messages.setMidiMessageTableView(midiMessageTableView_);
    messages.setEditView(editView_);
    messages.setPerformanceView(performanceView_);
    messages.setSongDetailsView(songDetailsView_);

    allSongsTableViewController_->setAllSongsTableView(aSongsTableView_);
    allSongsTableViewController_->setSongDetailsTableView(allSongsDetailView_);
    allSongsTableViewController_->setAllSongsArrayController(&arrayControllers_->allSongs());
    // Must follow the three setters above, because it ends by showing the message of the selected
    // song, and that needs the details table and the songs controller.
    connectOutgoingMessageControls();
    connectSetlistEditorOutlets();
}

void MainInterface::connectOutgoingMessageControls()
{
    AllSongsTableViewController* library = allSongsTableViewController_.get();
    library->setMidiMessageType(midiMessageType_);
    library->setMidiChannel(midiChannel_);
    library->setProgCcNumberTextField(progCcNumberTextField_);
    library->setCcValueTextField(ccValueTextField_);
    midiMessageType_->setAction([library](QObject* sender) { library->midiMessageTypeAction(sender); });
    midiChannel_->setAction([library](QObject* sender) { library->midiChannelAction(sender); });
    progCcNumberTextField_->setAction([library](QObject* sender) { library->progCcNumberAction(sender); });
    ccValueTextField_->setAction([library](QObject* sender) { library->ccValueAction(sender); });
    // They follow the song that the song-details table selects, and the library's changes.
    const auto show = [library] { library->showOutgoingMessageOfSelectedSong(); };
    // midiMessageType_ serves as the context object of both connections, so they end when that
    // control is destroyed. This matters for the one below: the array controller is a member and
    // outlives the widgets, and a late change must not write to controls that are gone.
    QObject::connect(allSongsDetailView_, &TableView::selectionDidChange, midiMessageType_, show);
    QObject::connect(&arrayControllers_->allSongs(), &ArrayController::arrangedObjectsChanged, midiMessageType_, show);
    // Neither signal has fired for the present state, so the controls are filled once by hand.
    library->showOutgoingMessageOfSelectedSong();
}

void MainInterface::connectSetlistEditorOutlets()
{
    DragableOrderedSetTableViewDelegate& editor = *setlistEditor_;
    editor.setSetlistTableView(setlistTableView_);
    // The plain array controller of this editor is the current setlist's, the same one that
    // setlistTableView_ is bound to; the lists of all setlists and all songs have setters of their
    // own.
    editor.setArrayController(&arrayControllers_->currentSetlist());
    editor.setAllSetlistsArrayController(&arrayControllers_->allSetlists());
    editor.setAllSongsArrayController(&arrayControllers_->allSongs());
    editor.setSongDetailsTableView(allSongsDetailView_);
    editor.setMidiMessageTableView(midiMessageTableView_);
    editor.setFileNamePopover(fileNamePopover_);
    editor.setSongFileInfo(songFileInfo_);
    editor.aSongsTableView = aSongsTableView_;
    editor.myTopListOfSetlistsTableView = topListOfSetlistsTableView_;
}

void MainInterface::awakeTables()
{
    // Nothing in Qt calls awakeFromNib, so it is called by hand here, on the tables first and then
    // on the two editors that work on them.
    aSongsTableView_->awakeFromNib();
    allSongsDetailView_->awakeFromNib();
    setlistTableView_->awakeFromNib();
    topListOfSetlistsTableView_->awakeFromNib();
    midiMessageEditor_->awakeFromNib();
    setlistEditor_->awakeFromNib();
}

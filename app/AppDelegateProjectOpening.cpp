// The project opening: the workstation script, then the delayed opening of the one pending path.
#include "AppDelegate.h"

#include "editors/SetlistTableView.h"
#include "library/ProjectPackage.h"
#include "library/Song.h"
#include "platform/desktop/Workspace.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/MainThread.h"
#include "platform/ui/ArrayController.h"

namespace {

const QString kWorkstationApplication = QStringLiteral("Logic Pro X.app");
const QString kBlankPath = QStringLiteral("blank");

bool isProjectPath(const std::optional<QString>& path)
{
    return path && isProjectPackage(*path);
}

} // namespace

void AppDelegate::goToLogicProject(QObject*)
{
    const long long row = setlistTableView_ ? setlistTableView_->selectedRow() : -1;
    if (row < 0)
        return;
    ArrayController* controller = runningOrderController();
    if (!controller)
        return;
    const QList<ManagedObject*> songs = controller->arrangedObjects();
    controller->setSelectionIndex(long(row));
    if (row < songs.size())
        runProjectOpeningSequence(dynamic_cast<Song*>(songs.at(row)), true);
}

void AppDelegate::locateScript()
{
    const QString path = Bundle::mainBundle().pathForResource(QStringLiteral("LogicProX"), QStringLiteral("scptd"));
    logicProXPath_ = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    LogicProXURL_ = path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

void AppDelegate::runProjectOpeningSequence(Song* song, bool runScript)
{
    if (!song)
        return;
    controllerFileToOpen_ = song->path();
    locateScript();
    if (!isProjectPath(controllerFileToOpen_))
        return;
    // The opening that waits takes this path when its delay ends: a burst of commands runs the script
    // and launches the workstation once per delay, not once per command.
    if (pendingOpening_.isValid())
        return;
    if (runScript)
        runWorkstationScript();
    mainThreadOpenLogicFile(controllerFileToOpen_);
}

void AppDelegate::runWorkstationScript()
{
    // Every outcome of loading and running is ignored; a missing resource loads nothing and runs nothing.
    selectedScript = std::make_unique<Script>(LogicProXURL_);
    selectedScript->execute();
}

void AppDelegate::mainThreadOpenLogicFile(const std::optional<QString>& path)
{
    const Prefs* prefs = sharedPrefs();
    const double delay = prefs ? double(prefs->prefsSelectedDAWDelay()) : 0.0;
    QPointer<AppDelegate> self(this);
    pendingOpening_ = OneShotTimer::schedule(delay, [self, path] {
        if (self)
            self->openLogicFile(path);
    });
}

void AppDelegate::openLogicFile(const std::optional<QString>&)
{
    // Whatever path is pending when the delay ends is opened when it names a project, then nothing is
    // pending. The placeholder "blank" and other files never reach the workstation.
    const auto openPendingPath = [this] {
        if (isProjectPath(controllerFileToOpen_))
            Workspace::sharedWorkspace().openFile(*controllerFileToOpen_, kWorkstationApplication);
        kAsNumber_.store(0);
        controllerFileToOpen_ = kBlankPath;
    };
    const Prefs* prefs = sharedPrefs();
    if (!prefs)
        return;
    if (prefs->prefsSelectedDAW().value_or(0) == 1)
        openPendingPath();
    if (prefs->prefsSelectedDAW().value_or(0) == 0)
        openPendingPath();
}

/*
 * Collects reversing actions into an open group and moves finished groups onto an undo or redo
 * stack. A group ends by a zero-delay timer, by the outermost endUndoGrouping() or at the start of
 * undo() and redo(). Running a group leaves its counter-actions in the same open list, and undo()
 * or redo() then pushes them on the opposite stack.
 */
#include "UndoManager.h"

#include <QTimer>

UndoManager::UndoManager(QObject* parent)
    : QObject(parent)
{
}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(Action action)
{
    if (!isUndoRegistrationEnabled())
        return;
    // Counter-actions just gather here: no timer is started, and the redo stack stays, so that
    // several steps can be redone one after another.
    if (undoing_ || redoing_) {
        open_.push_back(std::move(action));
        return;
    }
    if (groupingLevel_ == 0 && !automaticGroupOpen_) {
        automaticGroupOpen_ = true;
        QTimer::singleShot(0, this, [this] { closeAutomaticGroup(); });
    }
    open_.push_back(std::move(action));
    redoStack_.clear();
}

void UndoManager::beginUndoGrouping()
{
    ++groupingLevel_;
}

void UndoManager::endUndoGrouping()
{
    if (groupingLevel_ == 0)
        return;
    if (--groupingLevel_ == 0 && !automaticGroupOpen_ && !open_.empty()) {
        undoStack_.push_back(std::move(open_));
        open_.clear();
        emit changed();
    }
}

void UndoManager::closeAutomaticGroup()
{
    if (undoing_ || redoing_)
        return;
    // Cleared even when an explicit group is open, since endUndoGrouping() closes the step only
    // without this flag.
    automaticGroupOpen_ = false;
    // A group opened explicitly (long work that lets the event loop run) ends the step itself.
    if (groupingLevel_ > 0)
        return;
    if (open_.empty())
        return;
    undoStack_.push_back(std::move(open_));
    open_.clear();
    emit changed();
}

bool UndoManager::canUndo() const
{
    return !undoStack_.empty() || !open_.empty();
}

bool UndoManager::canRedo() const
{
    return !redoStack_.empty() && open_.empty();
}

void UndoManager::runGroup(Group group)
{
    // Actions run last first; what they register is the opposite step.
    open_.clear();
    for (auto action = group.rbegin(); action != group.rend(); ++action)
        (*action)();
}

void UndoManager::undo()
{
    // Ends the step still being collected, so that the newest changes are undone first.
    closeAutomaticGroup();
    if (undoStack_.empty())
        return;
    Group group = std::move(undoStack_.back());
    undoStack_.pop_back();
    undoing_ = true;
    runGroup(std::move(group));
    undoing_ = false;
    if (!open_.empty())
        redoStack_.push_back(std::move(open_));
    open_.clear();
    emit changed();
}

void UndoManager::redo()
{
    closeAutomaticGroup();
    if (redoStack_.empty())
        return;
    Group group = std::move(redoStack_.back());
    redoStack_.pop_back();
    redoing_ = true;
    runGroup(std::move(group));
    redoing_ = false;
    if (!open_.empty())
        undoStack_.push_back(std::move(open_));
    open_.clear();
    emit changed();
}

void UndoManager::removeAllActions()
{
    undoStack_.clear();
    redoStack_.clear();
    open_.clear();
    automaticGroupOpen_ = false;
    groupingLevel_ = 0;
    emit changed();
}

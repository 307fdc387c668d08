#pragma once
// Undo and redo of registered actions, in groups. Registrations made while no group is open open one
// that closes at the next pass of the event loop (or at the next undo), so one user action is one undo
// step; while a group opened with beginUndoGrouping() is open, the step ends with its endUndoGrouping(). While undoing, registrations go to the redo stack; a new registration outside undo and redo
// clears the redo stack.
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class UndoManager : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    void registerUndo(Action action);

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return groupingLevel_; }

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    // While disabled, registrations are dropped (reading a store file, for one).
    void disableUndoRegistration() { ++disabled_; }
    void enableUndoRegistration() { if (disabled_ > 0) --disabled_; }
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    void removeAllActions();

signals:
    void changed();

private:
    using Group = std::vector<Action>;
    void closeAutomaticGroup();
    void runGroup(Group group);

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    Group open_;
    int groupingLevel_ = 0;
    bool automaticGroupOpen_ = false;
    bool undoing_ = false;
    bool redoing_ = false;
    int disabled_ = 0;
};

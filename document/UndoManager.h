#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

// The document's undo history and its edited state. Main thread only.
//
// A handler undoes one step; while it runs it registers its own inverse, which
// lands on the redo stack during undo() and on the undo stack during redo(), so
// that undo and redo alternate through the same records.
//
// The edited state is kept here, not derived from the stacks: the document is
// edited when a change without an undo record happened since it was last saved
// or loaded (sticky), or when the history stands elsewhere than where it stood
// then. Dropping history never makes a changed document look saved.
class UndoManager : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    // Registers one step for the target under its action name.
    void registerUndo(const void* target, const QString& actionName, Handler handler);
    // Renames the step registered last (else the top undo step).
    void setActionName(const QString& actionName);

    bool isUndoRegistrationEnabled() const { return disabledDepth_ == 0; }
    void disableUndoRegistration() { ++disabledDepth_; }
    void enableUndoRegistration();

    // Removes every undo and redo step of the target (destroying their handlers).
    void removeAllActions(const void* target);
    void removeAllActions();

    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    // Exceptions of the handler propagate; the history is then as it was before the call.
    void undo();
    void redo();
    QString undoActionName() const;
    QString redoActionName() const;
    int64_t undoCount() const { return static_cast<int64_t>(undoStack_.size()); }
    int64_t redoCount() const { return static_cast<int64_t>(redoStack_.size()); }

    // 0 means unlimited. Lowering it drops the oldest steps at once.
    int levelsOfUndo() const { return levels_; }
    void setLevelsOfUndo(int levels);

    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    // Edited state.
    bool isEdited() const { return stickyDirty_ || savedPosition_ != position_; }
    // A change that has no undo record: the document stays edited until saved or loaded.
    void noteUnrecordedChange();
    // Saved or loaded now: the current position is the clean one.
    void markSaved();
    // Where the history stands, captured by a save together with its byte snapshot.
    struct SavePoint {
        int64_t position = 0;
        uint64_t epoch = 0;
        uint64_t unrecordedGeneration = 0;
    };
    SavePoint savePoint() const { return {position_, epoch_, unrecordedGeneration_}; }
    // A save of the state at the save point finished: anything changed since stays edited.
    void markSaved(const SavePoint& point);
    // The same from a position and generation alone (taken as of the current epoch;
    // prefer savePoint(), which also notices a discarded branch).
    void markSaved(int64_t position, uint64_t unrecordedChangeGeneration)
    {
        markSaved(SavePoint{position, epoch_, unrecordedChangeGeneration});
    }
    int64_t position() const { return position_; }
    uint64_t unrecordedChangeGeneration() const { return unrecordedGeneration_; }

Q_SIGNALS:
    // The stacks, names or edited state changed.
    void changed();
    void editedChanged(bool edited);

private:
    struct Entry {
        const void* target;
        QString name;
        Handler handler;
    };

    void run(bool undoing);
    void applyLevelCap();
    void dropUnreachableSavedPosition();
    void notify(bool wasEdited);

    std::deque<Entry> undoStack_;
    std::deque<Entry> redoStack_;
    Entry* lastRegistered_ = nullptr;
    int levels_ = 0;
    int disabledDepth_ = 0;
    bool undoing_ = false;
    bool redoing_ = false;
    int64_t position_ = 0;
    std::optional<int64_t> savedPosition_{0};
    bool stickyDirty_ = false;
    uint64_t unrecordedGeneration_ = 0;
    // Bumped whenever positions stop naming the states they named (a discarded
    // redo branch, removed steps), so an old save point cannot match by number.
    uint64_t epoch_ = 0;
};

#include "document/UndoManager.h"

#include "base/MainThread.h"

#include <algorithm>

UndoManager::UndoManager(QObject* parent) : QObject(parent) {}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(const void* target, const QString& actionName, Handler handler)
{
    assertMainThread();
    if (!isUndoRegistrationEnabled())
        return;
    const bool wasEdited = isEdited();
    if (undoing_) {
        redoStack_.push_back({target, actionName, std::move(handler)});
        lastRegistered_ = &redoStack_.back();
    } else if (redoing_) {
        // The level cap is applied when the redo step has finished.
        undoStack_.push_back({target, actionName, std::move(handler)});
        lastRegistered_ = &undoStack_.back();
    } else {
        if (!redoStack_.empty()) {
            // The redo branch is discarded; a save made on it can no longer be reached.
            if (savedPosition_ && *savedPosition_ > position_)
                savedPosition_.reset();
            redoStack_.clear();
            ++epoch_;
        }
        undoStack_.push_back({target, actionName, std::move(handler)});
        lastRegistered_ = &undoStack_.back();
        ++position_;
        applyLevelCap();
    }
    notify(wasEdited);
}

void UndoManager::setActionName(const QString& actionName)
{
    assertMainThread();
    Entry* entry = lastRegistered_;
    if (!entry && !undoing_ && !redoing_ && !undoStack_.empty())
        entry = &undoStack_.back();
    if (!entry)
        return;
    entry->name = actionName;
    Q_EMIT changed();
}

void UndoManager::enableUndoRegistration()
{
    if (disabledDepth_ > 0)
        --disabledDepth_;
}

void UndoManager::removeAllActions(const void* target)
{
    assertMainThread();
    const bool wasEdited = isEdited();
    const auto ofTarget = [target](const Entry& entry) { return entry.target == target; };
    // Move the handlers out first: destroying them may release large buffers, and
    // nothing they own may run while the stacks are being rewritten.
    std::deque<Entry> removed;
    for (auto* stack : {&undoStack_, &redoStack_}) {
        for (auto& entry : *stack)
            if (ofTarget(entry))
                removed.push_back(std::move(entry));
        std::erase_if(*stack, ofTarget);
    }
    lastRegistered_ = nullptr;
    if (!removed.empty())
        ++epoch_;
    // A clean document stays clean; any other saved position may now be unreachable.
    if (savedPosition_ != position_)
        savedPosition_.reset();
    notify(wasEdited);
}

void UndoManager::removeAllActions()
{
    assertMainThread();
    const bool wasEdited = isEdited();
    std::deque<Entry> undo = std::move(undoStack_);
    std::deque<Entry> redo = std::move(redoStack_);
    undoStack_.clear();
    redoStack_.clear();
    lastRegistered_ = nullptr;
    ++epoch_;
    if (savedPosition_ != position_)
        savedPosition_.reset();
    notify(wasEdited);
}

void UndoManager::undo()
{
    run(true);
}

void UndoManager::redo()
{
    run(false);
}

void UndoManager::run(bool undoing)
{
    assertMainThread();
    if (undoing_ || redoing_)
        return;
    auto& from = undoing ? undoStack_ : redoStack_;
    auto& to = undoing ? redoStack_ : undoStack_;
    if (from.empty())
        return;
    const bool wasEdited = isEdited();
    Entry entry = std::move(from.back());
    from.pop_back();
    lastRegistered_ = nullptr;
    const size_t toSize = to.size();
    bool& flag = undoing ? undoing_ : redoing_;
    flag = true;
    try {
        entry.handler();
    } catch (...) {
        // The handler failed before it changed anything it could not take back:
        // forget its inverse and keep the step where it was, so it can be retried.
        flag = false;
        while (to.size() > toSize)
            to.pop_back();
        from.push_back(std::move(entry));
        lastRegistered_ = nullptr;
        throw;
    }
    flag = false;
    position_ += undoing ? -1 : 1;
    if (!undoing)
        applyLevelCap();
    notify(wasEdited);
    // The popped entry dies here, after the handler: nothing else shares its buffers
    // any more, so the next edit need not copy them.
}

QString UndoManager::undoActionName() const
{
    return undoStack_.empty() ? QString() : undoStack_.back().name;
}

QString UndoManager::redoActionName() const
{
    return redoStack_.empty() ? QString() : redoStack_.back().name;
}

void UndoManager::setLevelsOfUndo(int levels)
{
    assertMainThread();
    const bool wasEdited = isEdited();
    levels_ = std::max(levels, 0);
    applyLevelCap();
    notify(wasEdited);
}

void UndoManager::applyLevelCap()
{
    if (levels_ <= 0)
        return;
    bool dropped = false;
    while (undoStack_.size() > static_cast<size_t>(levels_)) {
        if (lastRegistered_ == &undoStack_.front())
            lastRegistered_ = nullptr;
        undoStack_.pop_front();
        dropped = true;
    }
    if (dropped)
        dropUnreachableSavedPosition();
}

void UndoManager::dropUnreachableSavedPosition()
{
    if (savedPosition_ && (*savedPosition_ < position_ - undoCount() || *savedPosition_ > position_ + redoCount()))
        savedPosition_.reset();
}

void UndoManager::noteUnrecordedChange()
{
    assertMainThread();
    const bool wasEdited = isEdited();
    stickyDirty_ = true;
    ++unrecordedGeneration_;
    notify(wasEdited);
}

void UndoManager::markSaved()
{
    assertMainThread();
    const bool wasEdited = isEdited();
    savedPosition_ = position_;
    stickyDirty_ = false;
    notify(wasEdited);
}

void UndoManager::markSaved(const SavePoint& point)
{
    assertMainThread();
    const bool wasEdited = isEdited();
    if (point.epoch == epoch_) {
        savedPosition_ = point.position;
        dropUnreachableSavedPosition();
    } else {
        savedPosition_.reset();
    }
    if (point.unrecordedGeneration == unrecordedGeneration_)
        stickyDirty_ = false;
    notify(wasEdited);
}

void UndoManager::notify(bool wasEdited)
{
    Q_EMIT changed();
    const bool edited = isEdited();
    if (edited != wasEdited)
        Q_EMIT editedChanged(edited);
}

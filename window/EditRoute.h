#pragma once

#include "core/HexSelection.h"
#include "core/ByteBuffer.h"
#include "window/BusyRunner.h"
#include "window/UndoRecords.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class HexStorage;
class WindowContext;

// The one route by which a document window changes the bytes. Typed edits come
// from the view's announcement (viewWillEdit, then viewDidEdit); commanded edits
// call replace(), replaceAll() or a selection mutation. Every one of them is
// recorded by record(): the undo record (or the history dropped when it is too
// large to record), the bookmark shift, and then the document's edited state.
// Undo and redo restore through here too. Main thread only.
class EditRoute {
public:
    using UndoEditRecord = UndoRecords::UndoEditRecord;
    using UndoSnapshot = UndoRecords::UndoSnapshot;

    // undoTarget: the owner of this window's undo actions.
    EditRoute(WindowContext& context, const void* undoTarget);
    EditRoute(const EditRoute&) = delete;
    EditRoute& operator=(const EditRoute&) = delete;

    // ---- Typed edits: the view's announce-before-change protocol ------------------
    // Before the view changes the bytes (it has made room already).
    void viewWillEdit(int64_t start, int64_t removedCount, int64_t insertedCount, const QString& actionName);
    // After the view changed the bytes; also for the second digit of a byte whose
    // first digit was announced.
    void viewDidEdit();
    // Between an announcement and its report.
    bool hasAnnouncedEdit() const { return announced_.has_value(); }

    // ---- Commanded edits ----------------------------------------------------------
    // Replaces the clamped range by the bytes as one undoable edit and places the
    // caret and selection. Refused while busy (a prompt's event loop may have
    // started a load meanwhile) or beyond the document limit; a failed allocation
    // shows "<action> Failed" and changes nothing. True when applied.
    bool replace(int64_t start, int64_t removedCount, std::span<const uint8_t> bytes, const QString& actionName,
                 int64_t caretOffset, HexSelection selection);
    // The same, except that bytes already standing in the range edit nothing:
    // the status is refreshed and no undo step is recorded.
    bool replaceIfChanged(int64_t start, int64_t removedCount, std::span<const uint8_t> bytes,
                          const QString& actionName, int64_t caretOffset, HexSelection selection);
    // Installs a whole new buffer (its undo is a snapshot) with the bookmarks that
    // go with it; the caret and selection are placed as given.
    bool replaceAll(ByteBuffer bytes, std::vector<int64_t> bookmarks, const QString& actionName, int64_t caretOffset,
                    HexSelection selection);

    // ---- Selection mutations --------------------------------------------------------
    // work: (ByteBuffer& bytes) -> void, changing a copy of the normalized
    // selection in place; completion: (BackgroundResult<ByteBuffer>). Below
    // EditRules::backgroundThresholdBytes it all runs at once on the main thread,
    // without the busy state.
    void runSelectionMutation(const QString& statusText, HexSelection selection,
                              std::function<void(ByteBuffer&)> work,
                              std::function<void(BackgroundResult<ByteBuffer>)> completion);
    // Applies a mutation's result as one undoable edit of the range it came from;
    // true when the bytes changed.
    bool applyCompletedSelectionMutation(const BackgroundResult<ByteBuffer>& result, HexSelection originalSelection,
                                         const QString& actionName);

    // ---- The record ---------------------------------------------------------------------
    // Before the bytes change: the undo record of the replacement of removedCount
    // bytes at start by insertedCount bytes (false, and the window's history
    // dropped, when it is too large to record), then the bookmark shift.
    bool record(int64_t start, int64_t removedCount, int64_t insertedCount, const QString& actionName);
    // Only the undo record of record().
    bool registerUndoEdit(int64_t start, int64_t removedCount, int64_t insertedCount, const QString& actionName);
    // Before the whole buffer is replaced.
    bool registerUndoSnapshot(const QString& actionName, std::optional<int64_t> resultingByteCount = std::nullopt);
    void adjustBookmarksForEdit(int64_t start, int64_t removedCount, int64_t insertedCount);
    // After the bytes changed: the edited state, and the caret and selection placed.
    void markManualEdit(int64_t caretOffset, HexSelection selection, bool undoRegistered);
    void restoreEditRecord(const UndoEditRecord& record, const QString& actionName);
    void restoreStorageSnapshot(const UndoSnapshot& snapshot, const QString& actionName);
    // Forgets this window's undo actions and any half-announced typed edit.
    void dropUndoHistory();
    // Caret (clamped) and normalized selection, the view redrawn.
    void placeEditorState(int64_t caretOffset, HexSelection selection);

    // Counts the changes of the bytes made through this window, so that a
    // background result can tell that the document changed under it.
    uint64_t generation() const { return generation_; }

private:
    void registerEditRecord(std::shared_ptr<const UndoEditRecord> record, const QString& actionName);
    void registerSnapshot(std::shared_ptr<const UndoSnapshot> snapshot, const QString& actionName);

    WindowContext& context_;
    const void* const undoTarget_;
    uint64_t generation_ = 0;
    // The typed edit between the view's announcement and its report.
    struct Announced {
        bool hasUndo = false;
    };
    std::optional<Announced> announced_;
    // What the last selection mutation started from: the storage object and the generation.
    struct MutationOrigin {
        std::weak_ptr<HexStorage> storage;
        const HexStorage* object = nullptr;
        uint64_t generation = 0;
    };
    std::optional<MutationOrigin> mutationOrigin_;
};

/*
 * Carries byte edits into the window's document and keeps undo, bookmarks, caret and the edited
 * mark in step with them. A typed edit is recorded in viewWillEdit, before the bytes change, and
 * finished in viewDidEdit; commanded edits pass through replace or replaceAll, which record,
 * change the storage and then place the caret. Selection mutations work on a copy, on the pool
 * when large, and come back through applyCompletedSelectionMutation. Undo actions hold a local
 * edit record or a whole snapshot, and restoring one registers its inverse if the size allows.
 * generation_ rises with these changes so that late results can be recognised.
 */
#include "window/EditRoute.h"

#include "document/HexDocument.h"
#include "core/HexStorage.h"
#include "core/QuorvaneResourceLimits.h"
#include "editor_view/HexEditorView.h"
#include "core/BookmarkAdjustment.h"
#include "window/EditRules.h"
#include "window/WindowContext.h"

#include <QPointer>

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace {

// Ends a range without signed overflow: start 4 with the largest int64_t as length gives that
// largest value, which replace then clamps to the document's length.
int64_t saturatingEnd(int64_t start, int64_t length)
{
    int64_t end = 0;
    if (__builtin_add_overflow(start, length, &end))
        return std::numeric_limits<int64_t>::max();
    return end;
}

} // namespace

// undoTarget is the key under which this route's undo actions are registered and later removed.
EditRoute::EditRoute(WindowContext& context, const void* undoTarget) : context_(context), undoTarget_(undoTarget) {}

// ---- Typed edits ----------------------------------------------------------------------

void EditRoute::viewWillEdit(int64_t start, int64_t removedCount, int64_t insertedCount, const QString& actionName)
{
    assertMainThread();
    // Recorded now because the undo record copies the bytes about to go, and the storage still
    // holds them. Whether an undo exists waits in announced_ until viewDidEdit reads it.
    announced_ = Announced{record(start, removedCount, insertedCount, actionName)};
}

void EditRoute::viewDidEdit()
{
    assertMainThread();
    // Unannounced (the second digit of an announced byte): a clean document is
    // marked; announced without a record: the change is one no undo can take back.
    if (!announced_) {
        if (!context_.document().isEdited())
            context_.document().noteUnrecordedChange();
    } else if (!announced_->hasUndo) {
        context_.document().noteUnrecordedChange();
    }
    // One announcement covers one finished edit; if it stayed, the next unannounced change would
    // be judged by it.
    announced_.reset();
    ++generation_;
    context_.refreshStatus();
}

// ---- Commanded edits ------------------------------------------------------------------

bool EditRoute::replaceIfChanged(int64_t start, int64_t removedCount, std::span<const uint8_t> bytes,
                                 const QString& actionName, int64_t caretOffset, HexSelection selection)
{
    assertMainThread();
    // Equal bytes leave no undo action and no edited mark. False therefore means only that nothing
    // was written, whether through equality here or a refusal in replace.
    if (context_.storage().bytesEqual({start, removedCount}, bytes)) {
        context_.refreshStatus();
        return false;
    }
    return replace(start, removedCount, bytes, actionName, caretOffset, selection);
}

bool EditRoute::replace(int64_t start, int64_t removedCount, std::span<const uint8_t> bytes,
                        const QString& actionName, int64_t caretOffset, HexSelection selection)
{
    assertMainThread();
    if (context_.refuseWhileBusy(actionName))
        return false;
    HexStorage& storage = context_.storage();
    const int64_t count = storage.count();
    // Both ends are fitted to the document: with 100 bytes, start 90 and removedCount 20 remove
    // bytes 90 to 99, while start -5 and removedCount 10 remove only the first five. The lower
    // bound for the end is from, so the removed length is never negative.
    const int64_t from = std::clamp<int64_t>(start, 0, count);
    const int64_t to = std::clamp<int64_t>(saturatingEnd(start, removedCount), from, count);
    const int64_t inserted = static_cast<int64_t>(bytes.size());
    // Comes before reserve, so a result over the limit is refused with a message and no memory is
    // asked for.
    if (const auto refusal = EditRules::resultingDocumentByteCountRefusal(
            count, to - from, inserted, QuorvaneResourceLimits::maximumDocumentByteCount())) {
        context_.showMessage(actionName, *refusal);
        return false;
    }
    // Room first, so that nothing is recorded for an edit that cannot happen.
    try {
        // The length after the edit: 100 bytes with 10 removed and 4 inserted reserve 94.
        storage.reserve(count - (to - from) + inserted);
    } catch (const std::bad_alloc&) {
        context_.showError(actionName + QStringLiteral(" Failed"), QuorvaneError::outOfMemory());
        return false;
    }
    // Must precede the storage change: the record copies the old bytes and is planned against the
    // old length.
    const bool undo = record(from, to - from, inserted, actionName);
    storage.replace(from, to - from, bytes);
    markManualEdit(caretOffset, selection, undo);
    return true;
}

bool EditRoute::replaceAll(ByteBuffer bytes, std::vector<int64_t> bookmarks, const QString& actionName,
                           int64_t caretOffset, HexSelection selection)
{
    assertMainThread();
    if (context_.refuseWhileBusy(actionName))
        return false;
    // Takes a snapshot instead of an edit record, as the whole content and the bookmark list are
    // replaced. The size is read here because bytes is moved from on the next line.
    const bool undo = registerUndoSnapshot(actionName, static_cast<int64_t>(bytes.size()));
    context_.storage().setBytes(std::move(bytes));
    context_.setBookmarks(std::move(bookmarks));
    markManualEdit(caretOffset, selection, undo);
    return true;
}

// ---- Selection mutations ----------------------------------------------------------------

void EditRoute::runSelectionMutation(const QString& statusText, HexSelection selection,
                                     std::function<void(ByteBuffer&)> work,
                                     std::function<void(BackgroundResult<ByteBuffer>)> completion)
{
    assertMainThread();
    using Result = BackgroundResult<ByteBuffer>;
    HexStorage& storage = context_.storage();
    const HexSelection range = selection.normalized(storage.count());
    // Remembers which storage and generation the work starts from, for the check in
    // applyCompletedSelectionMutation. There is one slot, so a later call replaces an earlier
    // origin.
    mutationOrigin_ = MutationOrigin{context_.document().storage(), &storage, generation_};
    // Below the threshold the work is done right here and completion runs before this method
    // returns; a range of exactly the threshold goes to the pool. Callers must be ready for both.
    if (range.length < EditRules::backgroundThresholdBytes) {
        auto task = [&] {
            ByteBuffer bytes = storage.copyRange(range);
            work(bytes);
            return bytes;
        };
        completion(BusyRunner::runCatching(task));
        return;
    }
    if (!context_.beginBusy(statusText)) {
        // Index 1 is the error alternative, so a refused start still answers completion.
        completion(Result(std::in_place_index<1>, BusyRunner::busyError()));
        return;
    }
    // The snapshot is taken on the main thread while the job is being set up, so the pool reads it
    // and not the live storage. The range was already fitted to the storage's length.
    BusyRunner::startOnPool<ByteBuffer>(
        [work = std::move(work), whole = context_.storageSnapshot(), range]() mutable {
            auto task = [&] {
                const ByteView view = whole.subview(range.start, range.length);
                // Filled in parallel: the first touch of a fresh document-sized copy dominates otherwise.
                ByteBuffer bytes = ByteBuffers::copyOf(view.span());
                work(bytes);
                return bytes;
            };
            Result result = BusyRunner::runCatching(task);
            // Gives up the job's hold on the snapshot before the result is handed back, so it does
            // not last until the job object itself is destroyed.
            whole = ByteView();
            return result;
        },
        context_.finisher<ByteBuffer>(std::move(completion)));
}

bool EditRoute::applyCompletedSelectionMutation(const BackgroundResult<ByteBuffer>& result,
                                                HexSelection originalSelection, const QString& actionName)
{
    assertMainThread();
    // Taken and cleared in one step, so an origin serves one result even when a check below
    // returns early.
    const std::optional<MutationOrigin> origin = std::exchange(mutationOrigin_, std::nullopt);
    if (const auto* error = std::get_if<QuorvaneError>(&result)) {
        context_.showError(actionName + QStringLiteral(" Failed"), *error);
        return false;
    }
    // A prompt's event loop may have started a load into this window meanwhile.
    if (context_.refuseWhileBusy(actionName))
        return false;
    HexStorage& storage = context_.storage();
    const ByteBuffer& bytes = std::get<0>(result);
    const HexSelection range = originalSelection.normalized(storage.count());
    // Beyond the length: the result is stale when another storage was installed or
    // the bytes changed since the work started (busy normally rules both out).
    const bool stale = origin
        && (origin->storage.expired() || origin->object != &storage || origin->generation != generation_);
    // Work started at generation 7 is refused once a typed byte has raised it to 8. The expired()
    // test catches a freed storage whose address a new one could reuse, which comparing pointers
    // alone would miss. The length test also refuses work that changed the buffer's size, as the
    // result must fill the selection exactly.
    if (stale || range.length != static_cast<int64_t>(bytes.size())) {
        context_.showError(actionName, BusyRunner::selectionChangedError());
        return false;
    }
    // Goes through the equality test, so a mutation that gives back the same bytes adds no undo
    // step.
    return replaceIfChanged(range.start, range.length, bytes, actionName, range.start, range);
}

// ---- The record ---------------------------------------------------------------------------

bool EditRoute::record(int64_t start, int64_t removedCount, int64_t insertedCount, const QString& actionName)
{
    // A false result does not stop the edit, and the bookmarks still move; it is passed on so that
    // the change can be noted as unrecorded.
    const bool undo = registerUndoEdit(start, removedCount, insertedCount, actionName);
    // After the registration: the record keeps the list as it was before the shift.
    adjustBookmarksForEdit(start, removedCount, insertedCount);
    return undo;
}

void EditRoute::dropUndoHistory()
{
    // A pending announcement may refer to an undo action that the next line removes.
    announced_.reset();
    context_.document().undoManager().removeAllActions(undoTarget_);
}

bool EditRoute::registerUndoEdit(int64_t start, int64_t removedCount, int64_t insertedCount,
                                 const QString& actionName)
{
    assertMainThread();
    UndoManager& undo = context_.document().undoManager();
    HexStorage& storage = context_.storage();
    if (!undo.isUndoRegistrationEnabled()) {
        // Earlier records hold offsets into the bytes as they were before this edit. With this
        // edit missing from the chain, undoing them could put bytes in the wrong places, so they
        // go too. The same holds for the other false returns below.
        undo.removeAllActions(undoTarget_);
        return false;
    }
    const UndoRecords::EditPlan plan = UndoRecords::planEdit(storage.count(), start, removedCount, insertedCount);
    if (!plan.fits) {
        undo.removeAllActions(undoTarget_);
        return false;
    }
    try {
        auto record = std::make_shared<UndoEditRecord>();
        record->start = plan.start;
        // The number of bytes the undo has to take out again, as opposed to restoreBytes, which it
        // puts back.
        record->replacementLength = plan.replaced;
        // A copy, not a view: the edit that follows may change these bytes in place.
        if (plan.removed >= 1)
            record->restoreBytes = storage.copyRange({plan.start, plan.kept});
        if (plan.keepsBookmarks)
            record->bookmarks = context_.bookmarks();
        // Caret and selection are read before a commanded edit moves them, so undo can return to
        // where the edit began.
        record->caretOffset = context_.editor().caretOffset();
        record->selection = context_.editor().selection();
        registerEditRecord(std::move(record), actionName);
        return true;
    } catch (const std::bad_alloc&) {
        // No room for the record: the edit goes ahead without undo, like one over the bound.
        undo.removeAllActions(undoTarget_);
        return false;
    }
}

bool EditRoute::registerUndoSnapshot(const QString& actionName, std::optional<int64_t> resultingByteCount)
{
    assertMainThread();
    UndoManager& undo = context_.document().undoManager();
    // Judged by the current length and, when given, the coming one. A refusal clears the older
    // actions for the same reason as in registerUndoEdit.
    if (!undo.isUndoRegistrationEnabled()
        || !UndoRecords::snapshotFits(context_.storage().count(), resultingByteCount)) {
        undo.removeAllActions(undoTarget_);
        return false;
    }
    auto snapshot = std::make_shared<UndoSnapshot>();
    // Must run before the storage and the bookmarks change, since the snapshot is the state that
    // undo returns to.
    snapshot->bytes = context_.storageSnapshot();
    snapshot->bookmarks = context_.bookmarks();
    snapshot->caretOffset = context_.editor().caretOffset();
    snapshot->selection = context_.editor().selection();
    registerSnapshot(std::move(snapshot), actionName);
    return true;
}

// The guard is for an action run after the window is gone: QPointer turns null once the lifetime
// object is destroyed, and route is then not touched. The action shares ownership of the record,
// which lives as long as the action needs it.
void EditRoute::registerEditRecord(std::shared_ptr<const UndoEditRecord> record, const QString& actionName)
{
    context_.document().undoManager().registerUndo(
        undoTarget_, actionName,
        [guard = QPointer<QObject>(context_.lifetime()), route = this, record, actionName] {
            assertMainThread();
            if (guard)
                route->restoreEditRecord(*record, actionName);
        });
}

// Guarded in the same way as registerEditRecord, but its action puts back the whole content.
void EditRoute::registerSnapshot(std::shared_ptr<const UndoSnapshot> snapshot, const QString& actionName)
{
    context_.document().undoManager().registerUndo(
        undoTarget_, actionName,
        [guard = QPointer<QObject>(context_.lifetime()), route = this, snapshot, actionName] {
            assertMainThread();
            if (guard)
                route->restoreStorageSnapshot(*snapshot, actionName);
        });
}

void EditRoute::adjustBookmarksForEdit(int64_t start, int64_t removedCount, int64_t insertedCount)
{
    assertMainThread();
    context_.setBookmarks(
        BookmarkAdjustment::adjustedForEdit(context_.bookmarks(), start, removedCount, insertedCount));
}

// Call it once the new bytes are in place, as it fits the caret and selection to the current
// length: caret 120 in a document of 100 bytes becomes 100, the end position.
void EditRoute::placeEditorState(int64_t caretOffset, HexSelection selection)
{
    HexEditorView& editor = context_.editor();
    const int64_t count = context_.storage().count();
    editor.recalcMetrics();
    editor.setCaretOffset(std::clamp<int64_t>(caretOffset, 0, count));
    // Its delegate call refreshes the status line.
    editor.setSelection(selection.normalized(count));
    editor.redrawVisibleArea();
}

// Finishes a commanded edit after the storage has changed. Without an undo action the document has
// to be told of the change here, because no undo can take it back.
void EditRoute::markManualEdit(int64_t caretOffset, HexSelection selection, bool undoRegistered)
{
    assertMainThread();
    if (!undoRegistered)
        context_.document().noteUnrecordedChange();
    ++generation_;
    placeEditorState(caretOffset, selection);
}

void EditRoute::restoreEditRecord(const UndoEditRecord& record, const QString& actionName)
{
    assertMainThread();
    HexStorage& bytes = context_.storage();
    const UndoRecords::RestoreRange range = UndoRecords::restoreRange(bytes.count(), record);
    // The inverse is built before anything changes, so a failed allocation leaves
    // the document as it is.
    if (range.length <= UndoRecords::maxRecordBytes) {
        auto inverse = std::make_shared<UndoEditRecord>();
        inverse->start = range.start;
        // The roles swap: if the range is 2 bytes at 10 and the record restores 4, the inverse
        // takes out 4 bytes at 10 and puts the 2 back.
        inverse->replacementLength = static_cast<int64_t>(record.restoreBytes.size());
        inverse->restoreBytes = bytes.copyRange({range.start, range.length});
        if (record.bookmarks)
            inverse->bookmarks = context_.bookmarks();
        inverse->caretOffset = context_.editor().caretOffset();
        inverse->selection = context_.editor().selection();
        registerEditRecord(std::move(inverse), actionName);
    }
    bytes.replace(range.start, range.length, record.restoreBytes);
    ++generation_;
    // Follows the byte change because the list is cut to the new length. A record without a list
    // leaves the bookmarks as they are.
    if (record.bookmarks) {
        context_.setBookmarks(BookmarkAdjustment::withinDocument(*record.bookmarks, bytes.count()), WindowContext::Notify::always);
    }
    placeEditorState(record.caretOffset, record.selection);
}

void EditRoute::restoreStorageSnapshot(const UndoSnapshot& snapshot, const QString& actionName)
{
    assertMainThread();
    HexStorage& bytes = context_.storage();
    if (bytes.count() <= UndoRecords::maxRecordBytes) {
        auto inverse = std::make_shared<UndoSnapshot>();
        // Captures the present state before it is overwritten, so the inverse can lead back to it.
        inverse->bytes = bytes.snapshot();
        inverse->bookmarks = context_.bookmarks();
        inverse->caretOffset = context_.editor().caretOffset();
        inverse->selection = context_.editor().selection();
        registerSnapshot(std::move(inverse), actionName);
    }
    // The same storage object: the view keeps showing it.
    bytes.setBytes(snapshot.bytes.span());
    // The storage object stays the same here, so the raised generation is what marks a selection
    // result started earlier as stale.
    ++generation_;
    context_.setBookmarks(BookmarkAdjustment::withinDocument(snapshot.bookmarks, bytes.count()), WindowContext::Notify::always);
    placeEditorState(snapshot.caretOffset, snapshot.selection);
}

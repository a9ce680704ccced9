#pragma once

#include "core/ByteView.h"
#include "core/HexSelection.h"
#include "base/QuorvaneError.h"
#include "base/MainThread.h"
#include "search/SearchRequest.h"
#include "window/BusyRunner.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class EditRoute;
class HexDocument;
class HexEditorView;
class HexStorage;
class HexWindowController;
class Interaction;
struct AlertSpec;
class ReportWindows;
class WindowPrompts;
class QObject;
class QWidget;

// What a command group of a document window is given: the document and its
// storage, the view, the busy state and the background runners, the
// interaction interface, the status refresh, the one route for edits, the
// bookmarks and the protected outputs. A group keeps its own state and reaches
// the window only through this. Owned by the window's controller; main thread only.
class WindowContext {
public:
    explicit WindowContext(HexWindowController& owner);
    ~WindowContext();
    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;

    // ---- The document and the view -------------------------------------------------
    HexDocument& document() const;
    const std::shared_ptr<HexDocument>& sharedDocument() const;
    // The document's current storage (a load replaces the object).
    HexStorage& storage() const;
    // The immutable view of the whole buffer for background work (no copy).
    ByteView storageSnapshot() const;
    HexEditorView& editor() const;
    // The document window, the parent of every alert and dialog; none once it is gone.
    QWidget* window() const;
    // Alive exactly as long as the window's controller (and so this context).
    QObject* lifetime() const;
    // Shows the window, raises and activates it (the first time also fits it to its screen).
    void presentWindow() const;

    // ---- Messages ------------------------------------------------------------------
    Interaction& interaction() const;
    // The window's file dialogs: one that reads starts where the user last chose a file, else in
    // the document's folder; one that writes starts in the document's folder.
    std::optional<std::filesystem::path> chooseFileToOpen(const QString& title) const;
    std::optional<std::filesystem::path> chooseFileToSave(const QString& title, const QString& suggestedName) const;
    void showMessage(const QString& title, const QString& message) const;
    // The question as an alert of the window; the title of the button chosen.
    QString ask(const AlertSpec& question) const;
    // The alert made from an error: the title, then the error's description.
    void showError(const QString& title, const QuorvaneError& error) const;
    // The window's shared prompts.
    WindowPrompts& prompts() const;
    // The report windows this window keeps open.
    ReportWindows& reports() const;

    // ---- Status and state -----------------------------------------------------------
    // Rewrites the status and inspector lines.
    void refreshStatus() const;
    // Busy, selection, undo, edited or bookmark state changed: menus re-validate.
    void notifyStateChanged() const;

    // ---- Busy state -----------------------------------------------------------------
    bool isBusy() const;
    // Enters the busy state; while already busy shows "Operation Busy" and answers false.
    bool beginBusy(const QString& statusText) const;
    void endBusy() const;
    // While busy: the title with the busy text, and true.
    bool refuseWhileBusy(const QString& title) const;

    // ---- The one route of every edit ---------------------------------------------------
    EditRoute& edits() const;

    // ---- Bookmarks ----------------------------------------------------------------------
    const std::vector<int64_t>& bookmarks() const;
    // Installs the list and notifies: when it changed, always, or never (for a
    // caller that notifies itself once it is done).
    enum class Notify { whenChanged, always, never };
    void setBookmarks(std::vector<int64_t> offsets, Notify notify = Notify::whenChanged);

    // ---- Search ---------------------------------------------------------------------------
    // The last search of the window's Find and Replace panels and its find commands.
    SearchRequest& lastSearchRequest() { return lastSearchRequest_; }

    // ---- Outputs --------------------------------------------------------------------------
    // The files no output of this window may overwrite: the given ones, every open
    // document's file, this window's own file.
    std::vector<std::filesystem::path> protectedOutputs(const std::vector<std::filesystem::path>& including) const;

    // ---- Background runners ------------------------------------------------------------
    // Each runner calls its completion exactly once, on the main thread: with
    // error 409 at once when the window is busy, with 410 when the controller is
    // gone when the work ends (the busy state is then not ended), otherwise after
    // endBusy() with the work's value or error. Nothing is copied on the main
    // thread: works get the document's shared buffer or make their copies
    // themselves. The completion may run before the runner returns.
    //
    // work: () -> T, run on the pool.
    template <typename Work, typename Completion>
    void runBackgroundTask(const QString& statusText, Work work, Completion completion);
    // work: (ByteView bytes) -> T. The whole buffer without a selection or when
    // the normalized selection covers it, else a private copy of the range made
    // in the task (its index 0 is the selection's start).
    template <typename Work, typename Completion>
    void runBackgroundSnapshotTask(const QString& statusText, std::optional<HexSelection> selection, Work work,
                                   Completion completion);
    // work: (ByteView range) -> T: a read-only view of the normalized selection
    // over the shared buffer; range.offset() is the selection's start.
    template <typename Work, typename Completion>
    void runBackgroundSelectionSnapshotTask(const QString& statusText, HexSelection selection, Work work,
                                            Completion completion);

    // Finishes a runner on the main thread: ends the busy state, or answers 410
    // when the window's controller is gone.
    template <typename T, typename Completion>
    std::function<void(BackgroundResult<T>)> finisher(Completion completion);

private:
    HexWindowController& owner_;
    std::vector<int64_t> bookmarks_;
    SearchRequest lastSearchRequest_;
    std::unique_ptr<EditRoute> edits_;
    std::unique_ptr<WindowPrompts> prompts_;
    std::unique_ptr<ReportWindows> reports_;
};

// A command group's `this` for a completion that may run after the window's
// controller is gone: it tests false from then on.
template <typename Group>
class GroupPointer {
public:
    GroupPointer(Group* group, QObject* lifetime) : group_(group), lifetime_(lifetime) {}
    explicit operator bool() const { return !lifetime_.isNull(); }
    Group* operator->() const { return group_; }

private:
    Group* group_;
    QPointer<QObject> lifetime_;
};

// ---- Runner templates -----------------------------------------------------------

template <typename T, typename Completion>
std::function<void(BackgroundResult<T>)> WindowContext::finisher(Completion completion)
{
    return [guard = QPointer<QObject>(lifetime()), context = this,
            completion = std::move(completion)](BackgroundResult<T> result) mutable {
        if (!guard) {
            completion(BackgroundResult<T>(std::in_place_index<1>, BusyRunner::windowClosedError()));
            return;
        }
        context->endBusy();
        completion(std::move(result));
    };
}

template <typename Work, typename Completion>
void WindowContext::runBackgroundTask(const QString& statusText, Work work, Completion completion)
{
    assertMainThread();
    using T = BusyRunner::WorkValue<Work>;
    if (!beginBusy(statusText)) {
        completion(BackgroundResult<T>(std::in_place_index<1>, BusyRunner::busyError()));
        return;
    }
    BusyRunner::startOnPool<T>([work = std::move(work)]() mutable { return BusyRunner::runCatching(work); },
                               finisher<T>(std::move(completion)));
}

template <typename Work, typename Completion>
void WindowContext::runBackgroundSnapshotTask(const QString& statusText, std::optional<HexSelection> selection,
                                              Work work, Completion completion)
{
    assertMainThread();
    using T = BusyRunner::WorkValue<Work, ByteView>;
    if (!beginBusy(statusText)) {
        completion(BackgroundResult<T>(std::in_place_index<1>, BusyRunner::busyError()));
        return;
    }
    ByteView whole = storageSnapshot();
    const std::optional<HexSelection> range =
        selection ? std::optional<HexSelection>(selection->normalized(whole.size())) : std::nullopt;
    BusyRunner::startOnPool<T>(
        [work = std::move(work), whole = std::move(whole), range]() mutable {
            // The range copy is made here, inside the task and inside the capture of errors.
            auto task = [&] { return work(BusyRunner::viewForSnapshotTask(whole, range)); };
            auto result = BusyRunner::runCatching(task);
            whole = ByteView();
            return result;
        },
        finisher<T>(std::move(completion)));
}

template <typename Work, typename Completion>
void WindowContext::runBackgroundSelectionSnapshotTask(const QString& statusText, HexSelection selection, Work work,
                                                       Completion completion)
{
    assertMainThread();
    using T = BusyRunner::WorkValue<Work, ByteView>;
    if (!beginBusy(statusText)) {
        completion(BackgroundResult<T>(std::in_place_index<1>, BusyRunner::busyError()));
        return;
    }
    ByteView whole = storageSnapshot();
    const HexSelection range = selection.normalized(whole.size());
    BusyRunner::startOnPool<T>(
        [work = std::move(work), view = whole.subview(range.start, range.length)]() mutable {
            auto result = BusyRunner::runCatching(work, view);
            view = ByteView();
            return result;
        },
        finisher<T>(std::move(completion)));
}

/*
 * Routes each file to open to a window and reports how it went through completions. Both open
 * paths first try to join a pending load of the same file, then to bring forward a document that
 * already shows it, and only then load. A new-window load creates a hidden document, reads the
 * file on a pool thread and returns to the main thread through a queued call, where
 * finishNewWindowLoad installs the bytes and shows the window. openFiles chains these opens into
 * one counted request with one answer. The pending list, the request counter and the fallback flag
 * are touched on the main thread alone.
 */
#include "app/OpenRouter.h"

#include "app/AppDelegate.h"
#include "base/ErrorCodes.h"
#include "base/MainThread.h"
#include "core/HexStorage.h"
#include "core/QuorvaneResourceLimits.h"
#include "core/SecureFileAccess.h"
#include "core/StableReadAhead.h"
#include "document/DocumentController.h"
#include "document/HexDocument.h"
#include "interaction/FileDialogFolders.h"
#include "interaction/Interaction.h"
#include "window/BusyRunner.h"
#include "window/HexWindowController.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThreadPool>

#include <system_error>

namespace fs = std::filesystem;

namespace {

const QString openFailedTitle = QStringLiteral("Open Failed");

QuorvaneError documentCreationError()
{
    return QuorvaneError::app(ErrorCode::documentNotCreated,
                              QStringLiteral("Quorvane Pro could not create a document for the selected file."));
}

} // namespace

// What the pool's read hands back: the snapshot, or the read's error.
struct OpenRouter::NewWindowRead {
    // After the pool's read one of the two is set: finishNewWindowLoad tests error first and
    // otherwise dereferences snapshot unchecked.
    std::optional<SecureFileAccess::ReadSnapshot> snapshot;
    std::optional<QuorvaneError> error;
};

OpenRouter::OpenRouter(AppDelegate& shell)
    : shell_(shell), flows_(CurrentWindowFlows::standard())
{
}

OpenRouter::~OpenRouter() = default;

bool OpenRouter::hasPendingLoads() const
{
    return !pendingNewWindowDocumentLoads_.empty();
}

void OpenRouter::forwardOpenDocument()
{
    assertMainThread();
    FileDialogSpec dialog;
    dialog.title = QStringLiteral("Open");
    const HexWindowController* current = shell_.currentHexWindowController();
    dialog.directory = FileDialogFolders::forOpening(current ? current->hexDocument()->filePath() : fs::path());
    // The dialog answers later, when this router may already be gone; the callback does nothing
    // then.
    QPointer<OpenRouter> self(this);
    // A second Open brings the shown dialog forward instead of stacking another.
    (void)interaction().chooseFileToOpenLater(dialog, [self](std::optional<fs::path> chosen) {
        if (!self || !chosen || chosen->empty())
            return;
        // The dialog's choice of a link opens its target; a failure leaves the
        // path to the read, which reports it.
        std::error_code error;
        const fs::path target = fs::canonical(*chosen, error);
        self->openURLInCurrentWindow(error ? *chosen : target);
    });
}

void OpenRouter::showOpenFailed(const QuorvaneError& error)
{
    interaction().showError(nullptr, openFailedTitle, error);
}

void OpenRouter::noteOpened(const fs::path& path)
{
    DocumentController::shared().noteNewRecentDocumentURL(path);
    if (openedPathLog_.empty())
        return;
    // The native path bytes go through decodeName because QFile takes a QString, while the logged
    // line below is written as the raw bytes.
    QFile log(QFile::decodeName(QByteArray::fromStdString(openedPathLog_.native())));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        log.write(QByteArray::fromStdString(path.native()) + '\n');
        log.close();
    }
}

void OpenRouter::openURLInCurrentWindow(const fs::path& path, OpenCurrentCompletion completion)
{
    assertMainThread();
    QPointer<OpenRouter> self(this);
    // Lets the paths below report without testing for the empty default completion each time.
    auto finish = [completion = std::move(completion)](OpenCurrentResult result) {
        if (completion)
            completion(result);
    };
    // Adapts a new-window result to this method's completion. The alert is shown here because
    // openURLInNewWindow only hands its error to the completion.
    auto fromLoad = [self, finish](const LoadResult& result) {
        if (result) {
            if (self)
                self->showOpenFailed(*result);
            finish(OpenCurrentResult::failed);
        } else {
            finish(OpenCurrentResult::success);
        }
    };

    // The join and the already-open test come first: they apply even while
    // the current window is busy, and neither reloads an open file.
    if (coalesceWithPendingNewWindowOpenIfPresent(path, fromLoad))
        return;
    // An open file counts as success and is noted as opened again, though nothing is read.
    if (const std::shared_ptr<HexDocument> open = HexDocument::documentShowingFile(path)) {
        open->activateOpenWindows();
        noteOpened(path);
        finish(OpenCurrentResult::success);
        return;
    }
    // Without a current window there is nothing to replace, so the file gets a new one and
    // fromLoad carries the result back.
    HexWindowController* controller = shell_.currentHexWindowController();
    if (!controller) {
        openURLInNewWindow(path, fromLoad);
        return;
    }
    if (controller->isBusy()) {
        showOpenFailed(BusyRunner::busyError());
        finish(OpenCurrentResult::failed);
        return;
    }
    // The busy state begins before the flow asks about unsaved changes, so another open into this
    // window is turned away by the isBusy test above. If it cannot begin, the open ends as failed
    // with no alert from here.
    if (!controller->beginBusyStatus(QStringLiteral("Opening ") + SecureFileAccess::displayName(path)
                                     + QChar(0x2026))) {
        finish(OpenCurrentResult::failed);
        return;
    }
    // The window can close while the question or the read is under way, so it is held weakly and
    // tested again before loading.
    QPointer<HexWindowController> guard(controller);
    flows_.prepareToReplaceCurrentDocument(
        *controller, path, openFailedTitle,
        [self, guard, path, finish](CurrentWindowFlows::Preparation preparation) {
            switch (preparation) {
            case CurrentWindowFlows::Preparation::cancelled:
                // Kept apart from failed because a cancelled first file also stops the remaining
                // files of its request.
                finish(OpenCurrentResult::cancelled);
                return;
            case CurrentWindowFlows::Preparation::failed:
                finish(OpenCurrentResult::failed);
                return;
            case CurrentWindowFlows::Preparation::proceed:
                break;
            }
            // Consent was given but the router or window has gone since; the caller still gets its
            // answer.
            if (!self || !guard) {
                finish(OpenCurrentResult::failed);
                return;
            }
            self->flows_.beginLoadFileInCurrentWindow(*guard, path, false, [self, path, finish](LoadResult result) {
                if (result) {
                    if (self)
                        self->showOpenFailed(*result);
                    finish(OpenCurrentResult::failed);
                    return;
                }
                // The completion below runs even when the router is gone; only the noting needs
                // it.
                if (self)
                    self->noteOpened(path);
                finish(OpenCurrentResult::success);
            });
        });
}

// The completion is moved only when a load matches. On false the caller still has to run its own
// copy, so callers pass one they keep.
bool OpenRouter::coalesceWithPendingNewWindowOpenIfPresent(const fs::path& path, LoadCompletion completion)
{
    assertMainThread();
    for (PendingNewWindowDocumentLoad& load : pendingNewWindowDocumentLoads_) {
        if (SecureFileAccess::urlsReferToSameFile(load.url, path)) {
            load.completions.push_back(std::move(completion));
            return true;
        }
    }
    return false;
}

// Matches by object identity, not by path, so the result of one read cannot end another document's
// load. The entry is moved out before the erase, which shifts the later ones.
std::optional<OpenRouter::PendingNewWindowDocumentLoad> OpenRouter::takePendingLoad(const HexDocument* document)
{
    assertMainThread();
    auto& loads = pendingNewWindowDocumentLoads_;
    for (auto it = loads.begin(); it != loads.end(); ++it) {
        if (it->document.get() == document) {
            PendingNewWindowDocumentLoad load = std::move(*it);
            loads.erase(it);
            return load;
        }
    }
    return std::nullopt;
}

void OpenRouter::openURLInNewWindow(const fs::path& path, LoadCompletion completion)
{
    assertMainThread();
    // Tested here as well because openAdditionalDocuments calls this method directly; the
    // completion is copied since it is needed below if nothing matches.
    if (coalesceWithPendingNewWindowOpenIfPresent(path, completion))
        return;
    if (const std::shared_ptr<HexDocument> open = HexDocument::documentShowingFile(path)) {
        open->activateOpenWindows();
        noteOpened(path);
        completion(std::nullopt);
        return;
    }
    std::shared_ptr<Document> created;
    try {
        created = DocumentController::shared().openUntitledDocumentAndDisplay(false);
    } catch (const QuorvaneError& error) {
        completion(error);
        return;
    } catch (const std::bad_alloc&) {
        completion(QuorvaneError::outOfMemory());
        return;
    }
    // The controller hands back the base type; a null or a document of another kind ends the open
    // with documentCreationError.
    auto document = std::dynamic_pointer_cast<HexDocument>(created);
    if (!document) {
        // Leave nothing behind that the user cannot see.
        if (created)
            created->close();
        completion(documentCreationError());
        return;
    }
    // The path at once: the hidden document never takes an untitled number.
    document->setPendingInitialLoad(true);
    document->setFilePath(path);
    // Listed before the read starts, so a second open of the same path joins this load instead of
    // reading the file twice. This entry owns the hidden document for as long as the load lasts.
    pendingNewWindowDocumentLoads_.push_back({document, path, {std::move(completion)}, nullptr});

    QPointer<OpenRouter> self(this);
    std::weak_ptr<HexDocument> weak = document;
    // The exchange gives the read-ahead to this open and clears the field, so it serves one open
    // at most, even if that open is for a different file. The task holds the document weakly,
    // leaving ownership with the pending entry.
    QThreadPool::globalInstance()->start([self, weak, path, ahead = std::exchange(readAhead_, nullptr)]() mutable {
        auto read = std::make_shared<NewWindowRead>();
        try {
            const std::optional<int64_t> limit = QuorvaneResourceLimits::maximumDocumentByteCount();
            if (ahead) {
                // Yields no snapshot when the read-ahead does not fit this path; the ordinary read
                // below then fills the gap.
                read->snapshot = ahead->take(path, limit);
                ahead.reset();
            }
            if (!read->snapshot)
                read->snapshot.emplace(SecureFileAccess::readSnapshot(path, limit));
        } catch (const QuorvaneError& error) {
            // Exceptions must not leave the pool's task, so they travel to the main thread as
            // data.
            read->error = error;
        } catch (const std::bad_alloc&) {
            read->error = QuorvaneError::outOfMemory();
        }
        // Posted to the application object rather than the router, which may be destroyed
        // meanwhile; the router and document are tested on the main thread, where they are used.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, weak, path, read] {
                const std::shared_ptr<HexDocument> document = weak.lock();
                if (self && document)
                    self->finishNewWindowLoad(document, path, *read);
            },
            Qt::QueuedConnection);
    });
    // The main thread builds the window meanwhile (hidden, not yet the document's).
    try {
        if (auto controller = document->makeDetachedWindowController()) {
            controller->prepareWindow();
            // back() is still this load's entry as long as building the window runs no event loop:
            // a finished read only queues its result and cannot remove the entry before control
            // returns there.
            pendingNewWindowDocumentLoads_.back().preparedWindow = std::move(controller);
        }
    } catch (const std::bad_alloc&) {
        // Built once the bytes are in, as without a read to overlap.
    }
}

// Ends one new-window load in one of three ways: the read failed, another document came to show
// the file meanwhile, or the bytes are installed and the window appears. In each case the joined
// completions get the same outcome.
void OpenRouter::finishNewWindowLoad(const std::shared_ptr<HexDocument>& document, const fs::path& path,
                                     NewWindowRead& read)
{
    assertMainThread();
    // Taken first: a request arriving while a completion's alert is up must not
    // join a load that has ended.
    std::optional<PendingNewWindowDocumentLoad> load = takePendingLoad(document.get());
    const std::vector<LoadCompletion> completions = load ? std::move(load->completions) : std::vector<LoadCompletion>{};
    std::unique_ptr<DocumentWindowController> prepared = load ? std::move(load->preparedWindow) : nullptr;
    load.reset();
    LoadResult outcome;
    // Undoes the hidden document. The prepared window goes first, as it was built on that
    // document, and the path is cleared before the document closes.
    auto discard = [&] {
        prepared.reset();
        document->setPendingInitialLoad(false);
        document->setFilePath({});
        document->close();
    };
    if (read.error) {
        discard();
        outcome = read.error;
    } else if (const std::shared_ptr<HexDocument> other = HexDocument::documentShowingFile(path, document.get())) {
        // The same file was opened elsewhere during the read. That window comes forward and
        // outcome stays empty, so callers see a success.
        discard();
        other->activateOpenWindows();
        noteOpened(path);
    } else {
        document->setPendingInitialLoad(false);
        SecureFileAccess::ReadSnapshot& snapshot = *read.snapshot;
        // The bytes are moved, not copied, into the storage; from here the snapshot serves only
        // for its date and status.
        auto storage = std::make_shared<HexStorage>(std::move(snapshot.bytes));
        document->replaceContentsForSingleWindowOpen(std::move(storage), path, snapshot.modificationDate,
                                                     snapshot.status);
        read.snapshot.reset();
        try {
            if (prepared) {
                // Built on the empty document: it takes up the installed bytes first.
                prepared->documentStorageDidReload();
                document->addWindowController(std::move(prepared));
            } else {
                // Reached when no window could be built ahead; the document then makes its own,
                // with the bytes already installed.
                document->makeWindowControllers();
            }
            document->openingReadReservationHolder().releaseAll();
            document->showWindows();
            noteOpened(path);
        } catch (const std::bad_alloc&) {
            discard();
            outcome = QuorvaneError::outOfMemory();
        }
    }
    // Runs over a local list after the load has left the pending list, so a completion may start
    // further opens without disturbing this loop.
    for (const LoadCompletion& completion : completions)
        completion(outcome);
    Q_EMIT openingSettled();
}

// For three files, the first goes to the current window, then indexes 1 and 2 to new windows, and
// index 3 ends the chain with the answer.
void OpenRouter::openFiles(std::vector<fs::path> paths)
{
    assertMainThread();
    if (paths.empty()) {
        // Answered directly, since this request was never counted; finishExternalOpenRequest would
        // lower the count on behalf of another request.
        Q_EMIT openRequestAnswered(OpenRequestReply::failure);
        return;
    }
    // Raised before the first open because that can finish at once, and finishing lowers the
    // count.
    pendingExternalOpenRequests_ = OpenRequestRules::raisedRequestCount(pendingExternalOpenRequests_);

    // Each request keeps its own list, index and success flag in the chain.
    auto list = std::make_shared<const std::vector<fs::path>>(std::move(paths));
    QPointer<OpenRouter> self(this);
    openURLInCurrentWindow(list->front(), [self, list](OpenCurrentResult first) {
        if (!self)
            return;
        if (!OpenRequestRules::opensAdditionalFiles(first, qsizetype(list->size()))) {
            self->finishExternalOpenRequest(OpenRequestRules::replyFor(first, std::nullopt));
            return;
        }
        // Starts with the first file's result, so a failure there makes the whole answer a failure
        // even if the others open.
        self->openAdditionalDocuments(list, 1, first == OpenCurrentResult::success, [self, first](bool all) {
            if (self)
                self->finishExternalOpenRequest(OpenRequestRules::replyFor(first, all));
        });
    });
}

// Opens one file per step and passes the running result along as an argument, so overlapping
// requests do not mix. A failed file shows its alert and the chain goes on.
void OpenRouter::openAdditionalDocuments(std::shared_ptr<const std::vector<fs::path>> paths, std::size_t index,
                                         bool allSucceeded, std::function<void(bool)> completion)
{
    assertMainThread();
    if (index >= paths->size()) {
        completion(allSucceeded);
        return;
    }
    QPointer<OpenRouter> self(this);
    openURLInNewWindow((*paths)[index], [self, paths, index, allSucceeded, completion](LoadResult result) {
        if (!self)
            return;
        bool all = allSucceeded;
        if (result) {
            self->showOpenFailed(*result);
            all = false;
        }
        // The next file from the event loop: files that finish at once
        // (already open, redirected, failed) must not deepen the stack.
        QMetaObject::invokeMethod(
            self.data(),
            [self, paths, index, all, completion] {
                if (self)
                    self->openAdditionalDocuments(paths, index + 1, all, completion);
            },
            Qt::QueuedConnection);
    });
}

// Lowers the count, then answers, then considers the untitled document. The flag outlives a
// request: if one fails with no document while another is pending, the fallback waits for the
// count to reach 0 and is skipped if the later request opened something.
void OpenRouter::finishExternalOpenRequest(OpenRequestReply reply)
{
    assertMainThread();
    pendingExternalOpenRequests_ = OpenRequestRules::loweredRequestCount(pendingExternalOpenRequests_);
    if (reply != OpenRequestReply::success && DocumentController::shared().documents().empty())
        needsUntitledFallbackAfterExternalOpen_ = true;
    Q_EMIT openRequestAnswered(reply);
    if (pendingExternalOpenRequests_ == 0 && needsUntitledFallbackAfterExternalOpen_
        && DocumentController::shared().documents().empty())
        shell_.openUntitledDocumentIfNeeded();
    Q_EMIT openingSettled();
}

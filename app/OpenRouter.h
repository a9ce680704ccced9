#pragma once

#include "app/CurrentWindowFlows.h"
#include "app/OpenRequestRules.h"
#include "base/QuorvaneError.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppDelegate;
class DocumentWindowController;
class HexDocument;
class StableReadAhead;

// Where a file opens: into the current window (after the unsaved-changes
// question), into a new window after a guarded read, or into a window that
// already shows it. Open requests from outside (the command line, a second
// launch) distribute their files over windows and are answered once each.
// It works on the shell's fields; one per shell. Main thread only.
class OpenRouter : public QObject {
    Q_OBJECT
public:
    using OpenCurrentResult = OpenRequestRules::OpenCurrentResult;
    using OpenRequestReply = OpenRequestRules::OpenRequestReply;
    using LoadResult = std::optional<QuorvaneError>;
    using LoadCompletion = std::function<void(std::optional<QuorvaneError>)>;
    using OpenCurrentCompletion = std::function<void(OpenCurrentResult)>;

    // A new-window open whose file is still being read; owns its hidden document.
    struct PendingNewWindowDocumentLoad {
        std::shared_ptr<HexDocument> document;
        std::filesystem::path url;
        std::vector<LoadCompletion> completions;
        // The window, built while the file is read (its widgets cost about as
        // much as reading 64 MiB) and added to the document only once the
        // bytes are installed: until then the document has no window. Null
        // when it could not be built ahead.
        std::unique_ptr<DocumentWindowController> preparedWindow;
    };

    explicit OpenRouter(AppDelegate& shell);
    ~OpenRouter() override;

    // The Open… action: a non-modal dialog for one file; a chosen link opens its target.
    void forwardOpenDocument();

    void openURLInCurrentWindow(const std::filesystem::path& path, OpenCurrentCompletion completion = {});
    // The completion always runs, possibly much later.
    void openURLInNewWindow(const std::filesystem::path& path, LoadCompletion completion);
    // Joins a pending new-window load of the same file: true when it did.
    bool coalesceWithPendingNewWindowOpenIfPresent(const std::filesystem::path& path, LoadCompletion completion);

    // One open request: the first file in the current window, the others in
    // new windows one after another, then one answer (openRequestAnswered).
    void openFiles(std::vector<std::filesystem::path> paths);
    void finishExternalOpenRequest(OpenRequestReply reply);

    // How a file is loaded into a window that shows a document (tests replace it).
    void setCurrentWindowFlows(CurrentWindowFlows flows) { flows_ = std::move(flows); }

    // A read of a file begun ahead (the command line's first file, during
    // start-up): the next new-window open hands it to its read, which takes
    // the snapshot when it is of that file and reads as usual otherwise.
    // Set to null to drop one no open used.
    void setReadAhead(std::shared_ptr<StableReadAhead> readAhead) { readAhead_ = std::move(readAhead); }

    // Whether a new-window load is still reading.
    bool hasPendingLoads() const;
    // Open requests from the command line or a second launch that have not been answered yet.
    bool hasPendingExternalOpenRequests() const { return pendingExternalOpenRequests_ != 0; }
    // Whether every open request so far failed with no document left, so the launch needs its
    // untitled document; cleared once that document is opened.
    bool needsUntitledFallback() const { return needsUntitledFallbackAfterExternalOpen_; }
    void clearUntitledFallback() { needsUntitledFallbackAfterExternalOpen_ = false; }
    // Test-only: a file that every opened path is appended to, one per line.
    void setOpenedPathLog(std::filesystem::path log) { openedPathLog_ = std::move(log); }

Q_SIGNALS:
    // Sent once per counted request (and for an empty one), after its alerts.
    void openRequestAnswered(OpenRequestReply reply);
    // A load or a request ended: the shell re-evaluates the last-window rule.
    void openingSettled();

private:
    void openAdditionalDocuments(std::shared_ptr<const std::vector<std::filesystem::path>> paths, std::size_t index,
                                 bool allSucceeded, std::function<void(bool)> completion);
    struct NewWindowRead;
    // Removes the first pending load of this very document.
    std::optional<PendingNewWindowDocumentLoad> takePendingLoad(const HexDocument* document);
    void finishNewWindowLoad(const std::shared_ptr<HexDocument>& document, const std::filesystem::path& path,
                             NewWindowRead& read);
    void noteOpened(const std::filesystem::path& path);
    void showOpenFailed(const QuorvaneError& error);

    AppDelegate& shell_;
    CurrentWindowFlows flows_;
    std::int64_t pendingExternalOpenRequests_ = 0;
    bool needsUntitledFallbackAfterExternalOpen_ = false;
    std::vector<PendingNewWindowDocumentLoad> pendingNewWindowDocumentLoads_;
    std::filesystem::path openedPathLog_;
    std::shared_ptr<StableReadAhead> readAhead_;
};

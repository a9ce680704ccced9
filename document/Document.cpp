/*
 * Keeps a document's path, name, edited state and windows in step, and runs its saves. A save
 * starts in save() on the main thread, writes through saveToDestination on a pool thread or in
 * place, and ends in finishSave, which is posted back to the main thread. The change token taken
 * at the start travels along, so edits made during the write still count as edits afterwards.
 * Setting a path does not retitle the windows; a successful save calls synchronizeWindowTitles for
 * that.
 */
#include "document/Document.h"

#include "base/MainThread.h"
#include "document/DocumentController.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/CanonicalPath.h"

namespace fs = std::filesystem;

namespace {


QString displayPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Runs fn on the main thread after the current call has returned.
template <typename Fn>
void postToMainThread(Fn&& fn)
{
    // The queued connection makes even a call from the main thread wait for the event loop, so a
    // write done in place does not complete inside save().
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Fn>(fn), Qt::QueuedConnection);
}

} // namespace

Document::Document()
{
    connect(&undoManager_, &UndoManager::editedChanged, this, &Document::windowsEditedChanged);
}

Document::~Document() = default;

void Document::setFilePath(fs::path path)
{
    // The comparison is lexical: another link to the same file counts as a change and signals.
    if (path == filePath_)
        return;
    filePath_ = std::move(path);
    // The number is released before the signal, so a listener that needs a new untitled name can
    // already be given it.
    if (!filePath_.empty())
        untitledNumber_ = 0;
    Q_EMIT filePathChanged();
}

bool Document::fileChangedOnDisk() const
{
    if (filePath_.empty() || !recordedFileStatus_)
        return false;
    struct stat st {};
    if (::stat(filePath_.c_str(), &st) != 0)
        return false;
    return !FileVersion::fromStat(st).isSameVersionAs(*recordedFileStatus_);
}

QString Document::displayName() const
{
    if (!filePath_.empty()) {
        fs::path name = filePath_.filename();
        // A trailing slash leaves the filename empty: /tmp/notes/ gives notes by way of its
        // parent, and / falls back to the whole path.
        if (name.empty())
            name = filePath_.parent_path().filename();
        return displayPath(name.empty() ? filePath_ : name);
    }
    // Taken on first use from a const method, hence the mutable field, and then kept, so the name
    // does not shift while other documents come and go.
    if (untitledNumber_ == 0)
        untitledNumber_ = DocumentController::shared().nextUntitledNumber();
    if (untitledNumber_ == 1)
        return QStringLiteral("Untitled");
    return QStringLiteral("Untitled ") + QString::number(untitledNumber_);
}

QString Document::windowTitleFor(const QString& displayName)
{
    // Qt reads "[*]" as the modified marker and "[*][*]" as a literal "[*]".
    QString title = displayName;
    // The escape must come before the marker is appended, or the marker would be doubled too:
    // a[*]b becomes a[*][*]b[*].
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return title + QStringLiteral("[*]");
}

QString Document::windowTitle() const
{
    return windowTitleFor(displayName());
}

void Document::markSaved(const ChangeToken& token)
{
    undoManager_.markSaved(token);
}

Document::ChangeToken Document::changeToken() const
{
    return undoManager_.savePoint();
}

void Document::addWindowController(std::unique_ptr<DocumentWindowController> controller)
{
    assertMainThread();
    if (!controller)
        return;
    // The push_back empties the unique_ptr, so the raw pointer is taken first.
    DocumentWindowController* added = controller.get();
    windowControllers_.push_back(std::move(controller));
    added->setWindowTitleAndFilePath(windowTitle(), displayPath(filePath_));
    added->setWindowEdited(isEdited());
}

std::unique_ptr<DocumentWindowController> Document::removeWindowController(DocumentWindowController* controller)
{
    assertMainThread();
    for (auto it = windowControllers_.begin(); it != windowControllers_.end(); ++it) {
        if (it->get() == controller) {
            std::unique_ptr<DocumentWindowController> removed = std::move(*it);
            windowControllers_.erase(it);
            return removed;
        }
    }
    return nullptr;
}

void Document::showWindows()
{
    assertMainThread();
    for (const auto& controller : windowControllers_)
        controller->showWindow();
}

void Document::synchronizeWindowTitles()
{
    assertMainThread();
    const QString title = windowTitle();
    const QString path = displayPath(filePath_);
    const bool edited = isEdited();
    for (const auto& controller : windowControllers_) {
        controller->setWindowTitleAndFilePath(title, path);
        controller->setWindowEdited(edited);
    }
}

void Document::windowsEditedChanged(bool edited)
{
    for (const auto& controller : windowControllers_)
        controller->setWindowEdited(edited);
    Q_EMIT editedChanged(edited);
}

void Document::close()
{
    assertMainThread();
    // The controllers may hold the last references to this document.
    const std::shared_ptr<Document> keepAlive = weak_from_this().lock();
    // The member list is emptied before any window closes, so code run by closeWindow cannot
    // change the vector being walked.
    std::vector<std::unique_ptr<DocumentWindowController>> controllers = std::move(windowControllers_);
    windowControllers_.clear();
    for (const auto& controller : controllers)
        controller->closeWindow();
    controllers.clear();
    DocumentController::shared().removeDocument(this);
}

bool Document::canAsynchronouslyWrite(const fs::path&, const QString&, SaveOperation)
{
    // No snapshot is taken here, so without an override save() writes on the main thread.
    return false;
}

bool Document::isOwnFile(const fs::path& destination) const
{
    return !filePath_.empty() && canonicalFilePath(destination) == canonicalFilePath(filePath_);
}

// Tells three cases apart: a value without a file when nothing is there, a value with the version
// for a regular file, and no value for a link, a directory, another kind of file or any other
// lstat error.
std::optional<LastSeenDestination> Document::currentDestination(const fs::path& destination)
{
    struct stat st {};
    if (::lstat(destination.c_str(), &st) != 0)
        return errno == ENOENT ? std::optional(LastSeenDestination{}) : std::nullopt;
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return LastSeenDestination{FileVersion::fromStat(st)};
}

namespace {

// Saving through a symbolic link writes the file it points to and keeps the
// link: the save itself never follows a link (a link swapped in later is refused).
fs::path withSymbolicLinkResolved(const fs::path& destination)
{
    // lstat describes the link itself; stat would describe its target, and the S_ISLNK test would
    // never hold.
    struct stat st {};
    if (::lstat(destination.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return canonicalFilePath(destination);
    return destination;
}

} // namespace

void Document::save(fs::path destination, QString fileType, SaveOperation operation, SaveCompletion completion,
                    InPlaceRewrite inPlace)
{
    assertMainThread();
    // The work and the posted finish hold this reference, so the document outlives a save even if
    // it is closed meanwhile. It requires a document already owned by a shared_ptr.
    const std::shared_ptr<Document> self = shared_from_this();
    destination = withSymbolicLinkResolved(destination);

    // The status read here, and shown if the question is asked, is the one the
    // write must still find: a change made after it is refused, not overwritten.
    std::optional<LastSeenDestination> lastSeen;
    if (isOwnFile(destination) && recordedFileStatus_) {
        lastSeen = currentDestination(destination);
        // If 100 bytes were recorded and 120 are there now, the question is asked, and after a yes
        // lastSeen carries the 120-byte version to the write. A missing file has no version to
        // compare and raises no question.
        if (lastSeen && lastSeen->file && !lastSeen->file->isSameVersionAs(*recordedFileStatus_)) {
            bool replace = true;
            // With no window there is nobody to ask, and the save goes on.
            if (!windowControllers_.empty())
                replace = windowControllers_.front()->confirmSavingOverChangedFile();
            if (!replace) {
                postToMainThread([completion = std::move(completion)] {
                    completion(std::make_exception_ptr(SaveCancelled()));
                });
                return;
            }
        }
    }

    // Token and snapshot are taken in the same main-thread call, so they describe the same state.
    // It comes after the question, so a declined save takes neither.
    const ChangeToken token = changeToken();
    bool asynchronous = false;
    try {
        asynchronous = canAsynchronouslyWrite(destination, fileType, operation);
    } catch (...) {
        postToMainThread([completion = std::move(completion), error = std::current_exception()] { completion(error); });
        return;
    }

    // Counted only after the early exits, because finishSave is what takes it down again. It is a
    // count and not a flag since a second save may start while the first still runs.
    ++savesInProgress_;
    auto work = [self, destination, fileType, token, lastSeen, inPlace, completion = std::move(completion)]() mutable {
        std::optional<FileVersion> status;
        std::exception_ptr error;
        try {
            status = self->saveToDestination(destination, fileType, lastSeen, inPlace);
        } catch (...) {
            // An exception leaving a pool runnable would not reach the caller of save(), so it is
            // carried to the completion as a pointer.
            error = std::current_exception();
        }
        postToMainThread([self = std::move(self), destination = std::move(destination), fileType = std::move(fileType),
                          token, status, error, completion = std::move(completion)] {
            self->finishSave(destination, fileType, token, status, error, completion);
        });
    };
    if (asynchronous)
        QThreadPool::globalInstance()->start(QRunnable::create(std::move(work)));
    else
        work();
}

void Document::finishSave(const fs::path& destination, const QString& fileType, const ChangeToken& token,
                          const std::optional<FileVersion>& status, std::exception_ptr error,
                          const SaveCompletion& completion)
{
    assertMainThread();
    --savesInProgress_;
    // A failed save changes only the counter: path, record and edited state stay as they were.
    if (!error && status) {
        // This emits filePathChanged at once when the path differs, while type, recorded status
        // and edited state are still the old ones. The windows are refreshed after markSaved, so
        // they show the new name and edited state together.
        setFilePath(destination);
        setFileType(fileType);
        setRecordedFileStatus(status);
        setFileModificationDate(status->modificationDate());
        markSaved(token);
        synchronizeWindowTitles();
        DocumentController::shared().noteNewRecentDocumentURL(destination);
    }
    // Comes last so that the callback sees the updated document and a count that no longer
    // includes this save.
    if (completion)
        completion(error);
}

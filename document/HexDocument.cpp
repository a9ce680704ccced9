/*
 * Holds a document's bytes in one storage object that a read replaces whole and a save writes out.
 * A read from a path reserves and loads the file on the calling thread, then hands the bytes to
 * the main thread, which swaps the storage and tells the window controllers to re-attach. A save
 * off the main thread depends on canAsynchronouslyWrite having run first, because write() there
 * consumes the snapshot it left behind. The read reservation outlives a first read and is dropped
 * once makeWindowControllers has run.
 */
#include "document/HexDocument.h"

#include "base/ErrorCodes.h"
#include "base/MainThread.h"
#include "core/QuorvaneResourceLimits.h"
#include "core/SafeSave.h"
#include "document/DocumentController.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <cstring>
#include <new>

namespace fs = std::filesystem;
using namespace SecureFileAccess;

namespace {

HexDocument::WindowControllerFactory& windowControllerFactory()
{
    // Built on the first call and never deleted, so the factory can still be reached while other
    // static objects are being destroyed at exit.
    static auto* factory = new HexDocument::WindowControllerFactory;
    return *factory;
}

const QString kUserCancelledDomain = QStringLiteral("UserCancelled");

} // namespace

void HexDocument::setWindowControllerFactory(WindowControllerFactory factory)
{
    windowControllerFactory() = std::move(factory);
}

void HexDocument::registerDocumentType()
{
    DocumentController::shared().setDocumentFactory([] { return std::shared_ptr<Document>(create()); });
}

std::shared_ptr<HexDocument> HexDocument::create()
{
    assertMainThread();
    return std::make_shared<HexDocument>();
}

HexDocument::HexDocument() : storage_(std::make_shared<HexStorage>()) {}

HexDocument::~HexDocument() = default;

// ---- Reading ----------------------------------------------------------------

bool HexDocument::installBytesAfterRead(ByteBuffer&& bytes, std::optional<double> modificationDate,
                                        std::optional<FileVersion> status)
{
    replaceStorageAfterRead(std::move(bytes), modificationDate, status);
    return !windowControllers().empty();
}

void HexDocument::replaceStorageAfterRead(ByteBuffer&& bytes, std::optional<double> modificationDate,
                                          std::optional<FileVersion> status)
{
    assertMainThread();
    // A new object, never the old one edited: views keep the old one until they re-attach.
    storage_ = std::make_shared<HexStorage>(std::move(bytes));
    // An absent value leaves the earlier one in place, unlike replaceContentsForSingleWindowOpen,
    // which assigns both even when empty. The read from memory passes neither, so it changes the
    // bytes and keeps the recorded date and status.
    if (modificationDate)
        setFileModificationDate(modificationDate);
    if (status)
        setRecordedFileStatus(status);
    // Comes last so that a controller calling storage() from its callback already gets the new
    // object, along with the new date and status.
    notifyWindowControllersOfStorageReplacement();
}

void HexDocument::notifyWindowControllersOfStorageReplacement()
{
    for (const auto& controller : windowControllers())
        controller->documentStorageDidReload();
}

bool HexDocument::installOnMainThread(ByteBuffer&& bytes, std::optional<double> modificationDate,
                                      std::optional<FileVersion> status)
{
    // The direct call is required here: a blocking queued call from the main thread to itself
    // would deadlock.
    if (isMainThread())
        return installBytesAfterRead(std::move(bytes), modificationDate, status);
    // The reading thread waits for the installation. Nothing may throw across
    // the queued call, so an exception travels back by value.
    bool hasWindowControllers = false;
    std::exception_ptr error;
    // The application object lives on the main thread, so the lambda runs there from the event
    // loop. Capturing by reference is sound because this frame stays blocked until the lambda
    // returns. For the same reason the main thread must never wait for a thread that is in here,
    // or neither would go on.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                hasWindowControllers = installBytesAfterRead(std::move(bytes), modificationDate, status);
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
    return hasWindowControllers;
}

void HexDocument::read(const fs::path& path, const QString&)
{
    std::shared_ptr<ReadReservation> reservation = reserveReadURL(path);
    // Taken before the move below empties the shared pointer. It serves as the key that removes
    // this one reservation from the holder and leaves those of other reads alone.
    const ReadReservation* key = reservation.get();
    openingReadReservationHolder_.add(std::move(reservation));
    const int64_t limit = QuorvaneResourceLimits::maximumDocumentByteCount();

    ReadSnapshot snapshot;
    // The inner try turns std::bad_alloc into the out-of-memory error; the outer one then sees
    // that error like any other and releases the reservation on every failing path. Nothing has
    // been installed yet, so the document keeps its old bytes.
    try {
        try {
            validateReadableFileURL(path);
            snapshot = stableBytes(path, limit);
        } catch (const std::bad_alloc&) {
            throw QuorvaneError::outOfMemory();
        }
    } catch (...) {
        openingReadReservationHolder_.removeAndRelease(key);
        throw;
    }

    bool hasWindowControllers = false;
    try {
        hasWindowControllers =
            installOnMainThread(std::move(snapshot.bytes), snapshot.modificationDate, snapshot.status);
    } catch (const std::bad_alloc&) {
        openingReadReservationHolder_.removeAndRelease(key);
        throw QuorvaneError::outOfMemory();
    } catch (...) {
        openingReadReservationHolder_.removeAndRelease(key);
        throw;
    }
    // A document already shown re-read its file: nothing waits for a window.
    if (hasWindowControllers)
        openingReadReservationHolder_.removeAndRelease(key);
}

void HexDocument::read(std::span<const uint8_t> data, const QString&)
{
    const int64_t limit = QuorvaneResourceLimits::maximumDocumentByteCount();
    // Checked before the bytes are copied. Data of exactly the limit passes; one byte more throws.
    if (static_cast<uint64_t>(data.size()) > static_cast<uint64_t>(limit))
        throw QuorvaneError::app(ErrorCode::fileTooLarge,
                                 QStringLiteral("The selected file exceeds Quorvane Pro's safe in-memory "
                                                "document limit of ")
                                     + QString::number(limit) + QStringLiteral(" bytes."));
    try {
        installOnMainThread(ByteBuffers::copyOf(data), std::nullopt, std::nullopt);
    } catch (const std::bad_alloc&) {
        throw QuorvaneError::outOfMemory();
    }
}

void HexDocument::read(const QByteArray& data, const QString& fileType)
{
    read(std::span(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())), fileType);
}

QByteArray HexDocument::data() const
{
    assertMainThread();
    const auto bytes = storage_->bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// ---- Writing ----------------------------------------------------------------

bool HexDocument::canAsynchronouslyWrite(const fs::path&, const QString&, SaveOperation)
{
    assertMainThread();
    // The view shares the live buffer; the next edit copies it, so the saved
    // bytes stay as they are now. Taken before the lock: no call under it.
    ByteView view = storage_->snapshot();
    // Declared outside the locked block so that an earlier unused view is destroyed after the
    // mutex is released. Freeing its buffer may be slow and should not hold up a writer waiting
    // for the lock.
    std::optional<ByteView> previous;
    {
        std::lock_guard lock(asyncWriteSnapshotHolder_.lock);
        previous = std::exchange(asyncWriteSnapshotHolder_.snapshot, std::move(view));
    }
    return true;
}

void HexDocument::write(const fs::path& path, const QString&, SecureFileAccess::DocumentWriteTarget target)
{
    const bool onMainThread = isMainThread();
    std::optional<ByteView> snapshot;
    {
        std::lock_guard lock(asyncWriteSnapshotHolder_.lock);
        // Taking the snapshot also empties the holder, so each one serves a single write. A second
        // write off the main thread without a new canAsynchronouslyWrite call finds nothing and
        // throws.
        snapshot = std::exchange(asyncWriteSnapshotHolder_.snapshot, std::nullopt);
    }
    if (onMainThread) {
        // The live bytes are current here, so the stored view is not needed. Letting it go before
        // the write stops it from sharing the buffer any longer.
        snapshot.reset();
        writeDocumentBytes(storage_->bytes(), path, target);
        return;
    }
    unblockUserInteraction();
    if (!snapshot)
        throw QuorvaneError::app(ErrorCode::saveWithoutSnapshot,
                                 QStringLiteral("The asynchronous document save did not have a valid "
                                                "content snapshot."));
    writeDocumentBytes(snapshot->span(), path, target);
}

FileVersion HexDocument::saveToDestination(const fs::path& destination, const QString& fileType,
                                           const std::optional<LastSeenDestination>& lastSeen, InPlaceRewrite inPlace)
{
    return SafeSave::saveDocument(
        destination,
        [&](const fs::path& p, SecureFileAccess::DocumentWriteTarget target) { write(p, fileType, target); },
        lastSeen, inPlace);
}

QuorvaneError HexDocument::userCancelledError()
{
    return QuorvaneError(kUserCancelledDomain, 1, QString());
}

bool HexDocument::isUserCancelled(const QuorvaneError& error)
{
    // Only the domain is compared; the code and message play no part.
    return error.domain() == kUserCancelledDomain;
}

QuorvaneError HexDocument::errorFromException(std::exception_ptr error)
{
    // Rethrowing is how the stored exception's type is found. The std::bad_alloc handler must
    // stand before the one for std::exception, its base class, or running out of memory would be
    // reported as EIO. The pointer must not be null, which save() checks before calling.
    try {
        std::rethrow_exception(error);
    } catch (const QuorvaneError& e) {
        return e;
    } catch (const SaveCancelled&) {
        return userCancelledError();
    } catch (const std::bad_alloc&) {
        return QuorvaneError::outOfMemory();
    } catch (const std::exception& e) {
        return QuorvaneError::posix(EIO, QString::fromUtf8(e.what()));
    } catch (...) {
        return QuorvaneError::posix(EIO);
    }
}

void HexDocument::save(fs::path destination, QString fileType, SaveOperation operation,
                       std::function<void(std::optional<QuorvaneError>)> completion, InPlaceRewrite inPlace)
{
    Document::save(
        std::move(destination), std::move(fileType), operation,
        [completion = std::move(completion)](std::exception_ptr error) {
            // An empty std::function would throw when called, so a caller may pass none and simply
            // not hear the result.
            if (!completion)
                return;
            if (error)
                completion(errorFromException(error));
            else
                completion(std::nullopt);
        },
        inPlace);
}

// ---- Windows ----------------------------------------------------------------

std::unique_ptr<DocumentWindowController> HexDocument::makeDetachedWindowController()
{
    assertMainThread();
    const auto& factory = windowControllerFactory();
    if (!factory)
        return nullptr;
    // shared_from_this() needs a document already owned by a shared_ptr, as create() makes it; it
    // cannot work on one built on the stack or in a constructor.
    return factory(std::static_pointer_cast<HexDocument>(shared_from_this()));
}

void HexDocument::makeWindowControllers()
{
    assertMainThread();
    if (auto controller = makeDetachedWindowController())
        addWindowController(std::move(controller));
    // Runs also when no factory is registered and no controller was made, so the reservations are
    // not kept waiting for a window that will not come.
    openingReadReservationHolder_.releaseAll();
}

void HexDocument::activateOpenWindows()
{
    assertMainThread();
    for (const auto& controller : windowControllers())
        if (controller->hasWindow())
            controller->showWindow();
}

void HexDocument::replaceContentsForSingleWindowOpen(std::shared_ptr<HexStorage> storage, fs::path path,
                                                     std::optional<double> modificationDate,
                                                     std::optional<FileVersion> status)
{
    assertMainThread();
    // A null argument becomes an empty storage object, which keeps storage_ non-null; data(),
    // write() and canAsynchronouslyWrite dereference it unchecked.
    storage_ = storage ? std::move(storage) : std::make_shared<HexStorage>();
    setFilePath(std::move(path));
    setFileModificationDate(modificationDate);
    setRecordedFileStatus(status);
    markUnchanged();
    // Read only after the path is set and the document marked unchanged, so the title is built
    // from the new state.
    const QString title = windowTitle();
    const QString filePath = QFile::decodeName(QByteArray::fromStdString(this->filePath().native()));
    for (const auto& controller : windowControllers())
        if (controller->hasWindow())
            controller->setWindowTitleAndFilePath(title, filePath);
}

std::vector<fs::path> HexDocument::openDocumentURLs(const HexDocument* excluding)
{
    assertMainThread();
    std::vector<fs::path> paths;
    for (const auto& document : DocumentController::shared().documents()) {
        const auto* hex = dynamic_cast<const HexDocument*>(document.get());
        // The null test comes first, so passing nullptr as the excluded document leaves out no
        // HexDocument.
        if (!hex || hex == excluding || hex->filePath().empty())
            continue;
        paths.push_back(hex->filePath());
    }
    return paths;
}

std::shared_ptr<HexDocument> HexDocument::documentShowingFile(const fs::path& path, const HexDocument* excluding)
{
    assertMainThread();
    auto found = DocumentController::shared().documentForPath(
        path, [](const fs::path& a, const fs::path& b) { return urlsReferToSameFile(a, b); },
        [excluding](const Document& d) {
            const auto* hex = dynamic_cast<const HexDocument*>(&d);
            return hex && hex != excluding && !hex->isPendingInitialLoad();
        });
    // The filter has accepted only HexDocuments, so the static cast is valid; a null result stays
    // null.
    return std::static_pointer_cast<HexDocument>(found);
}

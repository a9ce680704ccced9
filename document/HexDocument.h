#pragma once

#include "base/QuorvaneError.h"
#include "core/ByteBuffer.h"
#include "core/ByteView.h"
#include "core/HexStorage.h"
#include "core/ReadReservationHolder.h"
#include "core/SecureFileAccess.h"
#include "document/Document.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// The byte document: one open file or untitled buffer held whole in memory.
// It reads a file under a read reservation with the changed-while-reading
// checks, keeps that reservation until its window exists, writes through the
// document write, and saves safely (a temporary file renamed over the user's
// file) with a copy-on-write snapshot taken on the main thread.
//
// It meets its window through two hooks: the window controller factory
// (makeWindowControllers) and DocumentWindowController::documentStorageDidReload.
//
// Create with HexDocument::create(); everything is main-thread only except
// read(), write() and saveToDestination().
class HexDocument final : public Document {
    Q_OBJECT
public:
    // The type used to save a document that has none of its own.
    static inline const QString fallbackFileType = QStringLiteral("com.brannoc.binary-data");

    // Builds the window controller of a document; registered by the window
    // layer at start-up (tests register fakes). The controller keeps the document.
    using WindowControllerFactory =
        std::function<std::unique_ptr<DocumentWindowController>(const std::shared_ptr<HexDocument>&)>;
    static void setWindowControllerFactory(WindowControllerFactory factory);
    // Makes untitled documents of the document controller HexDocuments.
    static void registerDocumentType();

    static std::shared_ptr<HexDocument> create();
    HexDocument();
    ~HexDocument() override;

    // The bytes; replaced as a whole by every read (views keep the old object
    // alive until they re-attach).
    const std::shared_ptr<HexStorage>& storage() const { return storage_; }
    // Set by the application shell while it reads the file of a document it
    // created for a new window; such a document does not yet show that file.
    bool isPendingInitialLoad() const { return isPendingInitialLoad_; }
    void setPendingInitialLoad(bool pending) { isPendingInitialLoad_ = pending; }
    // The read reservation of read(path), kept until the window exists.
    SecureFileAccess::ReadReservationHolder& openingReadReservationHolder() { return openingReadReservationHolder_; }

    // ---- Reading (any thread; the installation runs on the main thread) -----

    // Reserves the file for reading, validates it, reads it whole under the
    // document limit and installs it with its date and status. The reservation
    // stays in openingReadReservationHolder() while the document has no window
    // controller. Errors pass through unchanged (std::bad_alloc becomes the
    // out-of-memory error); after a failure nothing changed and nothing is held.
    void read(const std::filesystem::path& path, const QString& fileType = {});
    // Installs the bytes without date or status; 1205 above the document limit.
    void read(std::span<const uint8_t> data, const QString& fileType = {});
    void read(const QByteArray& data, const QString& fileType = {});

    // A copy of the bytes. Main thread.
    QByteArray data() const;

    // ---- Writing ------------------------------------------------------------

    // The document write of the bytes into the path (any thread). On the main
    // thread the live bytes are written and any stored snapshot is dropped; on
    // another thread the snapshot taken by canAsynchronouslyWrite is written
    // (1210 without one). Errors of the document write pass through unchanged.
    void write(const std::filesystem::path& path, const QString& fileType = {},
               SecureFileAccess::DocumentWriteTarget target = SecureFileAccess::DocumentWriteTarget::separateFile);
    // Document::save with QuorvaneError results: none on success; the
    // user-cancelled error when a changed file was not to be replaced; 1216
    // (SafeSave::needsConsentToRewriteInPlace) when only a rewrite in place is
    // left and inPlace is refused.
    void save(std::filesystem::path destination, QString fileType, SaveOperation operation,
              std::function<void(std::optional<QuorvaneError>)> completion,
              InPlaceRewrite inPlace = InPlaceRewrite::refused);
    using Document::save;

    // The error a save ends with when the user declined to replace a changed
    // file. Never shown.
    static QuorvaneError userCancelledError();
    static bool isUserCancelled(const QuorvaneError& error);
    // A save's exception as an error value (std::bad_alloc: out of memory).
    static QuorvaneError errorFromException(std::exception_ptr error);

    // ---- Windows ------------------------------------------------------------

    // Creates the window controller through the factory and adds it (without
    // showing it), then releases the opening read reservations.
    void makeWindowControllers() override;
    // A window controller for this document from the factory, not added to it
    // (nullptr without a factory): built ahead, added with addWindowController.
    std::unique_ptr<DocumentWindowController> makeDetachedWindowController();
    // Every window, in order, shown, raised and activated; the last ends up active.
    void activateOpenWindows();
    // Installs bytes a caller read itself: the storage object (not copied), the
    // path, the date and status (both cleared when absent); not edited; windows
    // retitled. Window controllers are not notified and the holder is untouched.
    void replaceContentsForSingleWindowOpen(std::shared_ptr<HexStorage> storage, std::filesystem::path path,
                                            std::optional<double> modificationDate,
                                            std::optional<FileVersion> status);

    // The file paths of every other open HexDocument, in the document
    // controller's order; untitled documents are skipped, pending ones are not.
    static std::vector<std::filesystem::path> openDocumentURLs(const HexDocument* excluding);
    // The open document showing this file (pending ones and the excluded one
    // skipped), or none.
    static std::shared_ptr<HexDocument> documentShowingFile(const std::filesystem::path& path,
                                                            const HexDocument* excluding = nullptr);

    // Main thread: stores an immutable view of the live bytes for the write that
    // follows (replacing any earlier one) and answers true.
    bool canAsynchronouslyWrite(const std::filesystem::path& destination, const QString& fileType,
                                SaveOperation operation) override;

protected:
    // The safe save: write() into a temporary file beside the destination, then
    // rename it over the destination, only while that is still the file last seen.
    FileVersion saveToDestination(const std::filesystem::path& destination, const QString& fileType,
                                  const std::optional<LastSeenDestination>& lastSeen,
                                  InPlaceRewrite inPlace) override;
    // Nothing to unblock here: the window's busy state covers the save.
    void unblockUserInteraction() {}

private:
    // Main thread: new storage from the bytes, the date and status when given,
    // documentStorageDidReload on each window controller. Answers whether there
    // are window controllers.
    bool installBytesAfterRead(ByteBuffer&& bytes, std::optional<double> modificationDate,
                               std::optional<FileVersion> status);
    void replaceStorageAfterRead(ByteBuffer&& bytes, std::optional<double> modificationDate,
                                 std::optional<FileVersion> status);
    void notifyWindowControllersOfStorageReplacement();
    bool installOnMainThread(ByteBuffer&& bytes, std::optional<double> modificationDate,
                             std::optional<FileVersion> status);

    std::shared_ptr<HexStorage> storage_;
    bool isPendingInitialLoad_ = false;
    SecureFileAccess::ReadReservationHolder openingReadReservationHolder_;
    struct AsyncWriteSnapshotHolder {
        std::mutex lock;
        std::optional<ByteView> snapshot;
    } asyncWriteSnapshotHolder_;
};

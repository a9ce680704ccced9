/*
 * Builds the errors that the file access code shares, so that one kind of failure carries the same
 * code and wording wherever it is raised. The functions only return the error; throwing it is left
 * to the caller.
 */
#include "core/FileAccessErrors.h"

#include "base/ErrorCodes.h"

namespace SecureFileAccess {

QuorvaneError notLocalSelectedItemError()
{
    return QuorvaneError::app(ErrorCode::notLocalFile, QStringLiteral("The selected item is not a local file URL."));
}

// Has the same code as the selected item's error, so only the message tells the two apart.
QuorvaneError notLocalOutputDestinationError()
{
    return QuorvaneError::app(ErrorCode::notLocalFile,
                              QStringLiteral("The output destination is not a local file URL."));
}

// writeDocumentBytes() throws this for an empty path, before it touches the file system.
QuorvaneError notLocalDocumentOutputError()
{
    return QuorvaneError::app(ErrorCode::documentOutputNotLocal,
                              QStringLiteral("Document output must be a local file URL."));
}

QuorvaneError changedWhileReadingError()
{
    return QuorvaneError::app(ErrorCode::changedWhileReading,
                              QStringLiteral("The file changed while it was being read. Try again."));
}

QuorvaneError outputAppearedDuringWriteError()
{
    return QuorvaneError::app(
        ErrorCode::outputAppeared,
        QStringLiteral("Another file appeared at the output destination while the export was being "
                       "prepared. Nothing was overwritten; choose the destination again."));
}

// FileAttributeCopy throws this when the original is gone, is not a regular file or has another
// device or inode than expected.
QuorvaneError outputChangedDuringWriteError()
{
    return QuorvaneError::app(
        ErrorCode::outputChanged,
        QStringLiteral("The output file changed or was replaced by another process while the export "
                       "was running. Nothing was overwritten; choose the destination again."));
}

QuorvaneError temporaryOutputReplacedError()
{
    return QuorvaneError::app(
        ErrorCode::temporaryOutputReplaced,
        QStringLiteral("The temporary output file was replaced or moved by another process before "
                       "the export completed. Nothing was installed."));
}

// Takes the error number as an argument instead of reading errno, which a call made since the
// failure may have changed.
QuorvaneError atomicInstallError(int errorNumber)
{
    return QuorvaneError::posix(errorNumber, QStringLiteral("Could not install the completed output file atomically "
                                                            "without overwriting an unexpected file."));
}

} // namespace SecureFileAccess

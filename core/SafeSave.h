#pragma once

#include "base/FileVersion.h"
#include "base/QuorvaneError.h"
#include "core/SecureFileAccess.h"

#include <filesystem>
#include <functional>
#include <optional>

// Saving a document without ever truncating the user's file: the bytes go into
// an exclusive temporary file of mode 0600 in the destination's folder
// (written by the document write routine), which is given the old file's
// owner, group, permission bits, extended attributes and access control list
// (a new file: 0666 less the umask), flushed, checked, and renamed over the
// destination only while that is still the file seen at the start. Only when
// the folder refuses a new name, and the user agreed, is the destination
// rewritten in place. Runs on the calling thread.
namespace SafeSave {

using WriteDocument = std::function<void(const std::filesystem::path&, SecureFileAccess::DocumentWriteTarget)>;

// Writes with writeDocument(path, target) and answers the status of the saved file.
// Errors (each withSystemReason()): ELOOP / other lstat or access failures
// "Could not open the document output file.", 1210 for a destination that is
// not a regular file, the temporary file's creation and validation errors, the
// write's own errors, the attribute copy's errors, 1213, 1214, 1215, the
// install error and the folder flush error. On any failure before the install
// the destination is untouched and the temporary file is gone.
// With lastSeen, the destination found at the start must already be that file
// (1214) or still be absent (1213): the caller looked at it earlier, and a
// change since then is not overwritten.
// When the folder refuses new names and a file is there, the save raises 1216
// (needsConsentToRewriteInPlace) unless inPlace is allowed; then it writes the
// file itself (DocumentWriteTarget::fileInPlace) while it is still the file seen.
FileVersion saveDocument(const std::filesystem::path& destination, const WriteDocument& writeDocument,
                         const std::optional<LastSeenDestination>& lastSeen = std::nullopt,
                         InPlaceRewrite inPlace = InPlaceRewrite::refused);

// Whether the temporary file's creation failed because the folder refuses new
// names (EACCES, EPERM, ENAMETOOLONG), the one case that writes in place.
bool folderRefusesNewNames(const QuorvaneError& creationError) noexcept;

// Whether the save stopped before anything was written because only a rewrite
// in place is left and the user has not agreed to it (1216).
bool needsConsentToRewriteInPlace(const QuorvaneError& error) noexcept;

} // namespace SafeSave

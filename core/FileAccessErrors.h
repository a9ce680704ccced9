#pragma once

#include "base/QuorvaneError.h"

// The errors that several parts of the file access raise alike.
namespace SecureFileAccess {

// 1200 "The selected item is not a local file URL." (read side)
QuorvaneError notLocalSelectedItemError();
// 1200 "The output destination is not a local file URL." (output side)
QuorvaneError notLocalOutputDestinationError();
// 1205 "Document output must be a local file URL."
QuorvaneError notLocalDocumentOutputError();
// 1204 "The file changed while it was being read. Try again."
QuorvaneError changedWhileReadingError();
// 1213: a file appeared at an output destination that was absent.
QuorvaneError outputAppearedDuringWriteError();
// 1214: the output destination changed, vanished or is no longer a regular file.
QuorvaneError outputChangedDuringWriteError();
// 1215: the temporary output no longer is the file created.
QuorvaneError temporaryOutputReplacedError();
// POSIX errno, "Could not install the completed output file atomically without overwriting an unexpected file."
QuorvaneError atomicInstallError(int errorNumber);

} // namespace SecureFileAccess

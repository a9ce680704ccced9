#pragma once

#include "base/FileVersion.h"

#include <sys/types.h>

#include <filesystem>

// What a file written beside another and renamed over it must take from the
// file it replaces, so that the replacement grants no one more and no one
// less than before: owner and group, permission bits, extended attributes and
// the access control list. A temporary file is created with mode 0600 and only
// gets these at the end, just before its rename; until then no other user can
// open it.
namespace FileAttributeCopy {

// The mode a newly created file gets: 0666 less the process's file-creation
// mask (0600 when the mask cannot be read).
mode_t newFileMode();

// Gives the temporary file the original's owner and group where the system
// allows it, its permission bits, then every extended attribute that can be
// read, the access control list last. The original is the regular file at
// originalPath with this identity (1214 when another file is there now).
// A refused owner or group, and an attribute other than the access control
// list that cannot be copied, are passed over. Errors: "Could not preserve
// the existing output file permissions." (fchmod), "Could not preserve the
// existing output file owner." (a failure other than a refusal), "Could not
// preserve the existing output file access control list." (an ACL that cannot
// be read or set: the copy would grant more than the original).
void copyFromOriginal(const std::filesystem::path& originalPath, const FileIdentity& original,
                      int temporaryDescriptor);

// Gives a temporary file that creates a new file its final mode, newFileMode().
void applyNewFileMode(int temporaryDescriptor);

} // namespace FileAttributeCopy

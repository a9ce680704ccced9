#pragma once

// Everything that reads a whole file or writes one goes through this service:
// the process-wide read and output reservations, same-file identity, stable
// reads that refuse a file changing underneath them, the direct document write,
// and the destination checks and install steps shared by the atomic output
// writer and the document's safe save. Each part has its own header; this one
// brings them together.
//
// Paths are absolute std::filesystem::path values whose bytes are used as they
// are (Linux names are bytes). Callers holding a URL convert it first; an empty
// path stands for a URL that is not a local file, and each operation answers it
// with its own "not a local file" error (1200, or 1205 for the document write),
// while protected lists and same-file tests simply skip it. A path containing a
// NUL byte fails as EINVAL.

#include "base/FileVersion.h"
#include "base/QuorvaneError.h"
#include "core/DocumentWrite.h"
#include "core/ByteBuffer.h"
#include "core/FileAccessErrors.h"
#include "core/FileDescriptor.h"
#include "core/FileReservation.h"
#include "core/FileReservationRegistry.h"
#include "core/FileStatus.h"
#include "core/OutputDestination.h"
#include "core/ReadReservationHolder.h"
#include "core/StableFileRead.h"

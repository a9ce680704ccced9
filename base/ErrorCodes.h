#pragma once

#include <cstdint>

// Every code of the application's error domain (QuorvaneError::appDomain), each
// named once here. The numbers are shown to users and compared by callers, so
// they never change; where two meanings share one number, each meaning has its
// own name. A new code takes a free number in its group.
namespace ErrorCode {

// ---- The window: busy state, closing, selection, paste (4xx) ----
inline constexpr int64_t operationRunning = 409;     // "Another operation is already running."
inline constexpr int64_t windowClosed = 410;         // the window closed before the work finished
inline constexpr int64_t selectionChanged = 411;     // the selection moved while a task ran
inline constexpr int64_t pasteTooLarge = 412;        // clipboard text expands past the paste limit

// ---- Writers (10xx) ----
inline constexpr int64_t writerClosed = 1001;        // the output writer is already closed

// ---- File access: reads, reservations, outputs (12xx) ----
inline constexpr int64_t notLocalFile = 1200;        // the item or destination is not a local file
inline constexpr int64_t isDirectory = 1201;         // directories cannot be opened as binary files
inline constexpr int64_t notReadable = 1202;         // the selected file is not readable
inline constexpr int64_t notRegularFile = 1203;      // only regular files of a supported size open
inline constexpr int64_t changedWhileReading = 1204; // the file changed while it was being read
inline constexpr int64_t fileTooLarge = 1205;        // past the safe in-memory limit (or an invalid limit)
inline constexpr int64_t documentOutputNotLocal = 1205; // the document write was given no local file
inline constexpr int64_t outputIsProtected = 1206;   // the destination is an open document or an input
inline constexpr int64_t outputBusy = 1207;          // another operation reads or writes the destination
inline constexpr int64_t beingWritten = 1208;        // the file is being written by a save or export
inline constexpr int64_t tooManyReads = 1209;        // a read count is exhausted
inline constexpr int64_t outputNotRegularFile = 1210; // the destination exists and is not a regular file
inline constexpr int64_t saveWithoutSnapshot = 1210; // a background save found no content snapshot
inline constexpr int64_t outputFolderMissing = 1211; // the destination's folder is not available
inline constexpr int64_t outputIsSymbolicLink = 1212; // the destination is a symbolic link
inline constexpr int64_t outputAppeared = 1213;      // a file appeared at an absent destination
inline constexpr int64_t outputChanged = 1214;       // the destination changed during the write
inline constexpr int64_t temporaryOutputReplaced = 1215; // the temporary output is not the file created
inline constexpr int64_t documentNotCreated = 1215;  // no document could be made for the opened file
inline constexpr int64_t inPlaceRewriteNeedsConsent = 1216; // only a rewrite in place is left; the user is asked

// ---- Sizes of exports and edits (13xx) ----
inline constexpr int64_t intelHexTooLarge = 1300;    // Intel HEX addresses at most 4 GiB
inline constexpr int64_t insertTooLarge = 1300;      // an inserted file would pass the document limit
inline constexpr int64_t appendTooLarge = 1301;      // an appended file would pass the document limit

// ---- Checksums (14xx) ----
inline constexpr int64_t digestFailed = 1400;        // the digest library failed

// ---- Hex patch files (20xx) ----
inline constexpr int64_t patchNotUTF8 = 2000;        // the patch file is not valid UTF-8 text
inline constexpr int64_t patchInvalid = 2001;        // the header, a field or the line count is wrong
inline constexpr int64_t patchFileTooLarge = 2002;   // the patch file is too large to import

// ---- JSON patch presets (21xx) ----
inline constexpr int64_t presetNotObject = 2100;     // the top level is not an object
inline constexpr int64_t presetMissingRules = 2101;  // no rules array, or an element that is not an object
inline constexpr int64_t presetRuleInvalid = 2102;   // a rule's find or replace is missing or not hex
inline constexpr int64_t presetOutputTooLarge = 2103; // the output or an offset passes its limit
inline constexpr int64_t presetFileTooLarge = 2104;  // the preset file is too large to import
inline constexpr int64_t presetTooManyRules = 2105;  // more rules than a preset may hold
inline constexpr int64_t presetNameTooLong = 2106;   // the preset's name is too long
inline constexpr int64_t presetRuleNameTooLong = 2107; // a rule's name is too long
inline constexpr int64_t presetInvalidJSON = 2108;   // the file is not valid JSON

// ---- ACPI tables and replace all (22xx) ----
inline constexpr int64_t acpiFixNoHeader = 2200;     // Fix: no system description table header
inline constexpr int64_t replaceAllTooLarge = 2201;  // the new document would grow past the allowed growth
inline constexpr int64_t replaceAllOffsetOutOfRange = 2201; // an offset in the new document would overflow
inline constexpr int64_t acpiValidateNoHeader = 2202; // Validate: no system description table header
inline constexpr int64_t acpiFACSHasNoChecksum = 2203; // a FACS has no table checksum byte

// ---- Bookmark files (23xx) ----
inline constexpr int64_t bookmarkFileFormat = 2300;  // unknown format, version or no bookmarks array
inline constexpr int64_t bookmarkEntryInvalid = 2301; // an entry's offset or length is out of range
inline constexpr int64_t bookmarkFileTooLarge = 2302; // the file is too large to import
inline constexpr int64_t bookmarkEntriesTooMany = 2303; // more entries than an import takes
inline constexpr int64_t bookmarkExportTooLarge = 2303; // an export too large to import again
inline constexpr int64_t bookmarkFileInvalidJSON = 2304; // the file is not valid JSON

} // namespace ErrorCode

#pragma once

#include "core/HexSelection.h"

#include <QString>

#include <cstdint>
#include <span>

// File Information: the document's name, path, size and the editor's state. Pure; any thread.
namespace FileInformation {

// What the window shows when the command starts.
struct Input {
    QString name;
    // Empty for a document without a file.
    QString path;
    int64_t caret = 0;
    int bytesPerRow = 16;
    bool insertMode = false;
    // Normalized to `count`.
    HexSelection selection;
    int64_t count = 0;
};

// The lines, no final line feed. The selection's entropy is shown only while the
// bytes still have the count read with the selection, so it describes that range.
QString fileInformationReport(const Input& input, std::span<const uint8_t> bytes);

} // namespace FileInformation

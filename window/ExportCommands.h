#pragma once

#include "core/HexSelection.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

class WindowContext;

// The exports of a window's bytes: the selection as raw bytes or a hex dump, the
// document as Intel HEX or a hex dump, and a difference report against another
// file. Each asks for the destination, protects every open document's file and
// streams the output through an atomic writer in the background, so nothing but
// a complete file ever replaces the destination. Main thread only.
class ExportCommands {
public:
    explicit ExportCommands(WindowContext& context);
    ExportCommands(const ExportCommands&) = delete;
    ExportCommands& operator=(const ExportCommands&) = delete;

    void exportSelection();
    void exportSelectionHexDump();
    void exportIntelHex();
    void exportHexDump();
    void exportDifferenceReport();

private:
    // The selection, else the byte at the caret; none after the refusal alert.
    std::optional<HexSelection> exportRange(const QString& title);
    // Runs write(bytes, destination, protectedPaths) and shows "Saved: " + path or the error.
    template <typename Write>
    void runExport(const QString& title, const QString& failureTitle, const QString& statusText,
                   std::optional<HexSelection> range, const std::filesystem::path& destination,
                   std::vector<std::filesystem::path> protectedPaths, Write write);

    WindowContext& context_;
};

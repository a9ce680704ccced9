/*
 * Holds the menu structure as constant tables and answers questions about it. Each menu is an
 * array of entries, and allMenus puts the arrays in order. actionNames and entryForAction walk
 * them in that same order, so the first entry with a given name decides both the action's place in
 * the list and the entry that describes it. The tables live as long as the program, so the spans,
 * views and pointers handed out stay valid.
 */
#include "app/MainMenuModel.h"

#include <algorithm>

namespace {

// An entry with every field left at its default; the lookups below skip it through isSeparator(),
// so it never yields an action name.
constexpr MenuEntry separator{};

// The tables give only the key and whether Shift is held, because MainMenu adds Control itself:
// Qt::Key_S with true becomes Ctrl+Shift+S. Leave out the key for an entry without a shortcut.
constexpr MenuEntry item(const char* title, const char* action, int key = 0, bool shift = false)
{
    return MenuEntry{title, action, key, shift};
}

constexpr MenuEntry applicationMenu[] = {
    item("About Quorvane Pro", "showAbout"),
    separator,
    item("Preferences\u2026", "showPreferences", Qt::Key_Comma),
    separator,
    item("Quit Quorvane Pro", "requestQuit", Qt::Key_Q),
};

// Shortcuts are application-wide, so a key and Shift pair may belong to one action only across all
// the tables; Qt treats a shared one as ambiguous and triggers neither action. Save and Save As
// differ just by the Shift flag.
constexpr MenuEntry fileMenu[] = {
    item("New", "newDocument", Qt::Key_N),
    item("Open\u2026", "forwardOpenDocument", Qt::Key_O),
    separator,
    item("Save", "forwardSaveDocument", Qt::Key_S),
    item("Save As\u2026", "forwardSaveDocumentAs", Qt::Key_S, true),
    item("Revert", "forwardRevertDocument"),
    item("Reload from Disk", "forwardReloadFromDisk"),
    item("Show in File Manager", "forwardRevealInFinder"),
    item("Copy File Path", "forwardCopyFilePath"),
    item("Create Backup Copy\u2026", "forwardCreateBackupCopy"),
    item("Save Atomic Backup\u2026", "forwardSaveAtomicBackup"),
    separator,
    item("Export Selection\u2026", "forwardExportSelection", Qt::Key_E),
    item("Export Selection Hex Dump\u2026", "forwardExportSelectionHexDump"),
    item("Export Intel HEX\u2026", "forwardExportIntelHex"),
    item("Export Hex Dump\u2026", "forwardExportHexDump"),
    item("Export Difference Report\u2026", "forwardExportDifferenceReport"),
    item("Export Hex Patch\u2026", "forwardExportHexPatch"),
    item("Apply Hex Patch\u2026", "forwardApplyHexPatch"),
    separator,
    item("Close", "performClose", Qt::Key_W),
};

// Delete is bound to Ctrl+Backspace, which leaves the plain Backspace key to whatever widget has
// the focus.
constexpr MenuEntry editMenu[] = {
    item("Undo", "forwardUndo", Qt::Key_Z),
    item("Redo", "forwardRedo", Qt::Key_Z, true),
    separator,
    item("Cut", "forwardCut", Qt::Key_X),
    item("Copy", "forwardCopy", Qt::Key_C),
    item("Paste", "forwardPaste", Qt::Key_V),
    item("Delete", "forwardDeleteSelection", Qt::Key_Backspace),
    separator,
    item("Copy as Hex", "forwardCopyAsHex"),
    item("Copy as C Array", "forwardCopyAsCArray"),
    item("Copy as Swift Array", "forwardCopyAsSwiftArray"),
    item("Copy as Base64", "forwardCopyAsBase64"),
    item("Copy as Python Bytes", "forwardCopyAsPythonBytes"),
    item("Copy as JSON Byte Array", "forwardCopyAsJSONByteArray"),
    item("Copy Current Offset", "forwardCopyCurrentOffset"),
    item("Copy Selection Range", "forwardCopySelectionRange"),
    separator,
    item("Select All", "forwardSelectAll", Qt::Key_A),
    item("Select Range\u2026", "forwardSelectRange"),
};

// Select Range also stands in the Edit menu under the same action name. The Edit entry comes first
// and supplies the title, so a title changed only here would not show.
constexpr MenuEntry searchMenu[] = {
    item("Find\u2026", "forwardFind", Qt::Key_F),
    item("Replace\u2026", "forwardReplace", Qt::Key_R),
    item("Find Next", "forwardFindNext", Qt::Key_G),
    item("Find Previous", "forwardFindPrevious", Qt::Key_G, true),
    item("Find Wildcard/Mask\u2026", "forwardFindWildcardMask"),
    separator,
    item("Go to Offset\u2026", "forwardGoToOffset", Qt::Key_L),
    item("Go to Start", "forwardGoToStart"),
    item("Go to End", "forwardGoToEnd"),
    item("Select Range\u2026", "forwardSelectRange"),
};

// Each row width is an action of its own, so another width needs a new action name as well as a
// title.
constexpr MenuEntry viewMenu[] = {
    item("Bytes per Row: 8", "forwardBytesPerRow8"),
    item("Bytes per Row: 16", "forwardBytesPerRow16"),
    item("Bytes per Row: 32", "forwardBytesPerRow32"),
    separator,
    item("Toggle Insert Mode", "forwardToggleInsertMode", Qt::Key_I),
    item("Byte Frequency", "forwardShowByteFrequency"),
    item("Checksums", "forwardShowChecksums"),
};

// Export Difference Report repeats the File menu's action. Both places show one shared QAction, so
// its enabled state cannot differ between them, and a shortcut added only here would have no
// effect.
constexpr MenuEntry toolsMenu[] = {
    item("Insert Bytes\u2026", "forwardInsertBytes"),
    item("Insert File at Offset\u2026", "forwardInsertFileAtOffset"),
    item("Append File to End\u2026", "forwardAppendFileToEnd"),
    item("Crop to Selection", "forwardCropToSelection"),
    separator,
    item("Fill Selection\u2026", "forwardFillSelection"),
    item("Fill Selection with 00", "forwardFillSelectionWithZero"),
    item("Fill Selection with FF", "forwardFillSelectionWithFF"),
    separator,
    item("Invert Selection", "forwardInvertSelection"),
    item("Reverse Selection", "forwardReverseSelection"),
    item("Swap Selection 16-bit Endian", "forwardSwapSelection16"),
    item("Swap Selection 32-bit Endian", "forwardSwapSelection32"),
    item("XOR Selection\u2026", "forwardXorSelection"),
    item("AND Selection\u2026", "forwardAndSelection"),
    item("OR Selection\u2026", "forwardOrSelection"),
    separator,
    item("Compare With File\u2026", "forwardCompareWithFile"),
    item("Export Difference Report\u2026", "forwardExportDifferenceReport"),
    item("Export ASCII Strings\u2026", "forwardExportASCIIStrings"),
    item("Selection Statistics", "forwardShowSelectionStatistics"),
    item("File Information", "forwardShowFileInformation"),
    item("Data Inspector Detail", "forwardShowDataInspectorDetail"),
    item("Edit Current Value\u2026", "forwardEditCurrentValue"),
    item("Bit Editor\u2026", "forwardBitEditor"),
    item("Open Compare Window\u2026", "forwardOpenCompareWindow"),
    item("Entropy Map\u2026", "forwardEntropyMap"),
    item("File Structure Detector", "forwardDetectFileStructure"),
    item("Strings Viewer", "forwardStringsViewer"),
    item("Checksum Range\u2026", "forwardChecksumRange"),
    item("PCI ROM Info", "forwardPCIRomInfo"),
    item("Validate ACPI Checksum", "forwardValidateACPIChecksum"),
    item("Fix ACPI Checksum", "forwardFixACPIChecksum"),
};

// With Control added, the brackets step through bookmarks: Ctrl+] goes to the next and Ctrl+[ to
// the previous.
constexpr MenuEntry bookmarksMenu[] = {
    item("Add Bookmark", "forwardAddBookmark", Qt::Key_B),
    item("Next Bookmark", "forwardNextBookmark", Qt::Key_BracketRight),
    item("Previous Bookmark", "forwardPreviousBookmark", Qt::Key_BracketLeft),
    separator,
    item("Show Bookmarks", "forwardShowBookmarks"),
    item("Export Bookmarks\u2026", "forwardExportBookmarks"),
    item("Import Bookmarks\u2026", "forwardImportBookmarks"),
    item("Restore Last Session Offset", "forwardRestoreLastSessionOffset"),
    item("Clear Bookmarks", "forwardClearBookmarks"),
};

constexpr MenuEntry presetsMenu[] = {
    item("Rx580 macOS", "forwardApplyRx580MacOSPreset"),
    item("Rx580 macOS + Fix Checksum", "forwardApplyRx580MacOSPresetAndFixChecksum"),
    separator,
    item("Validate Polaris Checksum", "forwardValidatePolarisChecksum"),
    item("Fix Polaris Checksum", "forwardFixPolarisChecksum"),
    separator,
    item("Dry Run JSON Preset\u2026", "forwardDryRunJSONPreset"),
    item("Apply JSON Preset\u2026", "forwardApplyJSONPreset"),
};

// This order is the order on the menu bar and also the search order of the lookups. Moving Tools
// before File would make the Tools entry the one that describes Export Difference Report. The
// titles also form the menus' object names in MainMenu, so renaming a menu changes the name it can
// be found by.
constexpr MenuSpec allMenus[] = {
    {"Quorvane Pro", applicationMenu},
    {"File", fileMenu},
    {"Edit", editMenu},
    {"Search", searchMenu},
    {"View", viewMenu},
    {"Tools", toolsMenu},
    {"Bookmarks", bookmarksMenu},
    {"Presets", presetsMenu},
};

} // namespace

namespace MainMenuModel {

std::span<const MenuSpec> menus()
{
    return allMenus;
}

// Keeps the order of first appearance, which becomes the order of MainMenu's action list. A
// repeated name is dropped: forwardSelectRange is added while walking Edit and skipped when Search
// comes round.
std::vector<std::string_view> actionNames()
{
    std::vector<std::string_view> names;
    for (const MenuSpec& menu : allMenus) {
        for (const MenuEntry& entry : menu.entries) {
            if (entry.isSeparator())
                continue;
            // The string_view makes this a comparison of characters, not of pointers, so equal
            // names in different tables count as one. The linear search is cheap for a list this
            // small and keeps the order without a second container.
            if (std::find(names.begin(), names.end(), std::string_view(entry.action)) == names.end())
                names.emplace_back(entry.action);
        }
    }
    return names;
}

// Returns a pointer into the static tables, which the caller must not delete, or nullptr for an
// unknown name. MainMenu's constructor uses the result unchecked because it passes only names from
// actionNames.
const MenuEntry* entryForAction(std::string_view action)
{
    for (const MenuSpec& menu : allMenus) {
        for (const MenuEntry& entry : menu.entries) {
            // The separator test comes first, so names are compared only for real entries.
            if (!entry.isSeparator() && action == entry.action)
                return &entry;
        }
    }
    return nullptr;
}

} // namespace MainMenuModel

/*
 * Decides whether a menu item is enabled from its action name and a MenuState alone.
 * menuItemEnabled sorts the name into a group with menuGroup, which looks it up in fixed tables,
 * then applies that group's one requirement to the state. Open and Save are settled first, then a
 * focused text widget may take over the editing actions, and the remaining groups need a
 * controller that is not busy. Nothing is kept between calls.
 */
#include "app/MenuValidation.h"

#include <algorithm>
#include <array>

namespace {

using Names = std::initializer_list<std::string_view>;

// In these tables the array size must match the number of names: too many fail to compile, while
// too few leave empty views at the end that would match an empty action.
constexpr std::array<std::string_view, 4> fileGroup = {
    "forwardRevertDocument", "forwardReloadFromDisk", "forwardRevealInFinder", "forwardCopyFilePath"};

constexpr std::array<std::string_view, 2> undoGroup = {"forwardUndo", "forwardRedo"};

constexpr std::array<std::string_view, 5> bookmarksGroup = {"forwardNextBookmark", "forwardPreviousBookmark",
    "forwardShowBookmarks", "forwardClearBookmarks", "forwardExportBookmarks"};

// These need at least one selected byte. An action that needs only bytes in the document belongs
// in contentGroup, and one that also works on an empty document in otherGroup.
constexpr std::array<std::string_view, 11> selectionGroup = {"forwardFillSelectionWithZero",
    "forwardFillSelectionWithFF", "forwardInvertSelection", "forwardReverseSelection", "forwardSwapSelection16",
    "forwardSwapSelection32", "forwardXorSelection", "forwardAndSelection", "forwardOrSelection",
    "forwardCropToSelection", "forwardExportHexPatch"};

constexpr std::array<std::string_view, 32> contentGroup = {"forwardFind", "forwardReplace", "forwardFindNext",
    "forwardFindPrevious", "forwardGoToOffset", "forwardGoToStart", "forwardGoToEnd", "forwardCopy", "forwardCut",
    "forwardDeleteSelection", "forwardCopyAsHex", "forwardCopyAsCArray", "forwardCopyAsSwiftArray",
    "forwardCopyAsBase64", "forwardCopyAsPythonBytes", "forwardCopyAsJSONByteArray", "forwardCopyCurrentOffset",
    "forwardCopySelectionRange", "forwardSelectAll", "forwardSelectRange", "forwardExportSelection",
    "forwardExportSelectionHexDump", "forwardValidatePolarisChecksum", "forwardFixPolarisChecksum",
    "forwardApplyRx580MacOSPreset", "forwardApplyRx580MacOSPresetAndFixChecksum", "forwardFindWildcardMask",
    "forwardShowDataInspectorDetail", "forwardEditCurrentValue", "forwardBitEditor", "forwardValidateACPIChecksum",
    "forwardFixACPIChecksum"};

// Enabled even at zero bytes, which is why forwardPaste is here while forwardCopy and forwardCut
// are in contentGroup.
constexpr std::array<std::string_view, 32> otherGroup = {"forwardPaste", "forwardToggleInsertMode",
    "forwardBytesPerRow8", "forwardBytesPerRow16", "forwardBytesPerRow32", "forwardShowChecksums",
    "forwardShowByteFrequency", "forwardExportIntelHex", "forwardInsertBytes", "forwardFillSelection",
    "forwardCompareWithFile", "forwardShowFileInformation", "forwardShowSelectionStatistics",
    "forwardInsertFileAtOffset", "forwardAppendFileToEnd", "forwardCreateBackupCopy",
    "forwardExportDifferenceReport", "forwardExportHexDump", "forwardExportASCIIStrings", "forwardAddBookmark",
    "forwardOpenCompareWindow", "forwardApplyHexPatch", "forwardImportBookmarks", "forwardEntropyMap",
    "forwardDetectFileStructure", "forwardStringsViewer", "forwardChecksumRange", "forwardPCIRomInfo",
    "forwardApplyJSONPreset", "forwardDryRunJSONPreset", "forwardRestoreLastSessionOffset",
    "forwardSaveAtomicBackup"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view action)
{
    return std::find(names.begin(), names.end(), action) != names.end();
}

// Expects one of the names isTextWidgetAction accepts; whatever is not tested by name falls
// through to the forwardSelectAll rule.
bool textWidgetEnabled(std::string_view action, const TextWidgetState& text)
{
    if (action == "forwardUndo")
        return text.canUndo;
    if (action == "forwardRedo")
        return text.canRedo;
    if (action == "forwardCut")
        return text.editable && text.hasSelection;
    if (action == "forwardCopy")
        return text.hasSelection;
    if (action == "forwardPaste")
        return text.editable;
    // Delete asks for less than Cut: in an editable field holding "abc" with nothing selected,
    // Delete is enabled and Cut is not.
    if (action == "forwardDeleteSelection")
        return text.editable && (!text.textEmpty || text.hasSelection);
    return !text.textEmpty; // forwardSelectAll
}

} // namespace

// No name stands in two tables, so the order of the lookups does not affect the result. A new
// forward action must be entered in one of them, or it ends as Unknown and stays disabled.
MenuGroup menuGroup(std::string_view action)
{
    if (action == "forwardOpenDocument")
        return MenuGroup::Open;
    if (action == "forwardSaveDocument" || action == "forwardSaveDocumentAs")
        return MenuGroup::Save;
    if (contains(fileGroup, action))
        return MenuGroup::File;
    if (contains(undoGroup, action))
        return MenuGroup::Undo;
    if (contains(bookmarksGroup, action))
        return MenuGroup::Bookmarks;
    if (contains(selectionGroup, action))
        return MenuGroup::Selection;
    if (contains(contentGroup, action))
        return MenuGroup::Content;
    if (contains(otherGroup, action))
        return MenuGroup::Other;
    return MenuGroup::Unknown;
}

// Must stay in step with textWidgetEnabled: a name added only here would get the Select All rule.
bool isTextWidgetAction(std::string_view action)
{
    for (std::string_view name : Names{"forwardUndo", "forwardRedo", "forwardCut", "forwardCopy", "forwardPaste",
             "forwardDeleteSelection", "forwardSelectAll"}) {
        if (action == name)
            return true;
    }
    return false;
}

bool menuItemEnabled(std::string_view action, const MenuState& state)
{
    if (action.empty())
        return true;
    // Names without the prefix are not governed by these rules and stay enabled in every state.
    if (!action.starts_with("forward"))
        return true;

    const MenuGroup group = menuGroup(action);
    // Open is the one forward action that works without a controller; with one, it waits until
    // that controller is idle.
    if (group == MenuGroup::Open)
        return !state.hasController || !state.busy;
    if (group == MenuGroup::Save)
        return state.hasController && !state.busy;

    // Comes before the controller test, so typing in a text field keeps Copy or Undo usable while
    // the document is busy or absent. Save and Open were decided above and never depend on the
    // focus.
    if (state.textWidget && isTextWidgetAction(action))
        return textWidgetEnabled(action, *state.textWidget);

    if (!state.hasController || state.busy)
        return false;
    switch (group) {
    case MenuGroup::File:
        return state.hasFileURL;
    case MenuGroup::Undo:
        // The group holds just two names, so anything other than forwardUndo is forwardRedo.
        return action == "forwardUndo" ? state.canUndo : state.canRedo;
    case MenuGroup::Bookmarks:
        return state.bookmarkCount > 0;
    case MenuGroup::Selection:
        // Measured against the current byte count, because the editor's selection is stored as it
        // holds it.
        return state.selection.normalized(state.byteCount).length > 0;
    case MenuGroup::Content:
        return state.byteCount >= 1;
    case MenuGroup::Other:
        return true;
    default:
        // A forward name outside every group has no rule that could enable it.
        return false;
    }
}

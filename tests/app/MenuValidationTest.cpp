#include "app/MainMenuModel.h"
#include "app/MenuValidation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

MenuState noWindow()
{
    return MenuState{};
}

MenuState untitledEmpty()
{
    MenuState s;
    s.hasController = true;
    return s;
}

MenuState fileWithBytes()
{
    MenuState s = untitledEmpty();
    s.hasFileURL = true;
    s.byteCount = 100;
    return s;
}

MenuState withSelection()
{
    MenuState s = fileWithBytes();
    s.selection = {10, 5};
    return s;
}

MenuState editedWithBookmark()
{
    MenuState s = fileWithBytes();
    s.canUndo = true;
    s.bookmarkCount = 1;
    return s;
}

MenuState busy()
{
    MenuState s = withSelection();
    s.canUndo = s.canRedo = true;
    s.bookmarkCount = 3;
    s.busy = true;
    return s;
}

MenuState staleSelection()
{
    MenuState s = fileWithBytes();
    s.selection = {200, 10}; // lies past the end of a document that became shorter
    return s;
}

MenuState busyWithEditableField()
{
    MenuState s = busy();
    s.textWidget = TextWidgetState{true, true, false, true, false};
    return s;
}

MenuState readOnlyReportText()
{
    MenuState s = withSelection();
    s.canUndo = true;
    s.textWidget = TextWidgetState{false, false, false, false, false};
    return s;
}

MenuState emptyEditableField()
{
    MenuState s = withSelection();
    s.canUndo = true;
    s.textWidget = TextWidgetState{true, false, true, false, false};
    return s;
}

struct Case {
    const char* state;
    MenuState (*make)();
    const char* action;
    bool enabled;
};

// The edge cases of menu validation, one row per claim.
const Case cases[] = {
    // No document window: Open and the shell's items only.
    {"noWindow", noWindow, "forwardOpenDocument", true},
    {"noWindow", noWindow, "showAbout", true},
    {"noWindow", noWindow, "requestQuit", true},
    {"noWindow", noWindow, "forwardSaveDocument", false},
    {"noWindow", noWindow, "forwardSaveDocumentAs", false},
    {"noWindow", noWindow, "forwardPaste", false},
    {"noWindow", noWindow, "forwardAddBookmark", false},
    // Untitled and empty: no file group, no content group; the "any other" group stays.
    {"untitledEmpty", untitledEmpty, "forwardSaveDocument", true},
    {"untitledEmpty", untitledEmpty, "forwardSaveDocumentAs", true},
    {"untitledEmpty", untitledEmpty, "forwardRevertDocument", false},
    {"untitledEmpty", untitledEmpty, "forwardReloadFromDisk", false},
    {"untitledEmpty", untitledEmpty, "forwardRevealInFinder", false},
    {"untitledEmpty", untitledEmpty, "forwardCopyFilePath", false},
    {"untitledEmpty", untitledEmpty, "forwardFind", false},
    {"untitledEmpty", untitledEmpty, "forwardGoToOffset", false},
    {"untitledEmpty", untitledEmpty, "forwardCopy", false},
    {"untitledEmpty", untitledEmpty, "forwardCopyAsHex", false},
    {"untitledEmpty", untitledEmpty, "forwardDeleteSelection", false},
    {"untitledEmpty", untitledEmpty, "forwardSelectAll", false},
    {"untitledEmpty", untitledEmpty, "forwardSelectRange", false},
    {"untitledEmpty", untitledEmpty, "forwardExportSelection", false},
    {"untitledEmpty", untitledEmpty, "forwardExportSelectionHexDump", false},
    {"untitledEmpty", untitledEmpty, "forwardFixPolarisChecksum", false},
    {"untitledEmpty", untitledEmpty, "forwardEditCurrentValue", false},
    {"untitledEmpty", untitledEmpty, "forwardPaste", true},
    {"untitledEmpty", untitledEmpty, "forwardInsertBytes", true},
    {"untitledEmpty", untitledEmpty, "forwardInsertFileAtOffset", true},
    {"untitledEmpty", untitledEmpty, "forwardAppendFileToEnd", true},
    {"untitledEmpty", untitledEmpty, "forwardFillSelection", true},
    {"untitledEmpty", untitledEmpty, "forwardShowChecksums", true},
    {"untitledEmpty", untitledEmpty, "forwardAddBookmark", true},
    {"untitledEmpty", untitledEmpty, "forwardImportBookmarks", true},
    {"untitledEmpty", untitledEmpty, "forwardRestoreLastSessionOffset", true},
    {"untitledEmpty", untitledEmpty, "forwardCreateBackupCopy", true},
    {"untitledEmpty", untitledEmpty, "forwardSaveAtomicBackup", true},
    {"untitledEmpty", untitledEmpty, "forwardUndo", false},
    // A file with bytes and no selection: Revert needs only the file.
    {"fileWithBytes", fileWithBytes, "forwardRevertDocument", true},
    {"fileWithBytes", fileWithBytes, "forwardCopyFilePath", true},
    {"fileWithBytes", fileWithBytes, "forwardFind", true},
    {"fileWithBytes", fileWithBytes, "forwardCopy", true},
    {"fileWithBytes", fileWithBytes, "forwardExportSelection", true},
    {"fileWithBytes", fileWithBytes, "forwardCopyCurrentOffset", true},
    {"fileWithBytes", fileWithBytes, "forwardExportHexPatch", false},
    {"fileWithBytes", fileWithBytes, "forwardFillSelectionWithZero", false},
    {"fileWithBytes", fileWithBytes, "forwardCropToSelection", false},
    {"fileWithBytes", fileWithBytes, "forwardNextBookmark", false},
    {"fileWithBytes", fileWithBytes, "forwardUndo", false},
    {"fileWithBytes", fileWithBytes, "forwardRedo", false},
    // A selection enables the selection group.
    {"withSelection", withSelection, "forwardExportHexPatch", true},
    {"withSelection", withSelection, "forwardFillSelectionWithFF", true},
    {"withSelection", withSelection, "forwardXorSelection", true},
    {"withSelection", withSelection, "forwardCropToSelection", true},
    // Edited with a bookmark: undo and the bookmark group; redo follows its own history.
    {"editedWithBookmark", editedWithBookmark, "forwardUndo", true},
    {"editedWithBookmark", editedWithBookmark, "forwardRedo", false},
    {"editedWithBookmark", editedWithBookmark, "forwardNextBookmark", true},
    {"editedWithBookmark", editedWithBookmark, "forwardPreviousBookmark", true},
    {"editedWithBookmark", editedWithBookmark, "forwardShowBookmarks", true},
    {"editedWithBookmark", editedWithBookmark, "forwardExportBookmarks", true},
    {"editedWithBookmark", editedWithBookmark, "forwardClearBookmarks", true},
    // A stale selection counts by its normalized length.
    {"staleSelection", staleSelection, "forwardInvertSelection", false},
    {"staleSelection", staleSelection, "forwardExportHexPatch", false},
    {"staleSelection", staleSelection, "forwardCopy", true},
    // Busy: the shell's items only; a focused field decides the seven editing items.
    {"busy", busy, "showAbout", true},
    {"busy", busy, "showPreferences", true},
    {"busyWithEditableField", busyWithEditableField, "forwardCut", true},
    {"busyWithEditableField", busyWithEditableField, "forwardCopy", true},
    {"busyWithEditableField", busyWithEditableField, "forwardPaste", true},
    {"busyWithEditableField", busyWithEditableField, "forwardDeleteSelection", true},
    {"busyWithEditableField", busyWithEditableField, "forwardSelectAll", true},
    {"busyWithEditableField", busyWithEditableField, "forwardUndo", true},
    {"busyWithEditableField", busyWithEditableField, "forwardRedo", false},
    {"busyWithEditableField", busyWithEditableField, "forwardOpenDocument", false},
    {"busyWithEditableField", busyWithEditableField, "forwardSaveDocument", false},
    {"busyWithEditableField", busyWithEditableField, "forwardFind", false},
    // A read-only report text keeps copy and select-all to itself, even with a document selection.
    {"readOnlyReportText", readOnlyReportText, "forwardCopy", false},
    {"readOnlyReportText", readOnlyReportText, "forwardSelectAll", true},
    {"readOnlyReportText", readOnlyReportText, "forwardCut", false},
    {"readOnlyReportText", readOnlyReportText, "forwardPaste", false},
    {"readOnlyReportText", readOnlyReportText, "forwardDeleteSelection", false},
    {"readOnlyReportText", readOnlyReportText, "forwardUndo", false},
    {"readOnlyReportText", readOnlyReportText, "forwardFind", true},
    // An empty editable field: nothing to delete or select, but Paste works.
    {"emptyEditableField", emptyEditableField, "forwardDeleteSelection", false},
    {"emptyEditableField", emptyEditableField, "forwardSelectAll", false},
    {"emptyEditableField", emptyEditableField, "forwardPaste", true},
    {"emptyEditableField", emptyEditableField, "forwardCopy", false},
    {"emptyEditableField", emptyEditableField, "forwardUndo", false},
};

TEST(MenuValidation, EachStateEnablesItsItems)
{
    for (const Case& c : cases)
        EXPECT_EQ(menuItemEnabled(c.action, c.make()), c.enabled) << c.state << " " << c.action;
}

std::set<std::string> enabledForwardActions(const MenuState& state)
{
    std::set<std::string> enabled;
    for (std::string_view name : MainMenuModel::actionNames()) {
        if (MainMenuModel::isForwardAction(name) && menuItemEnabled(name, state))
            enabled.emplace(name);
    }
    return enabled;
}

TEST(MenuValidation, WholeMenuInTheExtremeStates)
{
    EXPECT_EQ(enabledForwardActions(noWindow()), std::set<std::string>{"forwardOpenDocument"});
    EXPECT_TRUE(enabledForwardActions(busy()).empty());
    EXPECT_EQ(enabledForwardActions(busyWithEditableField()),
        (std::set<std::string>{"forwardUndo", "forwardCut", "forwardCopy", "forwardPaste", "forwardDeleteSelection",
            "forwardSelectAll"}));

    // Everything at once: all 89 forward items.
    MenuState full = editedWithBookmark();
    full.canRedo = true;
    full.selection = {0, 1};
    EXPECT_EQ(enabledForwardActions(full).size(), 89u);
    // The untitled empty document keeps 32 "any other" items plus Open, Save and Save As.
    EXPECT_EQ(enabledForwardActions(untitledEmpty()).size(), 35u);
}

TEST(MenuValidation, ItemsWithoutForwardRuleAndUnknownNames)
{
    EXPECT_TRUE(menuItemEnabled("", busy()));
    EXPECT_TRUE(menuItemEnabled("newDocument", noWindow()));
    EXPECT_TRUE(menuItemEnabled("performClose", busy()));
    EXPECT_FALSE(menuItemEnabled("forwardNoSuchThing", withSelection()));
}

} // namespace

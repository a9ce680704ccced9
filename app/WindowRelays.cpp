#include "app/WindowRelays.h"

#include "app/ActionRelay.h"
#include "app/AppDelegate.h"
#include "app/TextWidgetActions.h"
#include "window/HexWindowController.h"

#include <utility>

namespace {

using Operation = void (HexWindowController::*)();

// The relays that run one controller operation and add nothing. A command's
// line goes here once its operation exists; until then its item stays disabled.
const std::pair<const char*, Operation> operationRelays[] = {
    {"forwardCopyAsHex", &HexWindowController::copyAsHex},
    {"forwardCopyAsCArray", &HexWindowController::copyAsCArray},
    {"forwardCopyAsSwiftArray", &HexWindowController::copyAsSwiftArray},
    {"forwardCopyAsBase64", &HexWindowController::copyAsBase64},
    {"forwardCopyAsPythonBytes", &HexWindowController::copyAsPythonBytes},
    {"forwardCopyAsJSONByteArray", &HexWindowController::copyAsJSONByteArray},
    // Copy Current Offset and the bytes-per-row items have no busy test.
    {"forwardCopyCurrentOffset", &HexWindowController::copyCurrentOffset},
    {"forwardCopySelectionRange", &HexWindowController::copySelectionRange},
    {"forwardSelectRange", &HexWindowController::selectRange},
    {"forwardGoToOffset", &HexWindowController::goToOffset},
    {"forwardGoToStart", &HexWindowController::goToStart},
    {"forwardGoToEnd", &HexWindowController::goToEnd},
    {"forwardBytesPerRow8", &HexWindowController::bytesPerRow8},
    {"forwardBytesPerRow16", &HexWindowController::bytesPerRow16},
    {"forwardBytesPerRow32", &HexWindowController::bytesPerRow32},
    {"forwardToggleInsertMode", &HexWindowController::toggleInsertMode},
    {"forwardInsertBytes", &HexWindowController::insertBytes},
    {"forwardInsertFileAtOffset", &HexWindowController::insertFileAtOffset},
    {"forwardAppendFileToEnd", &HexWindowController::appendFileToEnd},
    {"forwardCropToSelection", &HexWindowController::cropToSelection},
    {"forwardFillSelection", &HexWindowController::fillSelection},
    {"forwardFillSelectionWithZero", &HexWindowController::fillSelectionWithZero},
    {"forwardFillSelectionWithFF", &HexWindowController::fillSelectionWithFF},
    {"forwardInvertSelection", &HexWindowController::invertSelection},
    {"forwardReverseSelection", &HexWindowController::reverseSelection},
    {"forwardSwapSelection16", &HexWindowController::swapSelection16},
    {"forwardSwapSelection32", &HexWindowController::swapSelection32},
    {"forwardXorSelection", &HexWindowController::xorSelection},
    {"forwardAndSelection", &HexWindowController::andSelection},
    {"forwardOrSelection", &HexWindowController::orSelection},
    {"forwardEditCurrentValue", &HexWindowController::editCurrentValue},
    {"forwardBitEditor", &HexWindowController::bitEditor},
    // Reports leave the busy refusal to their runner.
    {"forwardShowChecksums", &HexWindowController::showChecksums},
    {"forwardShowByteFrequency", &HexWindowController::showByteFrequency},
    {"forwardCompareWithFile", &HexWindowController::compareWithFile},
    {"forwardExportASCIIStrings", &HexWindowController::exportASCIIStrings},
    {"forwardChecksumRange", &HexWindowController::checksumRange},
    {"forwardEntropyMap", &HexWindowController::showEntropyMap},
    {"forwardShowSelectionStatistics", &HexWindowController::showSelectionStatistics},
    {"forwardShowFileInformation", &HexWindowController::showFileInformation},
    {"forwardStringsViewer", &HexWindowController::stringsViewer},
    {"forwardDetectFileStructure", &HexWindowController::detectFileStructure},
    {"forwardOpenCompareWindow", &HexWindowController::openCompareWindow},
    // Data Inspector Detail runs at once, without a runner; its item is off while busy.
    {"forwardShowDataInspectorDetail", &HexWindowController::showDataInspectorDetail},
    // Exports: the busy refusal comes from the runner, after the dialogs.
    {"forwardExportSelection", &HexWindowController::exportSelection},
    {"forwardExportSelectionHexDump", &HexWindowController::exportSelectionHexDump},
    {"forwardExportIntelHex", &HexWindowController::exportIntelHex},
    {"forwardExportHexDump", &HexWindowController::exportHexDump},
    {"forwardExportDifferenceReport", &HexWindowController::exportDifferenceReport},
    {"forwardPCIRomInfo", &HexWindowController::showPCIRomInfo},
    {"forwardValidateACPIChecksum", &HexWindowController::validateACPIChecksum},
    {"forwardFixACPIChecksum", &HexWindowController::fixACPIChecksum},
    {"forwardApplyRx580MacOSPreset", &HexWindowController::applyRx580MacOSPreset},
    {"forwardApplyRx580MacOSPresetAndFixChecksum", &HexWindowController::applyRx580MacOSPresetAndFixChecksum},
    {"forwardValidatePolarisChecksum", &HexWindowController::validatePolarisChecksum},
    {"forwardFixPolarisChecksum", &HexWindowController::fixPolarisChecksum},
    {"forwardDryRunJSONPreset", &HexWindowController::dryRunJSONPreset},
    {"forwardApplyJSONPreset", &HexWindowController::applyJSONPreset},
    {"forwardExportHexPatch", &HexWindowController::exportHexPatch},
    {"forwardApplyHexPatch", &HexWindowController::applyHexPatch},
    // Bookmarks: Next, Previous and Restore have no busy test; the others refuse themselves.
    {"forwardAddBookmark", &HexWindowController::addBookmark},
    {"forwardNextBookmark", &HexWindowController::nextBookmark},
    {"forwardPreviousBookmark", &HexWindowController::previousBookmark},
    {"forwardShowBookmarks", &HexWindowController::showBookmarks},
    {"forwardClearBookmarks", &HexWindowController::clearBookmarks},
    {"forwardExportBookmarks", &HexWindowController::exportBookmarks},
    {"forwardImportBookmarks", &HexWindowController::importBookmarks},
    {"forwardRestoreLastSessionOffset", &HexWindowController::restoreLastSessionOffset},
    // Backups leave the busy refusal to their runner.
    {"forwardCreateBackupCopy", &HexWindowController::createBackupCopy},
    {"forwardSaveAtomicBackup", &HexWindowController::saveAtomicBackup},
    // Document: Save, Save As, Revert and Reload refuse themselves while busy;
    // Show in File Manager and Copy File Path have no busy test.
    {"forwardSaveDocument", &HexWindowController::saveDocument},
    {"forwardSaveDocumentAs", &HexWindowController::saveDocumentAs},
    {"forwardRevertDocument", &HexWindowController::revertDocument},
    {"forwardReloadFromDisk", &HexWindowController::reloadFromDisk},
    {"forwardRevealInFinder", &HexWindowController::revealInFinder},
    {"forwardCopyFilePath", &HexWindowController::copyFilePath},
};

// The editing commands that a focused text widget takes first; otherwise the
// controller's operation, which makes its own busy refusal (Cut, Copy, Paste,
// Delete) or has none (Select All).
const std::pair<const char*, Operation> textFirstRelays[] = {
    {"forwardCut", &HexWindowController::cut},
    {"forwardCopy", &HexWindowController::copy},
    {"forwardPaste", &HexWindowController::paste},
    {"forwardDeleteSelection", &HexWindowController::deleteSelection},
    {"forwardSelectAll", &HexWindowController::selectAll},
};

// Undo and Redo: a focused text widget first, and never the document after it.
void undoOrRedo(AppDelegate& shell, bool undo)
{
    const char* action = undo ? "forwardUndo" : "forwardRedo";
    if (QWidget* text = AppDelegate::focusedTextWidget()) {
        TextWidgetActions::perform(text, action);
        return;
    }
    HexWindowController* controller = shell.currentHexWindowController();
    if (!controller)
        return;
    // Beeps while busy; with nothing to undo the undo manager does nothing.
    if (undo)
        controller->performUndo();
    else
        controller->performRedo();
}

} // namespace

void registerWindowRelays(ActionRelay& relays, AppDelegate& shell)
{
    for (const auto& [name, operation] : operationRelays) {
        relays.add(name, [&shell, operation = operation] {
            if (HexWindowController* controller = shell.currentHexWindowController())
                (controller->*operation)();
        });
    }
    for (const auto& [name, operation] : textFirstRelays) {
        relays.add(name, [&shell, name = name, operation = operation] {
            if (shell.sendTextAction(name))
                return;
            if (HexWindowController* controller = shell.currentHexWindowController())
                (controller->*operation)();
        });
    }
    relays.add("forwardUndo", [&shell] { undoOrRedo(shell, true); });
    relays.add("forwardRedo", [&shell] { undoOrRedo(shell, false); });
}

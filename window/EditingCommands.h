#pragma once

#include "core/ByteBuffer.h"
#include "core/HexSelection.h"
#include "window/SelectionTransforms.h"

#include <QString>

#include <cstdint>
#include <functional>

class WindowContext;

// The commands of a document window that edit bytes: fills and transforms of
// the selection, inserts, delete and crop, and the value and bit editors at the
// caret, and undo and redo. Every change goes through the context's edit route.
// Main thread only.
class EditingCommands {
public:
    explicit EditingCommands(WindowContext& context);
    EditingCommands(const EditingCommands&) = delete;
    EditingCommands& operator=(const EditingCommands&) = delete;

    // Undo and Redo of the document's history; a beep while busy.
    void performUndo();
    void performRedo();
    void insertBytes();
    void fillSelection();
    void fillSelectionWithZero();
    void fillSelectionWithFF();
    void xorSelection();
    void andSelection();
    void orSelection();
    void invertSelection();
    void reverseSelection();
    void swapSelection16();
    void swapSelection32();
    void deleteSelection();
    void insertFileAtOffset();
    void appendFileToEnd();
    void cropToSelection();
    void editCurrentValue();
    void bitEditor();

private:
    void runUndoManagerStep(bool undo);
    void fillCurrentSelection(uint8_t pattern, const QString& title);
    void applyPatternOperationToSelection(const QString& title, const QString& message,
                                          SelectionTransforms::PatternOperation operation, const QString& statusText);
    void swapSelectionBytes(int64_t groupSize, const QString& title);
    void runSelectionTransform(const QString& title, const QString& statusText, HexSelection selection,
                               std::function<void(ByteBuffer&)> work, std::function<void(bool applied)> afterwards = {});
    void insertFileContents(bool append);
    void applyCropToSelection(ByteBuffer kept, HexSelection originalSelection);

    WindowContext& context_;
};

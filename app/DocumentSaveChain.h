#pragma once

#include <functional>

class HexWindowController;

// Saving a window's document before it is replaced or before quitting: the
// document's own file, or a destination chosen in the Save As dialog when it
// is untitled; the safe save, with the changed-on-disk question.
namespace DocumentSaveChain {

enum class Outcome {
    saved,
    cancelled, // the dialog or the changed-on-disk question was cancelled
    failed,    // the save failed ("Save Failed" shown) or the window was busy ("Operation Busy")
};

// The completion runs once, on the main thread, possibly before this returns.
void saveDocument(HexWindowController& controller, std::function<void(Outcome)> completion);

} // namespace DocumentSaveChain

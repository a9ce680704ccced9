#include "app/DocumentSaveChain.h"

#include "base/MainThread.h"
#include "window/HexWindowController.h"

namespace DocumentSaveChain {

void saveDocument(HexWindowController& controller, std::function<void(Outcome)> completion)
{
    assertMainThread();
    // The window's own chain: Save As for an untitled document, the output
    // reservation, the changed-on-disk question, "Save Failed".
    controller.saveCurrentDocumentBeforeReplacing([completion = std::move(completion)](
                                                      DocumentReplacementPreparation preparation) {
        switch (preparation) {
        case DocumentReplacementPreparation::proceed:
            completion(Outcome::saved);
            return;
        case DocumentReplacementPreparation::cancelled:
            completion(Outcome::cancelled);
            return;
        case DocumentReplacementPreparation::failed:
            completion(Outcome::failed);
            return;
        }
    });
}

} // namespace DocumentSaveChain

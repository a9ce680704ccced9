#pragma once

#include "base/QuorvaneError.h"
#include "window/DocumentFlowRules.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

class HexWindowController;

// Loading a file into a window that already shows a document, as the open
// routing uses it: first the check that no save or export writes the file and
// the question about unsaved changes, then the read and the installation.
// Each step is a replaceable function: the window's own flows, or a test's.
struct CurrentWindowFlows {
    using Preparation = DocumentReplacementPreparation;
    using PreparationCompletion = std::function<void(Preparation)>;
    using LoadCompletion = std::function<void(std::optional<QuorvaneError>)>;

    // Called with the window busy; ends the busy state before it asks anything.
    std::function<void(HexWindowController&, const std::filesystem::path&, const QString& validationErrorTitle,
                       PreparationCompletion)>
        prepareToReplaceCurrentDocument;
    // Reads the file and installs it in the window; shows no alert. 409 while
    // busy, 410 when the window closed during the read, the read's error
    // otherwise; success also when another document already shows the file
    // (that one comes forward).
    std::function<void(HexWindowController&, const std::filesystem::path&, bool preservingEditorState,
                       LoadCompletion)>
        beginLoadFileInCurrentWindow;

    // The window controller's own flows.
    static CurrentWindowFlows standard();
};

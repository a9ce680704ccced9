/*
 * Builds the set of flows that hands each step to the window controller given in the call. The
 * lambdas capture nothing, so one set serves several windows, and each completion is moved on to
 * the controller's own method.
 */
#include "app/CurrentWindowFlows.h"

#include "window/HexWindowController.h"

CurrentWindowFlows CurrentWindowFlows::standard()
{
    CurrentWindowFlows flows;
    flows.prepareToReplaceCurrentDocument = [](HexWindowController& controller, const std::filesystem::path& path,
                                               const QString& title, PreparationCompletion completion) {
        controller.prepareToReplaceCurrentDocument(path, title, std::move(completion));
    };
    flows.beginLoadFileInCurrentWindow = [](HexWindowController& controller, const std::filesystem::path& path,
                                            bool preservingEditorState, LoadCompletion completion) {
        controller.beginLoadFileInCurrentWindow(path, preservingEditorState, std::move(completion));
    };
    return flows;
}

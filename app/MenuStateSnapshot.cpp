/*
 * Gathers into one MenuState value what the menu rules read, so that the rules never touch a
 * window, document or widget themselves.
 */
#include "app/MenuStateSnapshot.h"

#include "app/TextWidgetActions.h"
#include "core/HexStorage.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "window/HexWindowController.h"

namespace MenuStateSnapshot {

MenuState take(const HexWindowController* controller, const QWidget* focusedTextWidget)
{
    MenuState state;
    // Filled before the controller test, so the editing items can still follow a focused text
    // widget when no controller exists; the other fields then keep their defaults.
    state.textWidget = TextWidgetActions::state(focusedTextWidget);
    if (!controller)
        return state;
    state.hasController = true;
    state.busy = controller->isBusy();
    state.hasFileURL = controller->hasFileURLForMenu();
    state.canUndo = controller->hexDocument()->undoManager().canUndo();
    state.canRedo = controller->hexDocument()->undoManager().canRedo();
    state.bookmarkCount = int64_t(controller->context().bookmarks().size());
    state.selection = controller->editor()->selection();
    // The document's own storage: the view may briefly hold the one a read replaced.
    state.byteCount = controller->hexDocument()->storage()->count();
    return state;
}

} // namespace MenuStateSnapshot

#include "app/WindowRelays.h"

#include "app/ActionRelay.h"
#include "app/AppDelegate.h"
#include "app/TextWidgetActions.h"
#include "core/HexStorage.h"
#include "core/HexText.h"
#include "editor_view/HexEditorView.h"
#include "window/HexWindowController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>

#include <utility>
#include <vector>

namespace {

using Operation = void (HexWindowController::*)();

// The relays that run one controller operation and add nothing. A command's
// line goes here once its operation exists; until then its item stays disabled.
std::vector<std::pair<const char*, Operation>> operationRelays()
{
    return {};
}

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

void deleteSelection(AppDelegate& shell)
{
    if (shell.sendTextAction("forwardDeleteSelection"))
        return;
    HexWindowController* controller = shell.currentHexWindowController();
    if (!controller)
        return;
    if (controller->isBusy) {
        controller->showMessage(QStringLiteral("Delete"), HexWindowController::busyEditingMessage);
        return;
    }
    controller->editor->deleteSelectionOrByte(false);
}

void selectAll(AppDelegate& shell)
{
    if (shell.sendTextAction("forwardSelectAll"))
        return;
    HexWindowController* controller = shell.currentHexWindowController();
    if (!controller)
        return;
    // The caret first: its assignment forgets the selection anchor.
    controller->editor->setCaretOffset(0);
    controller->editor->setSelection(HexSelection{0, controller->editor->storage()->count()});
}

// Applies at once, also while busy; later windows read the setting, open ones keep theirs.
void setBytesPerRow(AppDelegate& shell, int bytesPerRow)
{
    HexWindowController* controller = shell.currentHexWindowController();
    if (!controller)
        return;
    controller->editor->setBytesPerRow(bytesPerRow);
    QSettings(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro"))
        .setValue(HexWindowController::bytesPerRowDefaultsKey, bytesPerRow);
    controller->updateStatus();
}

void copyCurrentOffset(AppDelegate& shell)
{
    HexWindowController* controller = shell.currentHexWindowController();
    if (!controller)
        return;
    // Replaces every format on the clipboard with the plain text.
    QGuiApplication::clipboard()->setText(QStringLiteral("0x") + uppercaseHex(controller->editor->caretOffset(), 8));
}

} // namespace

void registerWindowRelays(ActionRelay& relays, AppDelegate& shell)
{
    for (const auto& [name, operation] : operationRelays()) {
        relays.add(name, [&shell, operation] {
            if (HexWindowController* controller = shell.currentHexWindowController())
                (controller->*operation)();
        });
    }
    relays.add("forwardUndo", [&shell] { undoOrRedo(shell, true); });
    relays.add("forwardRedo", [&shell] { undoOrRedo(shell, false); });
    relays.add("forwardDeleteSelection", [&shell] { deleteSelection(shell); });
    relays.add("forwardSelectAll", [&shell] { selectAll(shell); });
    relays.add("forwardBytesPerRow8", [&shell] { setBytesPerRow(shell, 8); });
    relays.add("forwardBytesPerRow16", [&shell] { setBytesPerRow(shell, 16); });
    relays.add("forwardBytesPerRow32", [&shell] { setBytesPerRow(shell, 32); });
    relays.add("forwardCopyCurrentOffset", [&shell] { copyCurrentOffset(shell); });
}

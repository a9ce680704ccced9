// Restore Last Session Offset: the caret the window left this file at. The
// offsets are stored by the closing and loading flows (SessionOffsets).
#include "window/HexWindowController.h"

#include "core/HexStorage.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "window/SessionOffsets.h"

std::optional<QString> HexWindowController::sessionOffsetKey() const
{
    return SessionOffsets::key(hexDocument->filePath());
}

void HexWindowController::restoreLastSessionOffset()
{
    assertMainThread();
    // Only the caret moves, so a busy window may do this too.
    const SessionOffsets::Lookup found = SessionOffsets::lookup(sessionOffsetKey(), storage().count());
    if (found.outcome != SessionOffsets::Lookup::Outcome::found) {
        showMessage(QStringLiteral("Session"), found.message);
        return;
    }
    editor->setCaretOffset(found.offset);
    editor->setSelection(HexSelection{0, 0});
    updateStatus();
}

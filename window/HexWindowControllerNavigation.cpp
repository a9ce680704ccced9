// Navigation and view commands: caret and selection moves, insert mode, bytes
// per row, and offsets copied as text. None of them changes a byte.
#include "window/HexWindowController.h"

#include "core/HexStorage.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "window/ClipboardAccess.h"
#include "window/ClipboardFormats.h"
#include "window/NavigationRules.h"
#include "window/WindowWidgets.h"

#include <QSettings>

namespace {

// Organisation and application are given explicitly, so the settings do not depend on names set on
// the application object. QSettings cannot be copied; returning it this way works because it is
// constructed directly in the caller.
QSettings userDefaults()
{
    return QSettings(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro"));
}

} // namespace

// True means the command was refused and the user has been told, so the caller only has to return.
bool HexWindowController::refuseWhileBusy(const QString& title)
{
    if (!isBusy)
        return false;
    showMessage(title, busyEditingMessage);
    return true;
}

void HexWindowController::goToOffset()
{
    assertMainThread();
    const QString title = QStringLiteral("Go to Offset");
    if (refuseWhileBusy(title))
        return;
    FormSpec form;
    form.messageText = title;
    form.informativeText = QStringLiteral("Enter decimal, 0xHEX, HEX, or HEXh offset.");
    form.fields = {FormField::textField(QStringLiteral("Offset:"), QString(), QStringLiteral("0x1000"))};
    form.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    form.width = 420;
    const FormAnswer answer = interaction().runForm(window(), form);
    // Every refusal here, Cancel included, is a beep.
    if (answer.button != 0) {
        interaction().beep();
        return;
    }
    // The byte count is read after the form has closed, so the offset is judged by the size the
    // document has then.
    const auto caret = NavigationRules::goToOffsetCaret(answer.text(0), storage().count());
    if (!caret) {
        interaction().beep();
        return;
    }
    editor->setCaretOffset(*caret);
    // A length of zero clears the selection, leaving only the caret.
    editor->setSelection({0, 0});
}

void HexWindowController::selectRange()
{
    assertMainThread();
    const QString title = QStringLiteral("Select Range");
    if (refuseWhileBusy(title))
        return;
    // The form opens with the caret and the current selection's length. The selection is
    // normalized first, so the length offered fits the document.
    const auto [startText, lengthText] = NavigationRules::selectRangeDefaults(
        editor->caretOffset(), editor->selection().normalized(storage().count()).length);
    FormSpec form;
    form.messageText = title;
    form.informativeText =
        QStringLiteral("Enter a start offset and length. Values may be decimal, 0xHEX, HEX, or HEXh.");
    form.fields = {FormField::textField(QStringLiteral("Start:"), startText, QStringLiteral("0x0")),
                   FormField::textField(QStringLiteral("Length:"), lengthText, QStringLiteral("0x100"))};
    form.buttons = {QStringLiteral("Select"), QStringLiteral("Cancel")};
    form.width = 420;
    const FormAnswer answer = interaction().runForm(window(), form);
    if (answer.button != 0) {
        interaction().beep();
        return;
    }
    // An answer that gives no selection is refused as a whole; caret and selection stay as they
    // were.
    const auto selection = NavigationRules::selectRangeSelection(answer.text(0), answer.text(1), storage().count());
    if (!selection) {
        interaction().beep();
        return;
    }
    editor->recalcMetrics();
    // The caret goes to the first byte of the range, not to its end.
    editor->setCaretOffset(selection->start);
    editor->setSelection(*selection);
    editor->redrawVisibleArea();
}

void HexWindowController::goToStart()
{
    assertMainThread();
    if (refuseWhileBusy(QStringLiteral("Go to Start")))
        return;
    editor->recalcMetrics();
    editor->setCaretOffset(0);
    editor->setSelection({0, 0});
    editor->redrawVisibleArea();
}

void HexWindowController::goToEnd()
{
    assertMainThread();
    if (refuseWhileBusy(QStringLiteral("Go to End")))
        return;
    editor->recalcMetrics();
    // The end is the position after the last byte: in a document of 16 bytes, at offsets 0 to 15,
    // the caret goes to 16. In an empty document it goes to 0.
    editor->setCaretOffset(storage().count());
    editor->setSelection({0, 0});
    editor->redrawVisibleArea();
}

// Does not refuse while the window is busy, as it moves only caret and selection. In an empty
// document the selection has length zero.
void HexWindowController::selectAll()
{
    assertMainThread();
    editor->setCaretOffset(0);
    editor->setSelection({0, storage().count()});
}

void HexWindowController::toggleInsertMode()
{
    assertMainThread();
    const bool insert = !editor->insertMode();
    editor->setInsertMode(insert);
    editor->redrawVisibleArea();
    // The new mode is stored at once as the user's default, not only for this window.
    userDefaults().setValue(insertModeDefaultsKey, insert);
    updateStatus();
    Q_EMIT stateChanged();
}

// The shared step behind the three width commands: it applies the width to this editor and stores
// it as the user's default.
void HexWindowController::applyBytesPerRow(int64_t width)
{
    assertMainThread();
    editor->setBytesPerRow(width);
    // QVariant has no constructor for every integer type behind int64_t, so the cast picks the
    // 64-bit one and avoids an ambiguous call.
    userDefaults().setValue(bytesPerRowDefaultsKey, qlonglong(width));
    updateStatus();
    Q_EMIT stateChanged();
}

void HexWindowController::bytesPerRow8()
{
    applyBytesPerRow(8);
}

void HexWindowController::bytesPerRow16()
{
    applyBytesPerRow(16);
}

void HexWindowController::bytesPerRow32()
{
    applyBytesPerRow(32);
}

void HexWindowController::copyCurrentOffset()
{
    assertMainThread();
    ClipboardAccess::writeText(ClipboardFormats::currentOffsetText(editor->caretOffset()));
}

void HexWindowController::copySelectionRange()
{
    assertMainThread();
    // Normalized to the current byte count, so the copied text does not describe bytes beyond the
    // end.
    const HexSelection selection = editor->selection().normalized(storage().count());
    ClipboardAccess::writeText(ClipboardFormats::selectionRangeText(selection, editor->caretOffset()));
}

/*
 * Moves the caret and selection of the window's editor, switches its view settings and copies
 * offsets as text. The prompting commands read a form, let NavigationRules turn the typed text
 * into a position, and beep when it yields none. The state lives in the editor and storage reached
 * through WindowContext; this class holds just the reference, so the context must outlive it.
 * Insert mode and row width are also written to QSettings and announced through the context.
 */
#include "window/NavigationCommands.h"

#include "core/HexStorage.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "window/ClipboardAccess.h"
#include "window/ClipboardFormats.h"
#include "window/NavigationRules.h"
#include "window/WindowContext.h"
#include "window/WindowDefaults.h"

#include <QSettings>

namespace {

// Returned as a temporary for one write: the QSettings destructor at the end of the caller's
// statement sends the change to storage.
QSettings userDefaults()
{
    return QSettings(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro"));
}

} // namespace

NavigationCommands::NavigationCommands(WindowContext& context) : context_(context) {}

void NavigationCommands::goToOffset()
{
    assertMainThread();
    const QString title = QStringLiteral("Go to Offset");
    if (context_.refuseWhileBusy(title))
        return;
    FormSpec form;
    form.messageText = title;
    form.informativeText = QStringLiteral("Enter decimal, 0xHEX, HEX, or HEXh offset.");
    form.fields = {FormField::textField(QStringLiteral("Offset:"), QString(), QStringLiteral("0x1000"))};
    form.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    form.width = 420;
    const FormAnswer answer = context_.interaction().runForm(context_.window(), form);
    // Every refusal here, Cancel included, is a beep.
    if (answer.button != 0) {
        context_.interaction().beep();
        return;
    }
    // An offset past the end lands on the end: 0x1000 in a 100-byte document puts the caret at
    // 100.
    const auto caret = NavigationRules::goToOffsetCaret(answer.text(0), context_.storage().count());
    if (!caret) {
        context_.interaction().beep();
        return;
    }
    context_.editor().setCaretOffset(*caret);
    context_.editor().setSelection({0, 0});
}

void NavigationCommands::selectRange()
{
    assertMainThread();
    const QString title = QStringLiteral("Select Range");
    if (context_.refuseWhileBusy(title))
        return;
    // The form opens with the caret as start and the current selection's length, or 1 when nothing
    // is selected. Caret 256 with 16 bytes selected shows 0x100 and 16.
    const auto [startText, lengthText] = NavigationRules::selectRangeDefaults(
        context_.editor().caretOffset(), context_.editor().selection().normalized(context_.storage().count()).length);
    FormSpec form;
    form.messageText = title;
    form.informativeText =
        QStringLiteral("Enter a start offset and length. Values may be decimal, 0xHEX, HEX, or HEXh.");
    form.fields = {FormField::textField(QStringLiteral("Start:"), startText, QStringLiteral("0x0")),
                   FormField::textField(QStringLiteral("Length:"), lengthText, QStringLiteral("0x100"))};
    form.buttons = {QStringLiteral("Select"), QStringLiteral("Cancel")};
    form.width = 420;
    const FormAnswer answer = context_.interaction().runForm(context_.window(), form);
    if (answer.button != 0) {
        context_.interaction().beep();
        return;
    }
    const auto selection = NavigationRules::selectRangeSelection(answer.text(0), answer.text(1), context_.storage().count());
    if (!selection) {
        context_.interaction().beep();
        return;
    }
    // The selection is already clipped to the document, so its start serves as a valid caret.
    placeCaret(selection->start, *selection);
}

void NavigationCommands::goToStart()
{
    assertMainThread();
    if (context_.refuseWhileBusy(QStringLiteral("Go to Start")))
        return;
    placeCaret(0, {0, 0});
}

void NavigationCommands::goToEnd()
{
    assertMainThread();
    if (context_.refuseWhileBusy(QStringLiteral("Go to End")))
        return;
    // The byte count is one past the last byte, so the caret stands behind the data.
    placeCaret(context_.storage().count(), {0, 0});
}

void NavigationCommands::placeCaret(int64_t caret, HexSelection selection)
{
    context_.editor().recalcMetrics();
    context_.editor().setCaretOffset(caret);
    context_.editor().setSelection(selection);
    context_.editor().redrawVisibleArea();
}

// The caret goes to the start of the selection; an empty document gets {0, 0}, an empty selection.
void NavigationCommands::selectAll()
{
    assertMainThread();
    context_.editor().setCaretOffset(0);
    context_.editor().setSelection({0, context_.storage().count()});
}

// The editor is changed first, so the status refresh and the notification come after the new mode
// is set.
void NavigationCommands::toggleInsertMode()
{
    assertMainThread();
    const bool insert = !context_.editor().insertMode();
    context_.editor().setInsertMode(insert);
    context_.editor().redrawVisibleArea();
    userDefaults().setValue(WindowDefaults::insertModeKey, insert);
    context_.refreshStatus();
    context_.notifyStateChanged();
}

void NavigationCommands::applyBytesPerRow(int64_t width)
{
    assertMainThread();
    context_.editor().setBytesPerRow(width);
    // The cast picks QVariant's qlonglong constructor; int64_t can be plain long, for which the
    // constructors are ambiguous.
    userDefaults().setValue(WindowDefaults::bytesPerRowKey, qlonglong(width));
    context_.refreshStatus();
    context_.notifyStateChanged();
}

void NavigationCommands::bytesPerRow8()
{
    applyBytesPerRow(8);
}

void NavigationCommands::bytesPerRow16()
{
    applyBytesPerRow(16);
}

void NavigationCommands::bytesPerRow32()
{
    applyBytesPerRow(32);
}

void NavigationCommands::copyCurrentOffset()
{
    assertMainThread();
    ClipboardAccess::writeText(ClipboardFormats::currentOffsetText(context_.editor().caretOffset()));
}

void NavigationCommands::copySelectionRange()
{
    assertMainThread();
    // Normalized against the current length before formatting; the caret is passed along for the
    // text as well.
    const HexSelection selection = context_.editor().selection().normalized(context_.storage().count());
    ClipboardAccess::writeText(ClipboardFormats::selectionRangeText(selection, context_.editor().caretOffset()));
}

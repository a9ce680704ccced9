/*
 * Builds the texts, questions and small decisions behind a window's save, load, revert and close
 * flows, working from the arguments alone. The question builders return alert specs, and the label
 * the user picks in the replace or close question goes to unsavedChangesChoice, which turns it
 * into a choice. When that choice leads to a save, preparationAfterSave maps its outcome to
 * whether the document may be replaced. After a reload, reloadedEditorState fits the old caret,
 * selection and bookmarks to the new length.
 */
#include "window/DocumentFlowRules.h"

#include "base/ErrorCodes.h"
#include "core/BookmarkAdjustment.h"
#include "core/SecureFileAccess.h"

#include <algorithm>

namespace DocumentFlowRules {

QString savingStatus(const std::filesystem::path& destination)
{
    return QStringLiteral("Saving ") + SecureFileAccess::displayName(destination) + QChar(0x2026);
}

QString openingStatus(const std::filesystem::path& file)
{
    return QStringLiteral("Opening ") + SecureFileAccess::displayName(file) + QChar(0x2026);
}

QString reloadedMessage(const std::filesystem::path& file)
{
    return QStringLiteral("Reloaded: ") + SecureFileAccess::displayName(file);
}

QuorvaneError loadWhileBusyError()
{
    // Shares the error that a refused background edit gets, so both refusals read the same.
    return BusyRunner::busyError();
}

QuorvaneError windowClosedBeforeOpeningError()
{
    return QuorvaneError::app(ErrorCode::windowClosed,
                              QStringLiteral("The editor window was closed before the file finished opening."));
}

AlertSpec replaceQuestion()
{
    AlertSpec question;
    question.messageText = QStringLiteral("Replace Current Document?");
    question.informativeText =
        QStringLiteral("The current document has unsaved changes. Save before opening another file in this window?");
    question.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
    question.style = AlertSpec::Style::Warning;
    return question;
}

AlertSpec revertQuestion(const QString& displayName)
{
    AlertSpec question;
    question.messageText = QStringLiteral("Revert Changes?");
    question.informativeText = QStringLiteral("Discard unsaved changes to ") + displayName
        + QStringLiteral(" and reload the version currently on disk?");
    question.buttons = {QStringLiteral("Revert"), QStringLiteral("Cancel")};
    question.style = AlertSpec::Style::Warning;
    return question;
}

AlertSpec saveInPlaceQuestion(const QString& displayName)
{
    AlertSpec question;
    question.messageText = QStringLiteral("Save ") + displayName + QStringLiteral(" in place?");
    question.informativeText = QStringLiteral(
        "Its folder does not allow a temporary file, so the file will be rewritten directly. If the disk fills up "
        "or the editor stops while it writes, the file on disk will be damaged. Save As can write a copy elsewhere.");
    // The label is the header's constant, so an answer can be compared with it instead of with a
    // second copy of the text.
    question.buttons = {saveInPlaceButton, QStringLiteral("Cancel")};
    // Counted from zero, so 1 is Cancel and the direct rewrite has to be chosen on purpose.
    question.defaultButton = 1;
    question.style = AlertSpec::Style::Warning;
    return question;
}

AlertSpec closeQuestion(const QString& displayName)
{
    AlertSpec question;
    question.messageText = QStringLiteral("Do you want to save the changes made to the document \u201C") + displayName
        + QStringLiteral("\u201D?");
    question.informativeText = QStringLiteral("Your changes will be lost if you don't save them.");
    question.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
    question.style = AlertSpec::Style::Warning;
    return question;
}

// Compares the answer with the exact label text, so these strings must stay identical to the
// buttons in replaceQuestion and closeQuestion. A label changed in one place only would end up as
// cancel.
UnsavedChangesChoice unsavedChangesChoice(const QString& answer)
{
    if (answer == QStringLiteral("Save"))
        return UnsavedChangesChoice::save;
    if (answer == QStringLiteral("Don't Save"))
        return UnsavedChangesChoice::discard;
    return UnsavedChangesChoice::cancel;
}

DocumentReplacementPreparation preparationAfterSave(DocumentSaveResult result)
{
    switch (result) {
    case DocumentSaveResult::success:
        return DocumentReplacementPreparation::proceed;
    case DocumentSaveResult::cancelled:
        return DocumentReplacementPreparation::cancelled;
    // Leaves the switch for the shared return below, so a value outside the listed cases also
    // counts as failed and does not let a replacement proceed.
    case DocumentSaveResult::failed:
        break;
    }
    return DocumentReplacementPreparation::failed;
}

ReloadedEditorState reloadedEditorState(int64_t caretOffset, HexSelection selection,
                                        const std::vector<int64_t>& bookmarks, int64_t byteCount)
{
    // A negative length counts as an empty document, because std::clamp needs an upper bound that
    // is not below the lower one.
    const int64_t count = std::max<int64_t>(byteCount, 0);
    ReloadedEditorState state;
    // The position after the last byte is allowed: a caret at 500 in a file that is now 300 bytes
    // long lands on 300.
    state.caretOffset = std::clamp<int64_t>(caretOffset, 0, count);
    state.selection = selection.normalized(count);
    state.bookmarks = BookmarkAdjustment::withinDocument(bookmarks, count);
    return state;
}

} // namespace DocumentFlowRules

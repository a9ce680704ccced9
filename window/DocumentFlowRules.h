#pragma once

#include "core/HexSelection.h"
#include "interaction/Interaction.h"
#include "window/BusyRunner.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <vector>

// The outcome of one save started from a window. On `failed` any alert was already shown.
enum class DocumentSaveResult { success, cancelled, failed };

// Whether the window's document may be replaced now: `proceed` loads,
// `cancelled` shows nothing more, `failed` was already reported.
enum class DocumentReplacementPreparation { proceed, cancelled, failed };

// The rules of the window's document flows (saving, loading, reverting,
// closing): texts, questions and the editor state a load leaves. Pure.
namespace DocumentFlowRules {

// ---- Texts --------------------------------------------------------------------

// "Saving NAME…", NAME the last path component.
QString savingStatus(const std::filesystem::path& destination);
// "Opening NAME…".
QString openingStatus(const std::filesystem::path& file);
// "Reloaded: NAME".
QString reloadedMessage(const std::filesystem::path& file);

inline const QString noFilePathMessage = QStringLiteral("Current document has no file path.");
inline const QString dropWhileBusyMessage =
    BusyRunner::busyText + QStringLiteral(" Wait for it to finish before opening a dropped file.");
inline const QString closeWhileBusyMessage =
    QStringLiteral("Wait for the current file operation to finish before closing this editor window.");

// 409 BusyRunner::busyText (a load asked for while busy).
QuorvaneError loadWhileBusyError();
// 410 "The editor window was closed before the file finished opening."
QuorvaneError windowClosedBeforeOpeningError();

// ---- Questions ------------------------------------------------------------------

// "Replace Current Document?" with "Save", "Don't Save", "Cancel".
AlertSpec replaceQuestion();
// "Revert Changes?" about the display name, with "Revert", "Cancel".
AlertSpec revertQuestion(const QString& displayName);
// The close question about the display name, with "Save", "Don't Save", "Cancel".
AlertSpec closeQuestion(const QString& displayName);
// "Save NAME in place?" when the file's folder takes no temporary file, with
// "Save in Place" and "Cancel" (the default, and what Escape chooses).
AlertSpec saveInPlaceQuestion(const QString& displayName);
inline const QString saveInPlaceButton = QStringLiteral("Save in Place");

// What the answer to the replace or close question asks for. Anything but
// "Save" and "Don't Save" (Escape, the dialog's close button) cancels.
enum class UnsavedChangesChoice { save, discard, cancel };
UnsavedChangesChoice unsavedChangesChoice(const QString& answer);

// A finished save as the answer of a replacement: success proceeds.
DocumentReplacementPreparation preparationAfterSave(DocumentSaveResult result);

// ---- Editor state after a revert --------------------------------------------------

struct ReloadedEditorState {
    int64_t caretOffset = 0;
    HexSelection selection;
    std::vector<int64_t> bookmarks;
};
// The caret clamped to 0...byteCount, the selection normalized to it, and the
// bookmarks in 0...byteCount (one at the end position stays), in order.
ReloadedEditorState reloadedEditorState(int64_t caretOffset, HexSelection selection,
                                        const std::vector<int64_t>& bookmarks, int64_t byteCount);

} // namespace DocumentFlowRules

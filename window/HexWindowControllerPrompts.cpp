// The guards and prompts shared by the byte-editing commands: the generation and
// document-size validators, the active selection, the byte pattern prompt, the
// repeated-bytes generator and the small generic prompts.
#include "window/HexWindowController.h"

#include "core/HexStorage.h"
#include "core/QuorvaneResourceLimits.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "window/EditRules.h"
#include "window/NavigationRules.h"
#include "window/WindowWidgets.h"

// The pure units carry the same limits as the window.
static_assert(EditRules::maxGeneratedInputBytes == HexWindowController::maxGeneratedInputBytes);
// If one side of these pairs is changed alone, the build stops here; otherwise the rules would
// accept sizes the window refuses, or the reverse.
static_assert(BytePatterns::maxGeneratedInputBytes == HexWindowController::maxGeneratedInputBytes);
static_assert(BytePatterns::maxTextInputCharacters == HexWindowController::maxTextInputCharacters);
static_assert(EditRules::backgroundThresholdBytes == HexWindowController::backgroundEditThresholdBytes);
static_assert(ClipboardFormats::maxClipboardTextSourceBytes == HexWindowController::maxClipboardTextSourceBytes);
// Pasted output has no limit of its own in the window: it is tied to the one for generated input,
// so changing that means changing both.
static_assert(ClipboardFormats::maxPastedOutputBytes == HexWindowController::maxGeneratedInputBytes);

// On false the refusal has already been shown under the given title, so the caller just stops.
// Nothing is allocated here, which lets a command test a count before building the bytes.
bool HexWindowController::validateGeneratedByteCount(int64_t count, const QString& title)
{
    assertMainThread();
    if (const auto refusal = EditRules::generatedByteCountRefusal(count)) {
        showMessage(title, *refusal);
        return false;
    }
    return true;
}

// Judges an edit before it is made, from the current byte count, the bytes it removes and the
// bytes it inserts. The document is not changed, and on false the user has been told why.
bool HexWindowController::validateResultingDocumentByteCount(int64_t removing, int64_t inserting,
                                                             const QString& title)
{
    assertMainThread();
    if (const auto refusal = EditRules::resultingDocumentByteCountRefusal(
            storage().count(), removing, inserting, QuorvaneResourceLimits::maximumDocumentByteCount())) {
        showMessage(title, *refusal);
        return false;
    }
    return true;
}

// Combines the busy test and the selection test, so a caller needs no busy check of its own. The
// result is normalized to the current byte count and holds only as long as that count stays the
// same; after an edit it must be fetched again.
std::optional<HexSelection> HexWindowController::activeSelectionOrAlert(const QString& title)
{
    assertMainThread();
    const HexSelection selection = editor->selection().normalized(storage().count());
    if (const auto refusal = EditRules::activeSelectionRefusal(isBusy, selection)) {
        showMessage(title, *refusal);
        return std::nullopt;
    }
    return selection;
}

// Asks for a byte pattern and how to read it, with at most one extra row. If both titles are
// given, the length row wins and the repeat row is left out. An empty result means cancelled,
// refused or out of memory; in the last two cases an alert has been shown.
std::optional<BytePatterns::BytePatternInput> HexWindowController::promptBytePattern(
    const QString& title, const QString& message, const std::optional<QString>& lengthTitle,
    const std::optional<QString>& repeatTitle)
{
    assertMainThread();
    FormSpec form;
    form.messageText = title;
    form.informativeText = message;
    // The order of the fields matters, because the answers are read back by position: data is 0,
    // input mode is 1, and the extra row, if present, is 2.
    form.fields = {FormField::textField(QStringLiteral("Data:"), QString(), BytePatterns::dataPlaceholder),
                   FormField::choice(QStringLiteral("Input:"), BytePatterns::inputModeTitles(), 0)};
    // Tells the evaluation which meaning the third field has, or that there is none, so it must be
    // set together with the row added below.
    BytePatterns::ExtraRow extraRow = BytePatterns::ExtraRow::none;
    if (lengthTitle) {
        extraRow = BytePatterns::ExtraRow::length;
        form.fields.append(
            FormField::textField(*lengthTitle + QLatin1Char(':'), QString(), BytePatterns::lengthPlaceholder));
    } else if (repeatTitle) {
        extraRow = BytePatterns::ExtraRow::repeatCount;
        // The repeat count starts at 1, so confirming it unchanged uses the pattern once. The
        // length row starts empty, with only a placeholder.
        form.fields.append(FormField::textField(*repeatTitle + QLatin1Char(':'), QStringLiteral("1")));
    }
    form.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    form.width = 440;
    const FormAnswer answer = interaction().runForm(window(), form);
    if (answer.button != 0)
        return std::nullopt;
    try {
        // Building the bytes may need much memory, so the evaluation sits inside the try block and
        // a failure becomes an alert.
        BytePatterns::BytePatternEvaluation evaluation =
            BytePatterns::evaluateBytePatternAnswer(answer.text(0), answer.choiceIndex(1), extraRow, answer.text(2));
        if (evaluation.refusal)
            showMessage(title, *evaluation.refusal);
        // A member of a local object is not moved on return by itself; without std::move the
        // pattern's bytes would be copied.
        return std::move(evaluation.input);
    } catch (const std::bad_alloc&) {
        showError(title + QStringLiteral(" Failed"), QuorvaneError::outOfMemory());
        return std::nullopt;
    }
}

// Builds the bytes at once or in the background, depending on the count, and hands the result or
// an error to the completion in the same form either way. Callers must not rely on code after this
// call running before the completion.
void HexWindowController::generateRepeatedBytes(std::vector<uint8_t> pattern, int64_t count,
                                                const QString& statusText, GeneratedBytesCompletion completion)
{
    assertMainThread();
    // The limit is read now, when the command starts.
    const int64_t limit = maxGeneratedInputBytes;
    // The work owns its pattern and uses no member of the window, so it can run on another thread
    // after this function has returned.
    auto work = [pattern = std::move(pattern), count, limit] {
        return BytePatterns::repeatedBytes(pattern, count, limit);
    };
    // A count equal to the threshold already goes to the background; only smaller ones are built
    // here.
    if (count < backgroundEditThresholdBytes) {
        // At once: the completion runs before this call returns.
        completion(BusyRunner::runCatching(work));
        return;
    }
    runBackgroundTask(statusText, std::move(work), std::move(completion));
}

// Cancel returns nothing without a message, while an unusable entry shows its refusal first. In
// both cases the caller only has to stop.
std::optional<int64_t> HexWindowController::promptPositiveInteger(const QString& title, const QString& message,
                                                                  int64_t defaultValue)
{
    assertMainThread();
    FormSpec form;
    form.messageText = title;
    form.informativeText = message;
    form.fields = {FormField::textField(QStringLiteral("Value:"), QString::number(defaultValue))};
    form.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    form.width = 420;
    const FormAnswer answer = interaction().runForm(window(), form);
    if (answer.button != 0)
        return std::nullopt;
    const NavigationRules::PositiveIntegerResult result = NavigationRules::parsePositiveInteger(answer.text(0));
    if (!result.value)
        showMessage(title, result.refusal);
    return result.value;
}

// The text is returned as typed, without trimming or checking. An empty string therefore means the
// user confirmed an empty field, and only a missing value means Cancel.
std::optional<QString> HexWindowController::promptSingleText(const QString& title, const QString& message,
                                                             const QString& placeholder)
{
    assertMainThread();
    FormSpec form;
    form.messageText = title;
    form.informativeText = message;
    form.fields = {FormField::textField(QStringLiteral("Value:"), QString(), placeholder)};
    form.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    form.width = 420;
    const FormAnswer answer = interaction().runForm(window(), form);
    if (answer.button != 0)
        return std::nullopt;
    return answer.text(0);
}

// Returns a start and a length, not a start and an end. The document's size is not given to the
// parser, so the caller has to check the range against it.
std::optional<std::pair<int64_t, int64_t>> HexWindowController::promptRange(const QString& title,
                                                                            int64_t defaultStart,
                                                                            int64_t defaultLength)
{
    assertMainThread();
    FormSpec form;
    form.messageText = title;
    form.informativeText = QStringLiteral("Enter start offset and length. Decimal, 0xHEX, HEX, or HEXh are accepted.");
    // The start is offered through hexOffsetDefault and the length in plain decimal; a default
    // length of 256 appears as 256.
    form.fields = {FormField::textField(QStringLiteral("Start:"), NavigationRules::hexOffsetDefault(defaultStart)),
                   FormField::textField(QStringLiteral("Length:"), QString::number(defaultLength))};
    form.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    form.width = 420;
    const FormAnswer answer = interaction().runForm(window(), form);
    if (answer.button != 0)
        return std::nullopt;
    const NavigationRules::RangeResult result = NavigationRules::parseRange(answer.text(0), answer.text(1));
    // A refusal without text is passed over in silence; the caller still gets no range.
    if (!result.range && !result.refusal.isEmpty())
        showMessage(title, result.refusal);
    return result.range;
}

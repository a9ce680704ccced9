/*
 * Checks and asks for the values that window commands need before they act. The validators and the
 * selection guard get a refusal text from the edit rules, show it under the command's title and
 * answer false or none. The prompts build a form, run it on the window and have the typed text
 * parsed elsewhere, giving none on cancel. Once a command has its pattern and count, the generator
 * makes the bytes either directly or through the context's background runner.
 */
#include "window/WindowPrompts.h"

#include "core/HexStorage.h"
#include "core/QuorvaneResourceLimits.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "window/EditRules.h"
#include "window/NavigationRules.h"
#include "window/WindowContext.h"

WindowPrompts::WindowPrompts(WindowContext& context) : context_(context) {}

bool WindowPrompts::validateGeneratedByteCount(int64_t count, const QString& title)
{
    assertMainThread();
    // The rule answers with the text of the refusal, or with nothing when the count is allowed.
    if (const auto refusal = EditRules::generatedByteCountRefusal(count)) {
        context_.showMessage(title, *refusal);
        return false;
    }
    return true;
}

bool WindowPrompts::validateResultingDocumentByteCount(int64_t removing, int64_t inserting,
                                                             const QString& title)
{
    assertMainThread();
    // The document's size is read at this moment and nothing is reserved, so the answer holds only
    // until the document next changes.
    if (const auto refusal = EditRules::resultingDocumentByteCountRefusal(
            context_.storage().count(), removing, inserting, QuorvaneResourceLimits::maximumDocumentByteCount())) {
        context_.showMessage(title, *refusal);
        return false;
    }
    return true;
}

std::optional<HexSelection> WindowPrompts::activeSelectionOrAlert(const QString& title)
{
    assertMainThread();
    // Normalized before the check, so the range that is tested is the very one the caller gets.
    const HexSelection selection = context_.editor().selection().normalized(context_.storage().count());
    if (const auto refusal = EditRules::activeSelectionRefusal(context_.isBusy(), selection)) {
        context_.showMessage(title, *refusal);
        return std::nullopt;
    }
    return selection;
}

std::optional<BytePatterns::BytePatternInput> WindowPrompts::promptBytePattern(
    const QString& title, const QString& message, const std::optional<QString>& lengthTitle,
    const std::optional<QString>& repeatTitle)
{
    assertMainThread();
    FormSpec form;
    form.messageText = title;
    form.informativeText = message;
    // Answers are read back by position: 0 is the data, 1 the input mode, 2 the extra row. A new
    // field placed before these would shift the indexes used below.
    form.fields = {FormField::textField(QStringLiteral("Data:"), QString(), BytePatterns::dataPlaceholder),
                   FormField::choice(QStringLiteral("Input:"), BytePatterns::inputModeTitles(), 0)};
    BytePatterns::ExtraRow extraRow = BytePatterns::ExtraRow::none;
    // The length row wins if both titles are given, since there is room for one extra field at
    // index 2. It starts empty, while the repeat count starts at 1.
    if (lengthTitle) {
        extraRow = BytePatterns::ExtraRow::length;
        form.fields.append(
            FormField::textField(*lengthTitle + QLatin1Char(':'), QString(), BytePatterns::lengthPlaceholder));
    } else if (repeatTitle) {
        extraRow = BytePatterns::ExtraRow::repeatCount;
        form.fields.append(FormField::textField(*repeatTitle + QLatin1Char(':'), QStringLiteral("1")));
    }
    form.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    form.width = 440;
    const FormAnswer answer = context_.interaction().runForm(context_.window(), form);
    // Button 0 is OK, the first in the list; any other answer ends the prompt without an alert.
    if (answer.button != 0)
        return std::nullopt;
    // Turning the typed text into bytes can need much memory, so a failed allocation here becomes
    // an alert instead of leaving the command as an exception.
    try {
        BytePatterns::BytePatternEvaluation evaluation =
            BytePatterns::evaluateBytePatternAnswer(answer.text(0), answer.choiceIndex(1), extraRow, answer.text(2));
        if (evaluation.refusal)
            context_.showMessage(title, *evaluation.refusal);
        // The explicit move matters: a member of a local object would otherwise be copied, pattern
        // bytes included. After a refusal the input is still returned as the evaluation left it.
        return std::move(evaluation.input);
    } catch (const std::bad_alloc&) {
        context_.showError(title + QStringLiteral(" Failed"), QuorvaneError::outOfMemory());
        return std::nullopt;
    }
}

void WindowPrompts::generateRepeatedBytes(std::vector<uint8_t> pattern, int64_t count,
                                                const QString& statusText, GeneratedBytesCompletion completion)
{
    assertMainThread();
    // The limit is read now, when the command starts.
    const int64_t limit = EditRules::maxGeneratedInputBytes;
    // The task owns the pattern and holds its own count and limit, so it can run on the pool after
    // this call has returned.
    auto work = [pattern = std::move(pattern), count, limit] {
        return BytePatterns::repeatedBytes(pattern, count, limit);
    };
    // The direct path does not touch the busy state. runCatching turns an exception into an error
    // result, so the completion sees the same form of answer on both paths. A count equal to the
    // threshold already goes to the background.
    if (count < EditRules::backgroundThresholdBytes) {
        // At once: the completion runs before this call returns.
        completion(BusyRunner::runCatching(work));
        return;
    }
    // If the window is busy, the runner calls the completion at once with an error, so callers
    // must be ready for an early completion on this path too.
    context_.runBackgroundTask(statusText, std::move(work), std::move(completion));
}

std::optional<int64_t> WindowPrompts::promptPositiveInteger(const QString& title, const QString& message,
                                                                  int64_t defaultValue)
{
    assertMainThread();
    FormSpec form;
    form.messageText = title;
    form.informativeText = message;
    form.fields = {FormField::textField(QStringLiteral("Value:"), QString::number(defaultValue))};
    form.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    form.width = 420;
    const FormAnswer answer = context_.interaction().runForm(context_.window(), form);
    if (answer.button != 0)
        return std::nullopt;
    const NavigationRules::PositiveIntegerResult result = NavigationRules::parsePositiveInteger(answer.text(0));
    // The reason is shown here, so a caller that gets none just stops. It can't tell a cancelled
    // form from a refused number.
    if (!result.value)
        context_.showMessage(title, result.refusal);
    return result.value;
}

std::optional<QString> WindowPrompts::promptSingleText(const QString& title, const QString& message,
                                                             const QString& placeholder)
{
    assertMainThread();
    FormSpec form;
    form.messageText = title;
    form.informativeText = message;
    form.fields = {FormField::textField(QStringLiteral("Value:"), QString(), placeholder)};
    form.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    form.width = 420;
    const FormAnswer answer = context_.interaction().runForm(context_.window(), form);
    if (answer.button != 0)
        return std::nullopt;
    // Nothing is checked here: OK on an empty field gives an empty string, cancel gives none.
    // Callers must test the optional itself, not just the text.
    return answer.text(0);
}

std::optional<std::pair<int64_t, int64_t>> WindowPrompts::promptRange(const QString& title,
                                                                            int64_t defaultStart,
                                                                            int64_t defaultLength)
{
    assertMainThread();
    FormSpec form;
    form.messageText = title;
    form.informativeText = QStringLiteral("Enter start offset and length. Decimal, 0xHEX, HEX, or HEXh are accepted.");
    // The start is offered as a hex offset and the length in decimal; the answers are again read
    // by position, start first.
    form.fields = {FormField::textField(QStringLiteral("Start:"), NavigationRules::hexOffsetDefault(defaultStart)),
                   FormField::textField(QStringLiteral("Length:"), QString::number(defaultLength))};
    form.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    form.width = 420;
    const FormAnswer answer = context_.interaction().runForm(context_.window(), form);
    if (answer.button != 0)
        return std::nullopt;
    const NavigationRules::RangeResult result = NavigationRules::parseRange(answer.text(0), answer.text(1));
    // A parse can fail with an empty refusal; then none is returned without showing a blank alert.
    if (!result.range && !result.refusal.isEmpty())
        context_.showMessage(title, result.refusal);
    return result.range;
}

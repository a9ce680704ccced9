#pragma once

#include "core/HexSelection.h"
#include "core/ByteBuffer.h"
#include "window/BusyRunner.h"
#include "window/BytePatterns.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class WindowContext;

// The guards and prompts the commands of a document window share: the
// generation and document-size validators, the active selection, the byte
// pattern prompt, the repeated-bytes generator and the small generic prompts.
// Every refusal is shown as an alert under the command's title. Main thread only.
class WindowPrompts {
public:
    explicit WindowPrompts(WindowContext& context);
    WindowPrompts(const WindowPrompts&) = delete;
    WindowPrompts& operator=(const WindowPrompts&) = delete;

    bool validateGeneratedByteCount(int64_t count, const QString& title);
    bool validateResultingDocumentByteCount(int64_t removing, int64_t inserting, const QString& title);
    // The selection normalized to the document, or none after a refusal (busy, empty, too large).
    std::optional<HexSelection> activeSelectionOrAlert(const QString& title);
    // At most one of the two extra rows is given.
    std::optional<BytePatterns::BytePatternInput> promptBytePattern(const QString& title, const QString& message,
                                                                    const std::optional<QString>& lengthTitle,
                                                                    const std::optional<QString>& repeatTitle);
    // count bytes of the pattern repeated; below EditRules::backgroundThresholdBytes
    // the completion runs before this returns, otherwise through the background runner.
    using GeneratedBytesCompletion = std::function<void(BackgroundResult<ByteBuffer>)>;
    void generateRepeatedBytes(std::vector<uint8_t> pattern, int64_t count, const QString& statusText,
                               GeneratedBytesCompletion completion);
    std::optional<int64_t> promptPositiveInteger(const QString& title, const QString& message, int64_t defaultValue);
    // The text exactly as typed, possibly empty.
    std::optional<QString> promptSingleText(const QString& title, const QString& message, const QString& placeholder);
    std::optional<std::pair<int64_t, int64_t>> promptRange(const QString& title, int64_t defaultStart,
                                                           int64_t defaultLength);

private:
    WindowContext& context_;
};

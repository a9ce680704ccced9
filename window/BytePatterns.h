#pragma once

#include "core/ByteBuffer.h"
#include "core/InputLimits.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Byte patterns typed by the user: the input modes of the pattern prompt, the
// Auto-mode rule, the repeat/length checks and the repeated-bytes generator.
// Pure; any thread.
namespace BytePatterns {

using InputLimits::maxGeneratedInputBytes;
using InputLimits::maxTextInputCharacters;

// The items of the pattern prompt's "Input:" pop-up, by mode index.
enum InputMode : int { autoMode = 0, hexValuesMode = 1, textUTF8Mode = 2 };
QStringList inputModeTitles();

inline const QString dataPlaceholder = QStringLiteral("AA BB CC, 0xDEADBEEF, or text");
inline const QString lengthPlaceholder = QStringLiteral("Length");

// Whether Auto mode reads the text as hex values: decided on the trimmed text
// (the bytes themselves come from the text as typed).
bool shouldTreatAutoInputAsHex(QStringView text);

// The pattern bytes for the text in the mode; absent when it cannot be read.
// An empty text in a text mode gives an empty array, which callers refuse.
std::optional<std::vector<uint8_t>> bytesFromInput(QStringView text, int modeIndex);

// a * b, or absent when either is negative (tested first) or the product overflows.
std::optional<int64_t> safeProduct(int64_t a, int64_t b) noexcept;

// count bytes of the pattern repeated from its first byte; empty when count < 1,
// count > maximumCount or the pattern is empty. A document-sized buffer (not
// zeroed first, filled in parallel when large). May throw std::bad_alloc.
ByteBuffer repeatedBytes(std::span<const uint8_t> pattern, int64_t count, int64_t maximumCount);

// The answer of the byte pattern prompt.
struct BytePatternInput {
    std::vector<uint8_t> pattern; // never empty
    std::optional<int64_t> length;
    std::optional<int64_t> repeatCount;
};

// Which extra row the prompt shows.
enum class ExtraRow { none, length, repeatCount };

// The checks made after "OK": either an input, or a refusal text for the alert,
// or neither (a product overflow ends the prompt without a message).
struct BytePatternEvaluation {
    std::optional<BytePatternInput> input;
    std::optional<QString> refusal;
};
BytePatternEvaluation evaluateBytePatternAnswer(QStringView dataText, int modeIndex, ExtraRow extraRow,
                                                QStringView extraText);

} // namespace BytePatterns

#pragma once

#include "core/HexSelection.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <utility>

// What the navigation prompts and the small generic prompts make of their
// answers. Every refusal of Go to Offset and Select Range is a beep, so those
// rules answer nothing; the generic prompts answer a message. Pure.
namespace NavigationRules {

// Go to Offset: the caret for the typed offset (past the end: the end), or
// nothing for an unparsable or negative offset.
std::optional<int64_t> goToOffsetCaret(QStringView offsetText, int64_t byteCount);

// Select Range: the pre-filled texts ("0x" + caret in hex; the selection
// length, or "1" without a selection).
std::pair<QString, QString> selectRangeDefaults(int64_t caret, int64_t normalizedSelectionLength);
// The selection for the typed start and length, clipped to the document, or
// nothing (unparsable, start < 0, length < 1, start at or past the end).
std::optional<HexSelection> selectRangeSelection(QStringView startText, QStringView lengthText, int64_t byteCount);

// promptPositiveInteger: the value, or the message to show.
struct PositiveIntegerResult {
    std::optional<int64_t> value;
    QString refusal;
};
PositiveIntegerResult parsePositiveInteger(QStringView text);

// promptRange: (start, length); nothing without a message when either does not
// parse; a message when either is negative.
struct RangeResult {
    std::optional<std::pair<int64_t, int64_t>> range;
    QString refusal; // empty: refused silently
};
RangeResult parseRange(QStringView startText, QStringView lengthText);
// The pre-filled start of promptRange and Select Range: "0x" + hex, no leading zeros.
QString hexOffsetDefault(int64_t offset);

} // namespace NavigationRules

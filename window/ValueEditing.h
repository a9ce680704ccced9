#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

// The typed values of Edit Current Value and the bit string of the Bit Editor.
// Pure; any thread.
namespace ValueEditing {

// The "Type:" pop-up of Edit Current Value, by type index.
QStringList inspectorEditTypeTitles();

// The bytes a value of the type writes, or absent: indexes 0-4 are UInt8,
// UInt16 LE/BE and UInt32 LE/BE read with the offset parser (negative and
// too large values refused); index 5 is one ASCII character, untrimmed.
std::optional<std::vector<uint8_t>> bytesForInspectorEdit(int typeIndex, QStringView text);

// The byte as eight binary digits, most significant first ("00000101").
QString bitString(uint8_t value);

// The Bit Editor's reading of the typed text: every whitespace character is
// removed, then exactly eight "0"/"1" digits must remain.
struct BitStringResult {
    std::optional<uint8_t> value;
    QString refusal; // set when value is absent
};
BitStringResult parseBitString(QStringView text);

} // namespace ValueEditing

#pragma once
// Turns fuzz input into text: in byte mode each byte becomes one character
// (mostly ASCII, where the grammars live; a few bytes map to U+00A0, U+3000 and
// a lone surrogate), in UTF-16 mode byte pairs are UTF-16 code units.

#include <QString>

#include <cstddef>
#include <cstdint>

inline QString fuzzText(const uint8_t* data, size_t size, bool utf16)
{
    QString text;
    if (utf16) {
        for (size_t i = 0; i + 1 < size; i += 2)
            text.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));
        return text;
    }
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (b == 0xF0)
            text.append(QChar(char16_t(0x00A0)));
        else if (b == 0xF1)
            text.append(QChar(char16_t(0x3000)));
        else if (b == 0xF2)
            text.append(QChar(char16_t(0xD800)));
        else if (b == 0xF3)
            text.append(QChar(char16_t(0xFF11)));
        else
            text.append(QChar(char16_t(b & 0x7F)));
    }
    return text;
}

// The scalars of a UTF-16 text; a lone surrogate is one scalar of its own value.
inline std::u32string fuzzScalars(const QString& text)
{
    std::u32string out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.push_back(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else {
            out.push_back(u);
        }
    }
    return out;
}

#pragma once

#include "search/SearchModel.h"
#include "search/SearchRequest.h"

#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

// A search request as the ordered list of byte patterns it searches for at once.
// Pure; any thread. An empty list is the only failure (the caller beeps).
// May throw std::bad_alloc (a text candidate can be 256 MiB).

// The candidates in search order: longer images first, equal lengths in
// ascending byte order (see uniqueCandidates).
std::vector<SearchCandidate> candidates(const SearchRequest& request);

// The text in the encoding, with no byte-order mark and nothing lost: none when
// the encoding cannot hold a scalar (ASCII above 0x7F) or the bytes would exceed
// the generated-bytes limit. A lone surrogate stands for U+FFFD.
std::optional<std::vector<uint8_t>> bytesForText(QStringView text, SearchTextEncoding encoding);

// Integer search text: decimal in the signed range, then every form the offset
// parser reads, then (at most 128 scalars) the same forms up to 2^64 - 1.
std::optional<ParsedSearchInteger> parseSearchInteger(QStringView text);

// Floating-point text read as strtod reads it in the C locale, the whole
// (already trimmed) text consumed, the value finite. A nonzero text whose value
// rounds to zero gives none: it names no double. Subnormal values are kept.
std::optional<double> parseSearchDouble(QStringView text);

std::vector<SearchCandidate> integerCandidates(const ParsedSearchInteger& value);

// The three integer images. rawIntegerBytes: the low `width` bytes of the
// pattern (width clamped to 1...8), least significant first for little endian.
std::vector<uint8_t> rawIntegerBytes(uint64_t rawValue, int width, Endianness endianness);
// None for a width other than 1, 2, 4, 8 or a value the encoding cannot hold:
// signed -2^(8w-1) ... 2^(8w-1) - 1 in two's complement; unsigned 0 ... 2^(8w) - 1.
std::optional<std::vector<uint8_t>> integerBytes(int64_t value, int width, bool isSigned, Endianness endianness);
std::optional<std::vector<uint8_t>> unsignedIntegerBytes(uint64_t unsignedValue, int width, Endianness endianness);

// IEEE 754 bits of the value at width 8, or of the value rounded to single
// precision (nearest, ties to even) at width 4. None for another width, or at
// width 4 when the value is out of single range or a nonzero value rounds to zero.
std::optional<std::vector<uint8_t>> floatBytes(double value, int width, Endianness endianness);
std::vector<SearchCandidate> floatCandidates(double value);

// Drops repeated byte images (the first kind seen stays) and sorts: longer
// first, then ascending lexicographic order of the unsigned bytes.
std::vector<SearchCandidate> uniqueCandidates(std::vector<SearchCandidate> list);

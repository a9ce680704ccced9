#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

// The values a search produces: candidate byte patterns tagged with the
// encoding that made them (a replacement is later encoded the same way), the
// match found and the count of a search all.

enum class Endianness { little, big };

namespace CandidateKind {
// Width 1, 2, 4 or 8; two's complement when isSigned.
struct Integer {
    int width = 0;
    bool isSigned = false;
    Endianness endianness = Endianness::little;
    bool operator==(const Integer&) const = default;
};
// Width 4 (single) or 8 (double precision).
struct Floating {
    int width = 0;
    Endianness endianness = Endianness::little;
    bool operator==(const Floating&) const = default;
};
// Text or hex input: bytes with no numeric meaning.
struct Raw {
    bool operator==(const Raw&) const = default;
};
} // namespace CandidateKind

using SearchCandidateKind = std::variant<CandidateKind::Integer, CandidateKind::Floating, CandidateKind::Raw>;

// One byte image searched for; bytes is never empty.
struct SearchCandidate {
    std::vector<uint8_t> bytes;
    SearchCandidateKind kind;
    bool operator==(const SearchCandidate&) const = default;
};

// An occurrence: its offset, the bytes matched (the document's own bytes when
// case was folded, else the candidate's) and the candidate that matched.
struct SearchMatch {
    int64_t offset = 0;
    std::vector<uint8_t> bytes;
    SearchCandidate candidate;
    bool operator==(const SearchMatch&) const = default;
};

struct SearchAllSummary {
    int64_t count = 0;
    std::optional<SearchMatch> firstMatch;
    bool operator==(const SearchAllSummary&) const = default;
};

// An integer read from text: signed for -2^63 ... 2^63 - 1, unsigned only for
// 2^63 ... 2^64 - 1.
using ParsedSearchInteger = std::variant<int64_t, uint64_t>;

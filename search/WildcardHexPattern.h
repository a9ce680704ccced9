#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

// A hex byte pattern with wildcard positions ("F0 ?? E6 0F"), and the search for
// its first match. Pure; any thread.
//
// Tokens are separated by White_Space characters, "," and ";" ("-" and ":" are
// not separators). A token is "?" or "??" (any byte), two hex digits, or "0x"
// / "0X" and two hex digits; anything else makes the whole text invalid, as
// does text without tokens or with more than maxTokens of them.
class WildcardHexPattern {
public:
    static constexpr int64_t maxTokens = 1'048'576;

    // A half-open range of pattern indexes.
    struct Range {
        int64_t start = 0;
        int64_t end = 0;
        int64_t length() const noexcept { return end - start; }
        bool operator==(const Range&) const = default;
    };

    // How the search finds positions to test: a byte string to look for, its
    // index in the pattern (a hit at h is a pattern start at h - patternOffset),
    // and the run the hit itself proves (none when every run is tested).
    struct Anchored {
        std::vector<uint8_t> exactBytes;
        int64_t patternOffset = 0;
        std::optional<Range> skipped;
        bool operator==(const Anchored&) const = default;
    };
    struct Impossible {
        bool operator==(const Impossible&) const = default;
    };
    using AnchorPlan = std::variant<Anchored, Impossible>;

    // One entry per token: a literal byte, or none for a wildcard.
    std::vector<std::optional<uint8_t>> bytes;
    // The maximal runs of literal entries, ascending.
    std::vector<Range> concreteRanges;
    // The longest run, the first of equally long ones; none when all are wildcards.
    std::optional<Range> anchorRange;
    std::vector<uint8_t> anchorBytes;

    static std::optional<WildcardHexPattern> parse(QStringView text);

    int64_t length() const noexcept { return int64_t(bytes.size()); }

    // With at most 64 runs, or an anchor run of 3 bytes or more, the anchor run;
    // otherwise the rarest literal byte of the data (one counting pass), the
    // first on ties, or Impossible as soon as a literal byte never occurs.
    AnchorPlan anchorPlan(std::span<const uint8_t> data) const;

    // The lowest pattern start s in [lo, hi] (clamped to the starts that fit)
    // where every literal equals the data byte at s + its index, or none.
    std::optional<int64_t> firstMatch(std::span<const uint8_t> data, int64_t lo, int64_t hi,
                                      const AnchorPlan& plan) const;

    // The first match at or after from, else the first before it (the search
    // wraps around once). A from past the last start searches from 0.
    std::optional<int64_t> firstMatchWrapped(std::span<const uint8_t> data, int64_t from) const;
};

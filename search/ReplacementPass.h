#pragma once

#include "core/ByteBuffer.h"
#include "search/RepeatedScan.h"
#include "search/SearchModel.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// One forward pass that replaces occurrences of the candidates in an input that
// never changes: replace all runs it to the end, the prompted walk decides at
// each occurrence. Every lookup reads the input, so bytes a replacement put in
// are never searched again and occurrences never overlap.
//
// Linear overall: each candidate keeps its next occurrence (RepeatedScan); the
// new document is built once by appending runs of the input and the
// replacements (nothing is copied until the first real change, and the buffer
// grows at most once, to the input size plus the allowed growth); bookmarks
// are carried in one merge over their ascending list.
//
// Offsets of occurrences are input offsets; workingOffset() is where the
// occurrence stands in the document as it is after the replacements made so far.
// Pure; any thread, one at a time. The input and the candidates must outlive
// the pass. May throw std::bad_alloc.
class ReplacementPass {
public:
    struct Occurrence {
        int64_t offset = 0;   // in the input
        size_t candidate = 0; // index into the candidate list
        int64_t length = 0;
    };
    enum class Outcome {
        replaced,
        // Equal to the matched bytes: consumed, not counted, nothing changes.
        identical,
        // The new length would pass the input size plus the allowed growth (or overflow); nothing changes.
        beyondGrowthLimit,
        // The offset in the new document would overflow; nothing changes.
        offsetOutOfRange,
    };

    // maximumGrowth: how many bytes the document may grow in all (negative is 0).
    // bookmarks: input offsets; the window keeps them ascending within 0...size.
    ReplacementPass(std::span<const uint8_t> input, const std::vector<SearchCandidate>& candidates,
                    bool caseInsensitiveASCII, std::vector<int64_t> bookmarks, int64_t maximumGrowth);

    // The next occurrence at or after the position reached: the lowest offset,
    // then the longer match, then the earlier candidate.
    std::optional<Occurrence> next();
    // Goes on behind the occurrence without changing it.
    void skip(const Occurrence& occurrence);
    // Replaces the occurrence and goes on behind it (also when identical); on
    // the two refusals the position stays and nothing changes.
    Outcome replace(const Occurrence& occurrence, std::span<const uint8_t> replacement);

    // The bytes matched: the input's own under folding, else the candidate's.
    std::span<const uint8_t> matchBytes(const Occurrence& occurrence) const;
    int64_t workingOffset(const Occurrence& occurrence) const { return occurrence.offset + (length_ - inputSize_); }
    int64_t currentLength() const { return length_; }
    int64_t replacements() const { return replacements_; }
    // Just behind the last replacement in the new document; 0 before the first.
    int64_t lastCaret() const { return lastCaret_; }
    int64_t limitLength() const { return limit_; }

    // Ends the pass: the new document, empty when nothing was replaced (the
    // input stands), and the bookmarks in new-document offsets, in their order.
    ByteBuffer takeBytes();
    std::vector<int64_t> takeBookmarks();

private:
    void carryBookmarks(int64_t inputOffset, int64_t newOffset, int64_t removed, int64_t inserted);
    void append(std::span<const uint8_t> bytes);

    std::span<const uint8_t> input_;
    const std::vector<SearchCandidate>& candidates_;
    RepeatedScan scan_;
    bool fold_;
    int64_t inputSize_;
    int64_t limit_;
    int64_t position_ = 0;
    int64_t copied_ = 0;
    int64_t length_;
    int64_t replacements_ = 0;
    int64_t lastCaret_ = 0;
    std::optional<ByteBuffer> output_;
    bool grown_ = false;

    // Bookmarks: the input list, a cursor and the shift of everything behind
    // the replacements so far; those before the cursor are final.
    std::vector<int64_t> bookmarks_;
    std::vector<int64_t> carried_;
    size_t cursor_ = 0;
    // False when the list breaks the window's rule (ascending, within the
    // input): then every length-changing replacement adjusts the whole list.
    bool mergeable_ = true;
};

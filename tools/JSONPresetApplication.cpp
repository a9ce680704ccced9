/*
 * Applies a preset's rules to a byte buffer and keeps bookmarks, caret and selection in step with
 * the changing offsets. foldRules feeds the output of one rule into the next, along with the moved
 * positions, under a single size limit fixed at the start. applyJSONPresetRule makes one
 * left-to-right pass and allocates an output only when something really changes; unset bytes mean
 * the input still stands. growthAllowance works out how much a run may add. Limits are enforced by
 * throwing, so a failed run returns no partial result.
 */
#include "tools/JSONPresetApplication.h"

#include "core/ByteSearch.h"
#include "base/QuorvaneError.h"
#include "base/ErrorCodes.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace JSONPresetApplication {
namespace {

constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();

// Addition overflows only when both operands have the same sign, so the sign of b tells which end
// was passed.
int64_t saturatingAdd(int64_t a, int64_t b) noexcept
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? int64Max : std::numeric_limits<int64_t>::min();
    return sum;
}

[[noreturn]] void tooLarge(const char16_t* text)
{
    throw QuorvaneError::app(ErrorCode::presetOutputTooLarge, QString::fromUtf16(text));
}

void append(ByteBuffer& out, std::span<const uint8_t> bytes)
{
    if (!bytes.empty())
        out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

// Replaces non-overlapping occurrences from left to right. bookmarks must be in ascending order,
// because they are walked once beside the matches. The positions returned refer to the output.
RuleResult applyJSONPresetRule(std::span<const uint8_t> source, std::span<const uint8_t> find,
    std::span<const uint8_t> replacement, std::vector<int64_t> bookmarks, int64_t caret, HexSelection selection,
    int64_t maxCount)
{
    RuleResult result;
    // An empty pattern has no occurrences to replace, so the positions are handed back as they
    // came, without normalizing.
    if (find.empty()) {
        result.bookmarks = std::move(bookmarks);
        result.caret = caret;
        result.selection = selection;
        return result;
    }
    const int64_t n = int64_t(source.size());
    const int64_t f = int64_t(find.size());
    const int64_t r = int64_t(replacement.size());
    const int64_t d = r - f;
    // When find and replacement are equal, matches are still counted and the caret still mapped,
    // but no output is built.
    const bool differs = !std::equal(find.begin(), find.end(), replacement.begin(), replacement.end());
    selection = selection.normalized(n);

    // pos and copied are offsets in the source; c is the output's length so far, counting the
    // unread rest, and a the shift gained by earlier matches. With 10 bytes, find of 2 and
    // replacement of 3, matches at 2 and 6 give output offsets 2 and 7, c goes 11, 12 and a goes
    // 1, 2.
    int64_t pos = 0, copied = 0, c = n, a = 0;
    std::optional<ByteBuffer> out;
    // Bookmarks move only when the length changes; then they are rebuilt in
    // one pass over the sorted list, alongside the occurrences.
    std::optional<std::vector<int64_t>> newBookmarks;
    size_t walked = 0;
    if (d != 0) {
        newBookmarks.emplace();
        newBookmarks->reserve(bookmarks.size());
    }
    const auto shifted = [](int64_t b, int64_t by) {
        int64_t moved = 0;
        if (__builtin_add_overflow(b, by, &moved))
            tooLarge(u"JSON preset bookmark offset exceeded the supported address range.");
        return moved;
    };

    // The occurrences of linearIndex, with its table built once for the rule.
    ByteSearch::ForwardMatcher matcher(find);
    // n - f is negative when the pattern is longer than the source, so the loop is not entered.
    while (pos <= n - f) {
        const std::optional<int64_t> found = matcher.next(source, pos);
        if (!found)
            break;
        const int64_t p = *found;
        int64_t next = 0;
        // Tested before the replacement is appended, so output over the limit is never written.
        if (__builtin_sub_overflow(c, f, &next) || __builtin_add_overflow(next, r, &next) || next > maxCount)
            tooLarge(u"JSON preset output would grow too much to process safely.");
        int64_t s = 0;
        if (__builtin_add_overflow(p, a, &s))
            tooLarge(u"JSON preset output offset exceeded the supported address range.");
        c = next;
        if (differs) {
            if (!out) {
                out.emplace();
                out->reserve(size_t(n));
            }
            // Copies just the gap since the previous match; the part after the last match is added
            // when the loop ends.
            append(*out, source.subspan(size_t(copied), size_t(p - copied)));
            append(*out, replacement);
            copied = p + f;
        }
        if (newBookmarks) {
            // Here a is still the shift from before this match, which is right for bookmarks left
            // of it. The first one at or beyond p + f stays for the next match or for the tail.
            for (; walked < bookmarks.size(); ++walked) {
                const int64_t b = bookmarks[walked];
                if (b >= p + f)
                    break;
                if (b < p)
                    newBookmarks->push_back(shifted(b, a));
                // Bookmarks inside the occurrence are dropped.
            }
        }
        // The caret inside or at the start of an occurrence goes after its
        // replacement; a selection end at its start stays there.
        const int64_t sEnd = s + f;
        // Positions have already been moved by earlier matches, so they are compared with s, the
        // output offset, and not with p. For a match of 4 bytes at s = 10 replaced by 2, a caret
        // from 10 to 13 goes to 12 and one at 20 goes to 18, while a selection end at 10 stays.
        const auto mapCaret = [&](int64_t x) {
            if (x < s)
                return x;
            if (x < sEnd)
                return saturatingAdd(s, r);
            return saturatingAdd(x, d);
        };
        const auto mapSelectionEnd = [&](int64_t x) {
            if (x <= s)
                return x;
            if (x < sEnd)
                return saturatingAdd(s, r);
            return saturatingAdd(x, d);
        };
        caret = mapCaret(std::max<int64_t>(caret, 0));
        const int64_t start = mapSelectionEnd(selection.start);
        const int64_t end = mapSelectionEnd(selection.end());
        const int64_t low = std::min(start, end), high = std::max(start, end);
        selection = HexSelection{low, high - low}.normalized(c);
        // Updated last, since s and the bookmarks above rely on the earlier shift.
        a = c - n;
        ++result.replacements;
        // Continues after the match in the source, so replaced bytes are not searched again, and
        // AA AA is found once in AA AA AA.
        pos = p + f;
    }
    if (newBookmarks) {
        // Bookmarks after the last match take the total shift; with no match that is 0.
        for (; walked < bookmarks.size(); ++walked)
            newBookmarks->push_back(shifted(bookmarks[walked], a));
        result.bookmarks = std::move(*newBookmarks);
    } else {
        result.bookmarks = std::move(bookmarks);
    }
    if (out) {
        append(*out, source.subspan(size_t(copied)));
        result.bytes = std::move(out);
    }
    result.caret = caret;
    result.selection = selection;
    return result;
}

// Runs the rules in order, each on the result of the one before. The report has a line for each
// rule, also for one with no matches, and a total.
RunResult foldRules(const JSONPatchPreset& preset, std::span<const uint8_t> source, std::vector<int64_t> bookmarks, int64_t caret,
    HexSelection selection, int64_t growthAllowance)
{
    // Taken from the original size, so growth adds up across rules: 1000 bytes with an allowance
    // of 500 limit each intermediate to 1500. A negative allowance counts as 0.
    const int64_t maxCount = saturatingAdd(int64_t(source.size()), std::max<int64_t>(growthAllowance, 0));
    RunResult run;
    run.bookmarks = std::move(bookmarks);
    run.caret = caret;
    run.selection = selection.normalized(int64_t(source.size()));
    QString lines;
    int64_t total = 0;
    for (size_t i = 0; i < preset.rules.size(); ++i) {
        const JSONPatchPreset::Rule& rule = preset.rules[i];
        // Renewed in each round, because the span points into run.bytes, whose buffer is replaced
        // below.
        const std::span<const uint8_t> current = run.bytes ? std::span<const uint8_t>(*run.bytes) : source;
        RuleResult step = applyJSONPresetRule(current, rule.find, rule.replace, std::move(run.bookmarks), run.caret,
            run.selection, maxCount);
        // The previous intermediate is freed as soon as the next one exists.
        if (step.bytes)
            run.bytes = std::move(step.bytes);
        run.bookmarks = std::move(step.bookmarks);
        run.caret = step.caret;
        run.selection = step.selection;
        total += step.replacements;
        if (i > 0)
            lines += u'\n';
        lines += rule.name + u": "_s + QString::number(step.replacements) + u" match(es)"_s;
    }
    // Having an output is not enough: a rule turning 01 into 02 followed by one turning 02 into 01
    // can restore the source, so the contents are compared.
    run.changed = run.bytes
        && !std::equal(run.bytes->begin(), run.bytes->end(), source.begin(), source.end());
    run.report = u"Preset: "_s + preset.name + u"\n"_s + lines + u"\nTotal: "_s + QString::number(total);
    return run;
}

// The smaller of the room left under the document limit and the limit on generated input: count
// 90, limits 100 and 50 give 10. A document already over its limit gets 0.
int64_t growthAllowance(int64_t count, int64_t documentLimit, int64_t generatedInputLimit) noexcept
{
    int64_t room = 0;
    if (__builtin_sub_overflow(documentLimit, count, &room))
        room = documentLimit > count ? int64Max : 0;
    return std::min(std::max<int64_t>(room, 0), generatedInputLimit);
}

} // namespace JSONPresetApplication

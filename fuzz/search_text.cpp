// The search text parsers: the candidates of every mode and encoding, and the
// wildcard pattern. Candidates must be non-empty, distinct, in search order and
// decode back to the value read (integers to the integer, floats to the
// double, text to its scalars); a wildcard pattern's runs, anchor and first
// match must agree with their definitions on a small fuzzed document.
#include "FuzzText.h"
#include "core/TextScalars.h"
#include "search/SearchCandidates.h"
#include "search/WildcardHexPattern.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// Byte k in order of significance is moved to bits 8k and up: 12 34 is 0x1234 in big endian and
// 0x3412 in little. Images must not be longer than eight bytes.
uint64_t decode(const std::vector<uint8_t>& bytes, Endianness e)
{
    uint64_t v = 0;
    const size_t w = bytes.size();
    for (size_t k = 0; k < w; ++k)
        v |= uint64_t(bytes[e == Endianness::little ? k : w - 1 - k]) << (8 * k);
    return v;
}

void checkCandidates(const SearchRequest& r)
{
    const auto list = candidates(r);
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].bytes.empty())
            std::abort();
        if (i > 0) {
            const auto& a = list[i - 1].bytes;
            const auto& b = list[i].bytes;
            // Longer images come first, and equal lengths ascend by byte value. Because the order
            // is strict, comparing neighbours is enough to prove the whole list free of repeats.
            if (a.size() < b.size() || (a.size() == b.size() && !(a < b)))
                std::abort(); // out of search order, or a repeated image
        }
    }
    const QStringView trimmed = QStringView(r.searchText).trimmed();
    switch (r.mode) {
    case SearchMode::integerNumber: {
        const auto value = parseSearchInteger(trimmed);
        // There are candidates exactly when the text parses, so value can be dereferenced in the
        // loop below.
        if (list.empty() != !value || list.size() > 7)
            std::abort();
        for (const auto& c : list) {
            const auto& k = std::get<CandidateKind::Integer>(c.kind);
            if (int(c.bytes.size()) != k.width)
                std::abort();
            uint64_t raw = decode(c.bytes, k.endianness);
            const int bits = 8 * k.width;
            if (const int64_t* v = std::get_if<int64_t>(&*value)) {
                // A signed one-byte FF becomes all ones and compares as -1. Eight-byte images need
                // no extension, and a shift by 64 would be undefined.
                if (k.isSigned && bits < 64 && (raw >> (bits - 1)) & 1)
                    raw |= ~uint64_t(0) << bits; // sign extension
                if (int64_t(raw) != *v)
                    std::abort();
            } else if (raw != std::get<uint64_t>(*value) || k.isSigned) {
                // A value held as uint64_t must match without extension, and none of its images
                // may be marked signed.
                std::abort();
            }
        }
        break;
    }
    case SearchMode::floatingPointNumber: {
        const auto value = parseSearchDouble(trimmed);
        // A value may go without candidates, but candidates without a value are an error; the loop
        // relies on that when it dereferences value.
        if ((value && !std::isfinite(*value)) || list.size() > 4 || (!value && !list.empty()))
            std::abort();
        for (const auto& c : list) {
            const auto& k = std::get<CandidateKind::Floating>(c.kind);
            const uint64_t raw = decode(c.bytes, k.endianness);
            const double back = k.width == 8 ? std::bit_cast<double>(raw) : double(std::bit_cast<float>(uint32_t(raw)));
            // Comparing bits rather than values keeps -0.0 apart from 0.0, which == would call
            // equal.
            if (k.width == 8 && std::bit_cast<uint64_t>(back) != std::bit_cast<uint64_t>(*value))
                std::abort();
            // Four bytes need only hold the value rounded to float, so 0.1 passes although it is
            // inexact. A nonzero value that rounds to zero, such as 1e-60, must have no four-byte
            // image.
            if (k.width == 4 && (back != float(*value) || (back == 0 && *value != 0)))
                std::abort();
        }
        break;
    }
    case SearchMode::textString:
        if (!list.empty() && r.textEncoding == SearchTextEncoding::utf8
            && list[0].bytes != TextScalars::utf8Bytes(r.searchText))
            std::abort();
        // ASCII takes one byte per scalar, so the counts must match.
        if (!list.empty() && r.textEncoding == SearchTextEncoding::ascii
            && int64_t(list[0].bytes.size()) != TextScalars::scalarCount(r.searchText))
            std::abort();
        break;
    case SearchMode::hexValues:
        if (list.size() > 1)
            std::abort();
        break;
    }
}

void checkWildcard(const QString& text, const uint8_t* data, size_t size, int64_t from)
{
    const auto p = WildcardHexPattern::parse(text);
    if (!p)
        return;
    const int64_t m = p->length();
    if (m < 1 || m > WildcardHexPattern::maxTokens)
        std::abort();
    // Runs: exactly the maximal literal stretches; the anchor the first longest.
    std::vector<WildcardHexPattern::Range> runs;
    // An entry without a value is a wildcard. A literal at the start or after a wildcard opens a
    // run, and further literals extend it: literal, wildcard, literal, literal gives [0, 1) and
    // [2, 4), with the second as anchor.
    for (int64_t i = 0; i < m; ++i)
        if (p->bytes[size_t(i)] && (i == 0 || !p->bytes[size_t(i - 1)]))
            runs.push_back({i, i + 1});
        else if (p->bytes[size_t(i)])
            runs.back().end = i + 1;
    if (runs != p->concreteRanges)
        std::abort();
    std::optional<WildcardHexPattern::Range> anchor;
    // Only a strictly longer run replaces the anchor, so the earliest wins a tie. A pattern of
    // wildcards alone has none.
    for (const auto& r : runs)
        if (!anchor || r.length() > anchor->length())
            anchor = r;
    if (anchor != p->anchorRange || int64_t(p->anchorBytes.size()) != (anchor ? anchor->length() : 0))
        std::abort();
    const std::span<const uint8_t> d(data, size);
    const int64_t n = int64_t(size), last = n - m;
    // Valid only for starts from 0 to last; the callers below keep to that range.
    auto at = [&](int64_t s) {
        for (int64_t i = 0; i < m; ++i)
            if (p->bytes[size_t(i)] && *p->bytes[size_t(i)] != d[size_t(s + i)])
                return false;
        return true;
    };
    std::optional<int64_t> expected;
    if (last >= 0) {
        // With no literal every start matches, so the answer is from itself when it lies in 1 to
        // last, and otherwise 0.
        if (!anchor) {
            expected = (from >= 1 && from <= last) ? from : 0;
        } else {
            // Starts from from up to last are tried first, then the search wraps to those before
            // from. With last 8 and from 5 that is 5 to 8, then 0 to 4. A negative from counts as
            // 0 and leaves nothing to wrap to.
            for (int64_t s = std::max<int64_t>(from, 0); s <= last && !expected; ++s)
                if (at(s))
                    expected = s;
            // The bound by last matters when from lies beyond it: the first loop then does nothing
            // and this one covers each start once.
            for (int64_t s = 0; s <= std::min(last, std::max<int64_t>(from, 0) - 1) && !expected; ++s)
                if (at(s))
                    expected = s;
        }
    }
    if (p->firstMatchWrapped(d, from) != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t flags = input[0];
    // The second byte asks for a text length, cut to what the input holds; the remainder becomes
    // the document.
    const size_t textSize = std::min<size_t>(size - 2, input[1]);
    const QString text = fuzzText(input + 2, textSize, flags & 1);
    SearchRequest r;
    r.searchText = text;
    for (const SearchMode mode : {SearchMode::textString, SearchMode::hexValues, SearchMode::integerNumber,
                                  SearchMode::floatingPointNumber}) {
        r.mode = mode;
        for (int e = 0; e <= 4; ++e) {
            r.textEncoding = SearchTextEncoding(e);
            checkCandidates(r);
            // The other modes are checked with the first encoding only.
            if (mode != SearchMode::textString)
                break;
        }
    }
    // The rest is the document; small byte values make literal hits common.
    std::vector<uint8_t> doc(input + 2 + textSize, input + size);
    // The mask leaves just the values 00, 01, 10 and 11.
    if (flags & 2)
        for (auto& b : doc)
            b &= 0x11;
    // The shift drops the two bits already used as flags and keeps the sign, giving starts from
    // -32 to 31: flags of 0xF4 is -12 and gives -3. Negative starts and starts past the end are
    // thus both tried.
    checkWildcard(text, doc.data(), doc.size(), int64_t(int8_t(flags)) >> 2);
    return 0;
}

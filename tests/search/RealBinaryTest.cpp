// The searches as a user runs them on a real binary: this test program itself.
#include "search/SearchCandidates.h"
#include "search/SearchMatching.h"
#include "support/NaiveByteSearch.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ownBinary()
{
    QFile file(QStringLiteral("/proc/self/exe"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    return Bytes(all.begin(), all.end());
}

SearchRequest request(SearchMode mode, const QString& text, SearchTextEncoding encoding = SearchTextEncoding::editor)
{
    SearchRequest r;
    r.mode = mode;
    r.searchText = text;
    r.textEncoding = encoding;
    r.caseSensitive = true;
    return r;
}

// The first occurrence of any candidate, by the naive definition.
std::optional<int64_t> naiveFirst(const Bytes& data, const std::vector<SearchCandidate>& list)
{
    std::optional<int64_t> best;
    for (const auto& c : list)
        if (const auto o = naive::index(c.bytes, data, 0, false, false); o && (!best || *o < *best))
            best = o;
    return best;
}

TEST(RealBinary, FindsUtf16TextLittleEndianIntegersAndFloats)
{
    const Bytes data = ownBinary();
    ASSERT_GT(data.size(), 0x10000u);

    // A string literal of this program, stored as UTF-16 code units.
    static const QString marker = QStringLiteral("Quorvane search marker");
    const auto utf16 = request(SearchMode::textString, marker, SearchTextEncoding::utf16LittleEndian);
    const auto text = nextMatch(data, utf16, candidates(utf16), 0, true);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::memcmp(data.data() + text->offset, marker.utf16(), size_t(marker.size()) * 2), 0);

    // A little-endian 32-bit value read from the file, searched as its decimal text.
    uint32_t value = 0;
    size_t at = 0x1000;
    for (; at + 4 <= data.size(); ++at) {
        std::memcpy(&value, data.data() + at, 4);
        if (value > 0x01000000u)
            break;
    }
    const auto integer = request(SearchMode::integerNumber, QString::number(value));
    const auto integerList = candidates(integer);
    const auto found = nextMatch(data, integer, integerList, 0, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->offset, *naiveFirst(data, integerList));
    EXPECT_LE(found->offset, int64_t(at));

    // A double of the file, written as shortest round-trip text.
    double number = 0;
    for (at = 0x2000; at + 8 <= data.size(); ++at) {
        std::memcpy(&number, data.data() + at, 8);
        if (std::isnormal(number) && std::fabs(number) > 1e-3 && std::fabs(number) < 1e9)
            break;
    }
    const auto floating = request(SearchMode::floatingPointNumber, QString::number(number, 'g', 17));
    const auto floatList = candidates(floating);
    const auto floatFound = nextMatch(data, floating, floatList, 0, true);
    ASSERT_TRUE(floatFound);
    EXPECT_EQ(floatFound->offset, *naiveFirst(data, floatList));

    // Every occurrence of one byte, counted.
    const auto zero = request(SearchMode::hexValues, QStringLiteral("00"));
    EXPECT_EQ(searchAllSummary(data, zero, candidates(zero)).count, std::count(data.begin(), data.end(), 0));
}

} // namespace

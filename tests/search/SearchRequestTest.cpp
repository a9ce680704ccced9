/*
 * Pins the state of a fresh request and the raw integers that stand for modes, encodings and
 * directions.
 */
#include "search/SearchRequest.h"

#include <gtest/gtest.h>

TEST(SearchRequest, DefaultAndRawValues)
{
    const SearchRequest request;
    EXPECT_EQ(request.mode, SearchMode::textString);
    EXPECT_EQ(request.textEncoding, SearchTextEncoding::editor);
    EXPECT_EQ(request.direction, SearchDirection::forward);
    EXPECT_FALSE(request.caseSensitive || request.promptOnReplace);
    EXPECT_TRUE(request.searchText.isEmpty() && request.replaceText.isEmpty());
    // For each enumeration a valid number converts, and the first number past its end gives no
    // value instead of an invalid enumerator. Negative input is refused too.
    EXPECT_EQ(searchModeFromRaw(3), SearchMode::floatingPointNumber);
    EXPECT_EQ(searchModeFromRaw(4), std::nullopt);
    EXPECT_EQ(searchTextEncodingFromRaw(4), SearchTextEncoding::utf16BigEndian);
    EXPECT_EQ(searchTextEncodingFromRaw(5), std::nullopt);
    EXPECT_EQ(searchDirectionFromRaw(0), SearchDirection::all);
    EXPECT_EQ(searchDirectionFromRaw(3), std::nullopt);
    EXPECT_EQ(searchDirectionFromRaw(-1), std::nullopt);
}

/*
 * Converts raw integers to the three enums by a check against zero and the last enumerator. An
 * enumerator added at the end must become the new upper bound, and the values must stay without
 * gaps.
 */
#include "search/SearchRequest.h"

std::optional<SearchMode> searchModeFromRaw(int raw)
{
    if (raw < 0 || raw > static_cast<int>(SearchMode::floatingPointNumber))
        return std::nullopt;
    return static_cast<SearchMode>(raw);
}

std::optional<SearchTextEncoding> searchTextEncodingFromRaw(int raw)
{
    if (raw < 0 || raw > static_cast<int>(SearchTextEncoding::utf16BigEndian))
        return std::nullopt;
    return static_cast<SearchTextEncoding>(raw);
}

std::optional<SearchDirection> searchDirectionFromRaw(int raw)
{
    if (raw < 0 || raw > static_cast<int>(SearchDirection::backward))
        return std::nullopt;
    return static_cast<SearchDirection>(raw);
}

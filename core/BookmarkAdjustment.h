#pragma once

#include <cstdint>
#include <vector>

// How bookmarks follow the bytes they mark. Pure.
namespace BookmarkAdjustment {

// The list after replacing `removed` bytes at `start` by `inserted` bytes
// (negative counts are 0): bookmarks before the range stay, those inside it go,
// those at or after its end move by the change in length (never before start).
// A same-length edit changes nothing. The order is kept; nothing overflows.
std::vector<int64_t> adjustedForEdit(const std::vector<int64_t>& bookmarks, int64_t start, int64_t removed,
                                     int64_t inserted);

// The bookmarks that lie in 0...byteCount (the end position stays), in order.
std::vector<int64_t> withinDocument(const std::vector<int64_t>& bookmarks, int64_t byteCount);

} // namespace BookmarkAdjustment

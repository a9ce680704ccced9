/*
 * Exercises the range arithmetic of HexSelection and the copy-on-write buffer of HexStorage. Views
 * taken with snapshot or with a slice of the whole buffer share the storage's memory, so the tests
 * compare data pointers to tell sharing from copying and byte values to tell whether a view stayed
 * intact. An edit must move to a new buffer while a view holds the old one and may stay in place
 * otherwise. Ranges reaching outside the buffer are clipped rather than refused, and a failed
 * allocation has to leave the storage as it was.
 */
#include "core/HexStorage.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// std::span has no operator==, so contents are copied into vectors to be compared and printed.
std::vector<uint8_t> toVector(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

TEST(HexSelection, NormalizedTable)
{
    constexpr int64_t big = std::numeric_limits<int64_t>::max();
    struct Case { HexSelection in; int64_t max; HexSelection out; };
    // Each row is start and length, the document size, and the clipped result. A negative start
    // loses the part before 0 but keeps its end: {-5, 10} ends at 5 and becomes {0, 5}. In {big -
    // 1, big} the plain sum of start and length would overflow int64_t.
    const Case cases[] = {
        {{10, 5}, 100, {10, 5}},
        {{200, 5}, 100, {100, 0}},
        {{10, -3}, 100, {10, 0}},
        {{-5, 10}, 100, {0, 5}},
        {{90, 50}, 100, {90, 10}},
        {{big - 1, big}, 100, {100, 0}},
        {{5, big}, 100, {5, 95}},
        {{5, 5}, -1, {0, 0}},
        {{0, 0}, 0, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.in.normalized(c.max), c.out) << c.in.start << "," << c.in.length << " / " << c.max;
}

TEST(HexStorage, SliceSharesWholeBufferAndCopiesRanges)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3, 4});
    const ByteView whole = storage.slice({0, 4});
    // Equal pointers show that a slice of the whole buffer is a view and not a copy.
    EXPECT_EQ(whole.data(), storage.bytes().data());
    const ByteView part = storage.slice({1, 2});
    // A partial slice has memory of its own, so it does not point at index 1 of the storage.
    EXPECT_NE(part.data(), storage.bytes().data() + 1);
    EXPECT_EQ(toVector(part.span()), (std::vector<uint8_t>{2, 3}));
    // A start beyond the end gives an empty view, not an error.
    EXPECT_TRUE(storage.slice({9, 2}).empty());
}

TEST(HexStorage, EditDetachesFromSnapshot)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3, 4});
    const ByteView before = storage.snapshot();
    // before still holds the buffer, so this edit has to go to a copy.
    storage.overwrite(0, std::vector<uint8_t>{9});
    storage.remove({1, 2});
    EXPECT_EQ(toVector(before.span()), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{9, 4}));
}

TEST(HexStorage, UniqueBufferIsEditedInPlace)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3});
    const uint8_t* data = storage.bytes().data();
    storage.overwrite(1, std::vector<uint8_t>{7});
    // With no view alive the write goes straight into the buffer, and a pointer taken earlier
    // still matches.
    EXPECT_EQ(storage.bytes().data(), data);
}

TEST(HexStorage, ReplaceInsertRemove)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3, 4, 5});
    const std::vector<uint8_t> ins{8, 9};
    storage.insert(1, ins);
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{1, 8, 9, 2, 3, 4, 5}));
    // Replaces three bytes by one, so the tail 2, 3, 4, 5 moves two places down.
    storage.replace(0, 3, std::vector<uint8_t>{7});
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{7, 2, 3, 4, 5}));
    // Clipped to the two bytes left from index 3 on.
    storage.remove({3, 100});
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{7, 2, 3}));
    storage.remove({1, 0});
    EXPECT_EQ(storage.count(), 3);
}

TEST(HexStorage, BytesEqual)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3});
    EXPECT_TRUE(storage.bytesEqual({1, 2}, std::vector<uint8_t>{2, 3}));
    // {1, 5} is clipped to the bytes 2, 3. The first matches, but the lengths differ, so a common
    // prefix is not enough.
    EXPECT_FALSE(storage.bytesEqual({1, 5}, std::vector<uint8_t>{2}));
    EXPECT_FALSE(storage.bytesEqual({1, 1}, std::vector<uint8_t>{2, 3}));
    // A range past the end clips to nothing, and nothing equals an empty span.
    EXPECT_TRUE(storage.bytesEqual({7, 1}, {}));
}

} // namespace

namespace {

TEST(HexSelection, NormalizedClampsToTheDocument)
{
    constexpr int64_t big = std::numeric_limits<int64_t>::max();
    struct Case { HexSelection in; int64_t max; HexSelection out; };
    // These rows put the overflow and underflow limits to the test: the lowest start plus big ends
    // at -1, before the document, and gives {0, 0}, while {-5, big} still covers all 100 bytes.
    const Case cases[] = {
        {{50, big}, 100, {50, 50}},
        {{10, 0}, 100, {10, 0}},
        {{100, 1}, 100, {100, 0}},
        {{3, 2}, -1, {0, 0}},
        {{std::numeric_limits<int64_t>::min(), big}, 100, {0, 0}},
        {{-5, big}, 100, {0, 100}},
        {{-10, 5}, 100, {0, 0}},
        {{big, big}, big, {big, 0}},
        {{0, big}, big, {0, big}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.in.normalized(c.max), c.out) << c.in.start << "," << c.in.length << " / " << c.max;
    // end() saturates at the int64_t limits, upwards here and downwards in the next check, because
    // signed overflow would be undefined behaviour.
    EXPECT_EQ((HexSelection{big, 1}.end()), big);
    EXPECT_EQ((HexSelection{-1, std::numeric_limits<int64_t>::min()}.end()), std::numeric_limits<int64_t>::min());
}

TEST(HexStorage, SlicesComparisonsAndRemovalPastTheEnd)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3, 4});
    EXPECT_EQ(toVector(storage.slice({0, 4}).span()), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(storage.slice({4, 5}).empty());
    EXPECT_TRUE(storage.bytesEqual({2, 10}, std::vector<uint8_t>{3, 4}));
    EXPECT_FALSE(storage.bytesEqual({2, 10}, std::vector<uint8_t>{3, 4, 5}));
    EXPECT_FALSE(storage.bytesEqual({0, 2}, std::vector<uint8_t>{1}));
    EXPECT_TRUE(storage.bytesEqual({4, 1}, {}));
    storage.remove({2, 10});
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{1, 2}));
    HexStorage empty;
    EXPECT_EQ(empty.count(), 0);
    EXPECT_TRUE(empty.bytesEqual({0, 0}, {}));
    EXPECT_TRUE(empty.slice({0, 0}).empty());
}

TEST(HexStorage, ConstructionCopiesDataValues)
{
    // The explicit length makes the array independent of a terminating zero.
    QByteArray data("\x01\x02\x03", 3);
    HexStorage fromData(data);
    // QByteArray is implicitly shared, so a non-const access detaches it first if its buffer has
    // another owner.
    data[0] = 9;
    EXPECT_EQ(toVector(fromData.bytes()), (std::vector<uint8_t>{1, 2, 3}));
    std::vector<uint8_t> source{4, 5};
    HexStorage fromSpan{std::span<const uint8_t>(source)};
    // A vector does not detach: had the storage merely kept the span, this write would show up in
    // it.
    source[0] = 0;
    EXPECT_EQ(toVector(fromSpan.bytes()), (std::vector<uint8_t>{4, 5}));
}

TEST(HexStorage, SharedBufferEditsCopyOnceAndLeaveViewsIntact)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3, 4, 5, 6});
    const ByteView view = storage.snapshot();
    const ByteView whole = storage.slice({0, 6});
    EXPECT_EQ(view.data(), storage.bytes().data());
    storage.remove({1, 2});
    // Two views hold the old buffer, but one new buffer is enough and both keep reading the six
    // original bytes.
    EXPECT_NE(storage.bytes().data(), view.data());
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{1, 4, 5, 6}));
    EXPECT_EQ(toVector(view.span()), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(toVector(whole.span()), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // Unshared again: edits stay in place.
    const uint8_t* data = storage.bytes().data();
    storage.overwrite(0, std::vector<uint8_t>{7});
    // The older views still exist but hold the previous buffer, so they do not force another copy.
    EXPECT_EQ(storage.bytes().data(), data);
    // setBytes never writes into a buffer a view holds.
    const ByteView before = storage.snapshot();
    storage.setBytes(std::vector<uint8_t>{9, 9});
    EXPECT_EQ(toVector(before.span()), (std::vector<uint8_t>{7, 4, 5, 6}));
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{9, 9}));
}

TEST(HexStorage, OverwriteWritesOnlyInsideTheBuffer)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3, 4});
    // Only the 8 lands, at index 3; the 9 would fall past the end, and overwrite does not grow the
    // buffer.
    storage.overwrite(3, std::vector<uint8_t>{8, 9});
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{1, 2, 3, 8}));
    // The 5 belongs at index -1 and is dropped, while the 6 keeps its own position, index 0.
    storage.overwrite(-1, std::vector<uint8_t>{5, 6});
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{6, 2, 3, 8}));
    storage.overwrite(9, std::vector<uint8_t>{5});
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{6, 2, 3, 8}));
    // A source inside the buffer itself.
    storage.replace(0, 2, storage.bytes().subspan(2, 2));
    // The source bytes 3, 8 lie in the buffer being edited and must be read before anything can
    // overwrite or free them.
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{3, 8, 3, 8}));
}

// Strong guarantee: an edit whose new buffer cannot be allocated changes nothing.
TEST(HexStorage, FailedAllocationLeavesBytesUnchanged)
{
    HexStorage storage(std::vector<uint8_t>{1, 2, 3, 4});
    // Keeps the original buffer alive, so the pointer check at the end shows that the storage went
    // back to, or never left, that same memory.
    const ByteView held = storage.snapshot();
    // A size no machine can map; only the length is used before the allocation fails.
    const std::span<const uint8_t> huge(storage.bytes().data(), size_t(1) << 52);
    EXPECT_THROW(storage.replace(1, 1, huge), std::bad_alloc);
    EXPECT_EQ(toVector(storage.bytes()), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(storage.bytes().data(), held.data());
}

} // namespace

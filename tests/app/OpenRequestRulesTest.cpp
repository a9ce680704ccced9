/*
 * Checks the plain rules behind handing files to the application: the framed message that carries
 * the paths, the splitting of command line arguments, and the small decisions that count, answer
 * and name open requests. The protocol cases run encode, then frameState, then decodePayload, and
 * feed hand-built bytes to the last two to reach forms encode refuses to write. No event loop or
 * window is involved; each case passes values in and compares what comes back.
 */
#include "app/CommandLine.h"
#include "app/ForwardingProtocol.h"
#include "app/OpenRequestRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace ForwardingProtocol;
using OpenRequestRules::OpenCurrentResult;
using OpenRequestRules::OpenRequestReply;

// Cuts the frame header off an encoded message, leaving what decodePayload takes. If encode
// refuses, the expectation records the failure and the empty array returned keeps the calling test
// running.
QByteArray payloadOf(const Message& message)
{
    const std::optional<QByteArray> frame = encode(message);
    EXPECT_TRUE(frame);
    return frame ? frame->mid(frameHeaderBytes) : QByteArray();
}

// Writes the highest byte first, so 258 becomes 00 00 01 02. This is the form of the frame's
// length, the path count and each path's length.
QByteArray u32(uint32_t v)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xFF));
    return out;
}

TEST(ForwardingProtocol, RoundTripsRawPathBytesAndReopen)
{
    // A name that is not UTF-8 survives byte for byte.
    const Message open{Kind::Open, {"/home/user/a b.bin", std::string("/home/user/\xff\xfe-bad", 17), "/"}};
    // The second path is given its length of 17 bytes: 11 for the folder, 2 that are not UTF-8,
    // and 4 for the ending.
    const std::optional<QByteArray> frame = encode(open);
    ASSERT_TRUE(frame);
    const FrameState state = frameState(*frame);
    ASSERT_EQ(state.status, FrameStatus::Complete);
    EXPECT_EQ(decodePayload(state.payload), open);

    const Message reopen{Kind::Reopen, {}};
    EXPECT_EQ(decodePayload(payloadOf(reopen)), reopen);
}

TEST(ForwardingProtocol, EncodeRefusesWhatBreaksALimitInsteadOfTruncating)
{
    EXPECT_FALSE(encode({Kind::Open, {}}));
    EXPECT_FALSE(encode({Kind::Reopen, {"/a"}}));
    EXPECT_FALSE(encode({Kind::Open, {"relative/path"}}));
    // The explicit length of 4 keeps the NUL and the b after it; built from the bare literal, the
    // string would stop at "/a" and be accepted.
    EXPECT_FALSE(encode({Kind::Open, {std::string("/a\0b", 4)}}));
    // The slash counts towards the limit: this path is one byte too long, and the one on the next
    // line fits exactly.
    EXPECT_FALSE(encode({Kind::Open, {"/" + std::string(maximumPathBytes, 'x')}}));
    EXPECT_TRUE(encode({Kind::Open, {"/" + std::string(maximumPathBytes - 1, 'x')}}));
    EXPECT_FALSE(encode({Kind::Open, std::vector<std::string>(maximumPathCount + 1, "/a")}));
    EXPECT_TRUE(encode({Kind::Open, std::vector<std::string>(maximumPathCount, "/a")}));
    // 300 paths of 4,000 bytes: under the count limit, over the payload limit.
    EXPECT_FALSE(encode({Kind::Open, std::vector<std::string>(300, "/" + std::string(3999, 'p'))}));
}

TEST(ForwardingProtocol, DecodeIsStrict)
{
    const QByteArray good = payloadOf({Kind::Open, {"/x"}});
    ASSERT_TRUE(decodePayload(good));
    struct Case {
        const char* name;
        QByteArray payload;
    };
    // Each damaged copy changes a single byte of a payload known to decode, so the refusal can
    // only come from that byte. The magic fills bytes 0 to 3, the version 4 and 5, and the kind
    // byte 6.
    QByteArray badVersion = good;
    badVersion[5] = 2;
    QByteArray badKind = good;
    badKind[6] = 3;
    QByteArray badMagic = good;
    badMagic[0] = 'X';
    // These seven bytes come before the count in an open message. Cases built on them go wrong
    // only in the count or in a path; "count beyond the bytes", for instance, announces two paths
    // and supplies one.
    const QByteArray header = QByteArray("QVPR") + char(0) + char(1) + char(1);
    const Case cases[] = {
        {"empty", {}},
        {"magic", badMagic},
        {"version", badVersion},
        {"kind", badKind},
        {"trailing byte", good + 'x'},
        {"truncated path", good.left(good.size() - 1)},
        {"zero count open", header + u32(0)},
        {"count over limit", header + u32(maximumPathCount + 1)},
        {"count beyond the bytes", header + u32(2) + u32(2) + "/x"},
        {"zero length path", header + u32(1) + u32(0)},
        {"relative path", header + u32(1) + u32(1) + "x"},
        {"NUL in path", header + u32(1) + u32(3) + QByteArray("/\0x", 3)},
        {"huge length", header + u32(1) + u32(0xFFFFFFFF) + "/x"},
        {"reopen with count", QByteArray("QVPR") + char(0) + char(1) + char(2) + u32(1) + u32(2) + "/x"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(decodePayload(c.payload)) << c.name;
}

TEST(ForwardingProtocol, FrameStateBoundsTheLengthBeforeReadingIt)
{
    // Two bytes cannot hold the four-byte length, so more input is awaited. The explicit size is
    // needed because the literal starts with a NUL.
    EXPECT_EQ(frameState(QByteArray("\0\0", 2)).status, FrameStatus::Incomplete);
    EXPECT_EQ(frameState(u32(0)).status, FrameStatus::Invalid);
    // Only the length has arrived here, and it is already refused, so a receiver need not collect
    // an oversized payload first.
    EXPECT_EQ(frameState(u32(maximumPayloadBytes + 1)).status, FrameStatus::Invalid);
    EXPECT_EQ(frameState(u32(5) + "abcd").status, FrameStatus::Incomplete);
    EXPECT_EQ(frameState(u32(5) + "abcde").status, FrameStatus::Complete);
    // One byte beyond the announced five makes the frame invalid; a surplus is not kept as the
    // start of another frame.
    EXPECT_EQ(frameState(u32(5) + "abcdef").status, FrameStatus::Invalid);
}

TEST(CommandLine, SplitsAtTheFirstSeparatorAndMakesPathsAbsoluteWithoutFolding)
{
    // Writable arrays are used because argv holds non-const pointers. The first "--" is dropped as
    // the separator, while the second, coming after it, is an ordinary file name.
    char a0[] = "quorvane-pro", a1[] = "x/../y", a2[] = "--", a3[] = "-name", a4[] = "--";
    char* argv[] = {a0, a1, a2, a3, a4};
    const CommandLine::Split split = CommandLine::splitAtSeparator(5, argv);
    ASSERT_EQ(split.forQt.size(), 2u);
    EXPECT_STREQ(split.forQt[1], "x/../y");
    EXPECT_EQ(split.afterSeparator, (std::vector<std::string>{"-name", "--"}));

    // The ".." stays in the joined path: if x is a symbolic link, x/../y may name a different file
    // from y.
    const CommandLine::Files files =
        CommandLine::fileArguments({"x/../y", "/abs"}, split.afterSeparator, "/home/user/src");
    EXPECT_FALSE(files.unknownOption);
    EXPECT_EQ(files.paths, (std::vector<std::filesystem::path>{"/home/user/src/x/../y", "/abs",
                                                               "/home/user/src/-name", "/home/user/src/--"}));

    // One unknown option empties the whole list, so "a" is not opened either.
    const CommandLine::Files refused = CommandLine::fileArguments({"a", "-bogus"}, {}, "/w");
    EXPECT_EQ(refused.unknownOption, std::optional<std::string>("-bogus"));
    EXPECT_TRUE(refused.paths.empty());
    EXPECT_EQ(CommandLine::fileArguments({"./-name"}, {}, "/w").paths.front(), "/w/./-name");
}

TEST(OpenRequestRules, CounterSaturatesBothWays)
{
    constexpr int64_t top = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(OpenRequestRules::raisedRequestCount(0), 1);
    // Adding one to the largest value would be signed overflow, which is undefined behaviour, so
    // the count stays there.
    EXPECT_EQ(OpenRequestRules::raisedRequestCount(top), top);
    EXPECT_EQ(OpenRequestRules::loweredRequestCount(1), 0);
    EXPECT_EQ(OpenRequestRules::loweredRequestCount(0), 0);
}

TEST(OpenRequestRules, AnswerOfARequest)
{
    // The others field is empty when no further files were tried, and otherwise tells whether all
    // of them opened.
    struct Case {
        OpenCurrentResult first;
        qsizetype files;
        std::optional<bool> others;
        bool opensOthers;
        OpenRequestReply reply;
    };
    const Case cases[] = {
        {OpenCurrentResult::success, 1, std::nullopt, false, OpenRequestReply::success},
        {OpenCurrentResult::failed, 1, std::nullopt, false, OpenRequestReply::failure},
        {OpenCurrentResult::cancelled, 3, std::nullopt, false, OpenRequestReply::cancel},
        {OpenCurrentResult::success, 3, true, true, OpenRequestReply::success},
        {OpenCurrentResult::success, 3, false, true, OpenRequestReply::failure},
        // The others' flag starts from the first file's outcome.
        {OpenCurrentResult::failed, 2, false, true, OpenRequestReply::failure},
    };
    // A cancelled first file stops the rest, but a failed one does not: with two files the second
    // is still opened, and the reply remains failure.
    for (const Case& c : cases) {
        EXPECT_EQ(OpenRequestRules::opensAdditionalFiles(c.first, c.files), c.opensOthers);
        EXPECT_EQ(OpenRequestRules::replyFor(c.first, c.others), c.reply);
    }
}

TEST(OpenRequestRules, SocketNamesCarryASafeDisplayTag)
{
    // The first argument wins when both are given; the second is used only when the first is
    // empty.
    EXPECT_EQ(OpenRequestRules::displayTag("wayland-0", ":1"), "wayland-0");
    EXPECT_EQ(OpenRequestRules::displayTag("", "localhost:10.0"), "localhost_10.0");
    // Slashes become underscores, so the tag cannot add a folder level to the file names built
    // from it. Dots and hyphens are kept.
    EXPECT_EQ(OpenRequestRules::displayTag("", "../x/y"), ".._x_y");
    EXPECT_EQ(OpenRequestRules::displayTag("", ""), "");
    EXPECT_EQ(OpenRequestRules::socketFileName("t"), "com.brannoc.QuorvanePro.t.socket");
    EXPECT_EQ(OpenRequestRules::lockFileName("t"), "com.brannoc.QuorvanePro.t.lock");
}

} // namespace

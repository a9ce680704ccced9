#include "window/SessionOffsets.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

namespace {

// Settings go to a folder of this process, set before the first QSettings use.
class SessionOffsetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static QTemporaryDir folder;
        static bool isolated = false;
        if (!isolated) {
            qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
            isolated = true;
        }
        settings().clear();
    }
    static QSettings settings() { return QSettings(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro")); }
};

TEST_F(SessionOffsetsTest, KeyIsThePrefixAndThePercentEncodedPathBytes)
{
    struct Case { const char* path; const char* key; };
    const Case cases[] = {
        {"/data/fw.bin", "QuorvanePro.session.offset.%2Fdata%2Ffw.bin"},
        {"/a b/100%~_-.x", "QuorvanePro.session.offset.%2Fa%20b%2F100%25~_-.x"},
        {"/d/\xc3\xa9", "QuorvanePro.session.offset.%2Fd%2F%C3%A9"},
        {"/d/\xff", "QuorvanePro.session.offset.%2Fd%2F%FF"},
        // Not canonicalised: another spelling is another key.
        {"/data/./fw.bin", "QuorvanePro.session.offset.%2Fdata%2F.%2Ffw.bin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionOffsets::key(c.path), QString::fromLatin1(c.key)) << c.path;
    EXPECT_EQ(SessionOffsets::key({}), std::nullopt);
}

TEST_F(SessionOffsetsTest, StoredOffsetsRoundTripAndAreCheckedAgainstTheFile)
{
    using Outcome = SessionOffsets::Lookup::Outcome;
    const auto key = SessionOffsets::key("/data/dir with/fw.bin");
    EXPECT_EQ(SessionOffsets::lookup(std::nullopt, 10).message, QStringLiteral("Current document has no file path."));
    EXPECT_EQ(SessionOffsets::lookup(key, 10).message, QStringLiteral("No saved offset for this file."));

    SessionOffsets::store(key, 100);
    // A fresh settings object reads the value from the file, as a later process would.
    settings().sync();
    SessionOffsets::Lookup found = SessionOffsets::lookup(key, 200);
    EXPECT_EQ(found.outcome, Outcome::found);
    EXPECT_EQ(found.offset, 100);
    EXPECT_EQ(SessionOffsets::lookup(key, 100).offset, 100); // the end position is allowed
    EXPECT_EQ(SessionOffsets::lookup(key, 50).message, QStringLiteral("The saved offset is outside the current file."));
    // Another file, and a key without a path, find nothing; storing without a key writes nothing.
    EXPECT_EQ(SessionOffsets::lookup(SessionOffsets::key("/data/dir with"), 200).outcome, Outcome::noEntry);
    SessionOffsets::store(std::nullopt, 5);
    EXPECT_EQ(settings().allKeys().size(), 1);

    SessionOffsets::store(key, -1);
    EXPECT_EQ(SessionOffsets::lookup(key, 200).outcome, Outcome::outside);
    settings().setValue(*key, QStringLiteral("not a number"));
    EXPECT_EQ(SessionOffsets::lookup(key, 200).outcome, Outcome::outside);
    SessionOffsets::store(key, 0x1'0000'0000);
    EXPECT_EQ(SessionOffsets::lookup(key, 0x2'0000'0000).offset, 0x1'0000'0000);
}

} // namespace

#include "core/StableReadAhead.h"

#include "core/SecureFileAccess.h"

#include "support/ExpectError.h"
#include "support/ReservationProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

namespace fs = std::filesystem;
using namespace SecureFileAccess;

namespace {

std::vector<uint8_t> toVector(const ByteBuffer& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Moves the file's times back, so that a read of it is trusted at once.
void ageFile(const fs::path& path)
{
    const struct timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

// Small and large (the parallel read) files: the snapshot taken is the one a
// normal read gives, the version included, once; the reservation is gone.
TEST(StableReadAhead, TakenForTheSamePathGivesTheNormalReadsBytesAndVersion)
{
    TempDir dir;
    for (const size_t size : {size_t(0), size_t(5), size_t(9) << 20}) {
        const auto bytes = randomBytes(size, uint32_t(size + 1));
        const fs::path file = dir.write("data.bin", bytes);
        const std::optional<int64_t> limit = int64_t(size);
        StableReadAhead ahead(file, limit);
        std::optional<ReadSnapshot> taken = ahead.take(file, limit);
        ASSERT_TRUE(taken) << size;
        const ReadSnapshot normal = readSnapshot(file, limit);
        EXPECT_EQ(toVector(taken->bytes), bytes) << size;
        EXPECT_EQ(taken->status, normal.status) << size;
        EXPECT_DOUBLE_EQ(taken->modificationDate, normal.modificationDate) << size;
        EXPECT_FALSE(ahead.take(file, limit)) << "single use";
        EXPECT_TRUE(outputIsFree(file));
    }
}

// Whatever does not match falls back (nothing taken): another path, another
// limit, a file changed since it was read, a file replaced by another.
TEST(StableReadAhead, AnythingButTheSameUnchangedFileFallsBack)
{
    TempDir dir;
    const fs::path file = dir.write("data.bin", std::string("first"));
    const fs::path other = dir.write("other.bin", std::string("first"));
    ageFile(file);
    ageFile(other);
    {
        StableReadAhead ahead(file, 100);
        EXPECT_FALSE(ahead.take(other, 100));
    }
    {
        StableReadAhead ahead(file, 100);
        EXPECT_FALSE(ahead.take(file, 99));
    }
    {
        StableReadAhead ahead(file, 100);
        EXPECT_FALSE(ahead.take(file, std::nullopt));
    }
    {
        StableReadAhead ahead(file, 100);
        ahead.wait();
        dir.write("data.bin", std::string("changed"));
        ageFile(file);
        EXPECT_FALSE(ahead.take(file, 100));
        EXPECT_EQ(toVector(readSnapshot(file, 100).bytes), (std::vector<uint8_t>{'c', 'h', 'a', 'n', 'g', 'e', 'd'}));
    }
    {
        StableReadAhead ahead(file, 100);
        ahead.wait();
        fs::rename(other, file);
        EXPECT_FALSE(ahead.take(file, 100));
    }
}

// A read that failed hands nothing over: the normal read then raises its own
// error, as it would have without the read ahead.
TEST(StableReadAhead, AFailedReadFallsBackToTheNormalReadsError)
{
    TempDir dir;
    const fs::path large = dir.write("large.bin", std::string("0123456789"));
    StableReadAhead tooLarge(large, 9);
    EXPECT_FALSE(tooLarge.take(large, 9));
    EXPECT_APP_ERROR(readSnapshot(large, 9), 1205, "The selected file exceeds the safe in-memory limit of 9 bytes.");

    const fs::path missing = dir.file("missing.bin");
    StableReadAhead absent(missing, std::nullopt);
    EXPECT_FALSE(absent.take(missing, std::nullopt));
    EXPECT_TRUE(errorFrom([&] { readSnapshot(missing, std::nullopt); }).is(QuorvaneError::posixDomain, ENOENT));

    StableReadAhead folder(dir.path(), std::nullopt);
    EXPECT_FALSE(folder.take(dir.path(), std::nullopt));
    EXPECT_APP_ERROR(readSnapshot(dir.path(), std::nullopt), 1201, "Directories cannot be opened as binary files.");
}

// One never taken is finished and freed when it goes; the file is free again.
TEST(StableReadAhead, OneNeverTakenEndsWithItsOwner)
{
    TempDir dir;
    const fs::path file = dir.write("data.bin", randomBytes(size_t(9) << 20, 3));
    {
        StableReadAhead ahead(file, std::nullopt);
    }
    EXPECT_TRUE(outputIsFree(file));
}

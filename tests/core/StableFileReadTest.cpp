/*
 * Drives readSnapshot, readData, stableBytes and processStableFile over real files and checks that
 * bytes are handed back only when the file stayed the same through the read, and that each refusal
 * carries its exact code and text. A SyscallInjector replaces single system calls while it lives;
 * the hooks mostly forward to SyscallInjector::real() and add a short count, an error or a file
 * change at a chosen call. Since hooks act by call order, every scenario needs a fresh injector
 * and its own counters. Many tests end by checking that the reservation and the descriptors taken
 * for the read were given back, on failure as well as on success.
 */
#include "core/SecureFileAccess.h"

#include "support/ReservationProbe.h"
#include "support/ExpectError.h"
#include "support/SyscallInjector.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace SecureFileAccess;

namespace {

// Taken from the code under test so that sizes built on it stay at the chunk boundary. The literal
// offsets in ProcessingSeesEveryChunkInOrder assume 1,048,576 and must be changed together with
// it.
constexpr int64_t kChunk = stableReadChunkByteCount;
// Goes with code 1204 wherever a test expects a change to be noticed.
const std::string kChanged = "The file changed while it was being read. Try again.";

std::vector<uint8_t> toVector(const ByteBuffer& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}


// ASSERT_EQ leaves only this function, which must therefore return void; the calling test records
// the failure and goes on.
void appendTo(const fs::path& path, size_t count)
{
    // Without O_CREAT the file must already exist, and O_APPEND puts the bytes at its current end,
    // so existing bytes stay untouched.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    const std::vector<uint8_t> extra(count, 0x5A);
    ASSERT_EQ(::write(fd, extra.data(), extra.size()), ssize_t(count));
    ::close(fd);
}

// Runs `change` once, right after the first chunk of the read has arrived.
void changeAfterFirstChunk(SyscallInjector& injector, std::function<void()> change)
{
    // The flag is shared because the hook outlives this function and a std::function may be
    // copied; with a plain captured bool each copy would run the change once.
    auto done = std::make_shared<bool>(false);
    injector.read = [done, change](int fd, void* buffer, size_t count) {
        // The real read comes first, so the first chunk holds the old bytes and only what follows
        // meets the changed file.
        const ssize_t got = SyscallInjector::real().read(fd, buffer, count);
        // Set before the change runs, so a read made through the injector from inside the change
        // cannot start it again.
        if (!*done) {
            *done = true;
            change();
        }
        return got;
    };
}

} // namespace

TEST(StableRead, ReadsWholeFilesAroundTheChunkBoundary)
{
    TempDir dir;
    // With a chunk of 1,048,576 bytes these are 0, 1, 1,048,575, 1,048,576, 1,048,577 and
    // 3,145,745 bytes: empty, just around one full chunk, and several chunks with a short tail.
    for (const int64_t size : {int64_t(0), int64_t(1), kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 17}) {
        const auto bytes = randomBytes(size_t(size), uint32_t(size));
        const auto file = dir.write("data.bin", bytes);
        const ReadSnapshot snapshot = readSnapshot(file, std::nullopt);
        EXPECT_EQ(toVector(snapshot.bytes), bytes) << size;
        EXPECT_EQ(snapshot.status, fileStatus(file, true));
        EXPECT_DOUBLE_EQ(snapshot.modificationDate, snapshot.status.modificationDate());
        // The limit equals the file size, which must be accepted because the limit is inclusive;
        // for the empty file that means a limit of 0.
        const QByteArray data = readData(file, size);
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), bytes) << size;
        EXPECT_TRUE(outputIsFree(file));
    }
}

TEST(StableRead, ShortReadsAndInterruptionsLoseNothing)
{
    TempDir dir;
    const auto bytes = randomBytes(size_t(2 * kChunk + 5), 7);
    const auto file = dir.write("data.bin", bytes);
    SyscallInjector injector;
    int calls = 0;
    injector.read = [&](int fd, void* buffer, size_t count) -> ssize_t {
        // Calls 3, 6, 9 and so on fail, so a retry gets through at the next call. An interruption
        // that moved the offset or ended the read would show as missing bytes.
        if (++calls % 3 == 0)
            return failWith(EINTR);
        // At most 77,777 bytes arrive per call, so a full chunk of 1,048,576 bytes takes at least
        // 14 successful reads.
        return SyscallInjector::real().read(fd, buffer, std::min<size_t>(count, 77777));
    };
    EXPECT_EQ(toVector(readSnapshot(file, std::nullopt).bytes), bytes);
}

TEST(StableRead, Limits)
{
    TempDir dir;
    const auto empty = dir.write("empty.bin", "");
    const auto one = dir.write("one.bin", "1");
    const auto ten = dir.write("ten.bin", "0123456789");

    // Refused before anything is opened: even a missing file gives this.
    EXPECT_APP_ERROR(stableBytes(dir.file("missing"), -1), 1205, "The file size limit is invalid.");
    EXPECT_APP_ERROR(readSnapshot(one, -1), 1205, "The file size limit is invalid.");
    // Zero is a valid limit that admits just the empty file; only negative limits are refused as
    // invalid.
    EXPECT_TRUE(readSnapshot(empty, 0).bytes.empty());
    EXPECT_APP_ERROR(readSnapshot(one, 0), 1205, "The selected file exceeds the safe in-memory limit of 0 bytes.");
    EXPECT_EQ(readSnapshot(ten, 10).bytes.size(), 10u);
    // Ten bytes against a limit of 9 is the smallest excess, the counterpart of the accepted limit
    // of 10 above.
    EXPECT_APP_ERROR(readData(ten, 9), 1205, "The selected file exceeds the safe in-memory limit of 9 bytes.");
    EXPECT_TRUE(outputIsFree(ten));
}

TEST(StableRead, ValidationOfWhatIsRead)
{
    TempDir dir;
    const auto file = dir.write("data.bin", "abc");
    fs::create_directory(dir.file("folder"));
    fs::create_symlink(file, dir.file("link"));
    fs::create_symlink(dir.file("folder"), dir.file("folder-link"));
    // Nothing ever opens this FIFO for writing, so an ordinary blocking open for reading would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);

    validateReadableFileURL(file);
    validateReadableFileURL(dir.file("link"));
    // Links are followed: the bytes come from the target, and a link to a folder is refused below
    // as a directory.
    EXPECT_EQ(toVector(readSnapshot(dir.file("link"), std::nullopt).bytes), (std::vector<uint8_t>{'a', 'b', 'c'}));

    const std::string directoryText = "Directories cannot be opened as binary files.";
    const std::string regularText = "Only regular files can be opened as binary documents.";
    EXPECT_APP_ERROR(validateReadableFileURL(dir.file("folder")), 1201, directoryText);
    EXPECT_APP_ERROR(validateReadableFileURL(dir.file("folder-link")), 1201, directoryText);
    EXPECT_APP_ERROR(validateReadableFileURL(dir.file("fifo")), 1203, regularText);
    // A character device: it exists and can be opened, but it is not a regular file, so it gets
    // the same refusal as the FIFO.
    EXPECT_APP_ERROR(validateReadableFileURL("/dev/null"), 1203, regularText);
    EXPECT_POSIX_ERROR(validateReadableFileURL(dir.file("missing")), ENOENT, "");
    EXPECT_APP_ERROR(validateReadableFileURL({}), 1200, "The selected item is not a local file URL.");
    EXPECT_APP_ERROR(readSnapshot({}, std::nullopt), 1200, "The selected item is not a local file URL.");

    // The read itself refuses what validation would: a FIFO is never waited on.
    EXPECT_APP_ERROR(stableBytes(dir.file("fifo"), std::nullopt), 1203, regularText);
    EXPECT_POSIX_ERROR(stableBytes(dir.file("missing"), std::nullopt), ENOENT,
                       "Could not open the selected file for reading.");

    {
        // Readability as the kernel answers it (root reads mode-000 files, so inject the refusal too).
        SyscallInjector injector;
        injector.faccessat = [](int, const char*, int, int) { return failWith(EACCES); };
        EXPECT_APP_ERROR(validateReadableFileURL(file), 1202, "The selected file is not readable.");
    }
    // Root passes permission checks whatever the mode is, so these cases would not fail as
    // expected when run as root.
    if (::geteuid() != 0) {
        const auto locked = dir.write("locked.bin", "secret");
        fs::permissions(locked, fs::perms::none);
        EXPECT_APP_ERROR(validateReadableFileURL(locked), 1202, "The selected file is not readable.");
        // An unreadable folder must still be reported as a directory (1201), not as unreadable
        // (1202), so the kind of item is decided before its readability.
        fs::permissions(dir.file("folder"), fs::perms::none);
        EXPECT_APP_ERROR(validateReadableFileURL(dir.file("folder")), 1201, directoryText);
        // Restored so that the folder can be listed and removed again.
        fs::permissions(dir.file("folder"), fs::perms::owner_all);

        // Permission removed between the check and the open.
        SyscallInjector injector;
        // The real answer is taken before the mode is cleared, so the check reports the file as
        // readable and the refusal comes from the open, with EACCES instead of 1202.
        injector.faccessat = [&](int d, const char* p, int m, int f) {
            const int result = SyscallInjector::real().faccessat(d, p, m, f);
            fs::permissions(file, fs::perms::none);
            return result;
        };
        EXPECT_POSIX_ERROR(readSnapshot(file, std::nullopt), EACCES, "Could not open the selected file for reading.");
        // Gives back the access that the hook took away.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST(StableRead, RefusesAFileChangedDuringTheRead)
{
    TempDir dir;
    // One and a half chunks, so half a chunk is still unread when the change strikes after the
    // first one.
    const size_t size = size_t(kChunk + kChunk / 2);
    const auto original = randomBytes(size, 1);

    // One way of changing the file in mid-read, with the limit given to the reader and the error
    // that must result.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::optional<int64_t> limit;
        int64_t code;
        std::string text;
    };
    // Growth is judged against the limit. The file has 1,572,864 bytes and grows by 10: with 100
    // bytes of headroom it still fits and counts as changed (1204), with 5 bytes it is over the
    // limit and gives 1205.
    const Case cases[] = {
        {"grown", [](const fs::path& p) { appendTo(p, 10); }, std::nullopt, 1204, kChanged},
        {"grown within the limit", [](const fs::path& p) { appendTo(p, 10); }, int64_t(size) + 100, 1204, kChanged},
        {"grown past the limit", [](const fs::path& p) { appendTo(p, 10); }, int64_t(size) + 5, 1205,
         "The selected file exceeds the safe in-memory limit of " + std::to_string(size + 5) + " bytes."},
        {"shrunk", [](const fs::path& p) { ASSERT_EQ(::truncate(p.c_str(), 100), 0); }, std::nullopt, 1204, kChanged},
        {"rewritten with the same size",
         [](const fs::path& p) {
             // No O_TRUNC, and two bytes are overwritten in place, so the size cannot reveal the
             // change.
             const int fd = ::open(p.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "XY", 2, 0), 2);
             // A distinct mtime, so the coarse timestamp clock cannot hide the change.
             const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 5}};
             ASSERT_EQ(::futimens(fd, times), 0);
             ::close(fd);
         },
         std::nullopt, 1204, kChanged},
        {"replaced by rename",
         [&](const fs::path& p) {
             // The open descriptor still delivers the old file in full, but the path now names
             // another file with equal bytes. The rename uses up other.bin, so the copy succeeds
             // again for the next reader.
             const auto other = p.parent_path() / "other.bin";
             std::filesystem::copy_file(p, other);
             ASSERT_EQ(::rename(other.c_str(), p.c_str()), 0);
         },
         std::nullopt, 1204, kChanged},
        {"deleted", [](const fs::path& p) { fs::remove(p); }, std::nullopt, 1204, kChanged},
    };

    // Counted before any read, so a descriptor leaked in one case fails the comparison at the end
    // of that case.
    const int descriptorsBefore = openDescriptorCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write("data.bin", original);
        using Reader = std::function<void()>;
        // Each entry point faces every change. They hold references to the case and the path, so
        // they must be run within this iteration.
        const Reader readers[] = {
            [&] { (void)readSnapshot(file, c.limit); },
            [&] { (void)readData(file, c.limit); },
            [&] {
                (void)processStableFile(
                    file, c.limit, [](int64_t) { return int64_t(0); },
                    [](int64_t& seen, std::span<const uint8_t> chunk, int64_t) { seen += int64_t(chunk.size()); });
            },
        };
        for (const auto& read : readers) {
            // The previous reader's run left the file changed, or removed it, so each reader
            // starts from the original bytes.
            dir.write("data.bin", original);
            SyscallInjector injector;
            changeAfterFirstChunk(injector, [&] { c.change(file); });
            EXPECT_APP_ERROR(read(), c.code, c.text);
        }
        // Nothing is left behind: the claim is given back and no descriptor stays open.
        EXPECT_TRUE(outputIsFree(file));
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
        // Catches stray files such as a left-over other.bin. After the deletion case there is no
        // entry to compare.
        for (const auto& name : dir.entries())
            EXPECT_EQ(name, "data.bin");
    }
}

TEST(StableRead, ChangedStatusAloneIsAChange)
{
    TempDir dir;
    // One byte remains after the first chunk, so the read is still under way when the permissions
    // change.
    const auto file = dir.write("data.bin", randomBytes(size_t(kChunk + 1), 2));
    SyscallInjector injector;
    changeAfterFirstChunk(injector, [&] {
        // Only the status change time moves.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    });
    // Size, bytes and modification time are all as before, so comparing only those would accept
    // this file.
    EXPECT_APP_ERROR(readSnapshot(file, std::nullopt), 1204, kChanged);
}

TEST(StableRead, SystemCallFailures)
{
    TempDir dir;
    const auto file = dir.write("data.bin", randomBytes(size_t(kChunk + 3), 3));
    const int descriptorsBefore = openDescriptorCount();
    {
        SyscallInjector injector;
        injector.open = [](const char*, int, mode_t) { return failWith(EMFILE); };
        EXPECT_POSIX_ERROR(readSnapshot(file, std::nullopt), EMFILE, "Could not open the selected file for reading.");
    }
    {
        SyscallInjector injector;
        injector.read = [](int, void*, size_t) -> ssize_t { return failWith(EIO); };
        EXPECT_POSIX_ERROR(readSnapshot(file, std::nullopt), EIO, "Could not read the selected file.");
    }
    {
        // The growth probe's read fails the same way.
        SyscallInjector injector;
        // Counts delivered bytes. Once all kChunk + 3 have arrived, the next read can only be the
        // one that looks for data past the expected end, and that one fails.
        int64_t total = 0;
        injector.read = [&](int fd, void* buffer, size_t count) -> ssize_t {
            if (total == kChunk + 3)
                return failWith(EIO);
            const ssize_t got = SyscallInjector::real().read(fd, buffer, count);
            total += got;
            return got;
        };
        EXPECT_POSIX_ERROR(readSnapshot(file, std::nullopt), EIO, "Could not read the selected file.");
    }
    for (const int failingCall : {1, 2}) {
        // The first fstat (after the open) and the final one raise their own error.
        SyscallInjector injector;
        int calls = 0;
        // The counter goes up before the comparison, so failingCall 1 hits the first fstat and 2
        // the second, while the other call stays real.
        injector.fstat = [&](int fd, struct stat* st) {
            return ++calls == failingCall ? failWith(EOVERFLOW) : SyscallInjector::real().fstat(fd, st);
        };
        EXPECT_POSIX_ERROR(stableBytes(file, std::nullopt), EOVERFLOW, "");
    }
    {
        // The path status at the end failing is a change.
        SyscallInjector injector;
        // The bytes are read without trouble, and the expected 1204 instead of EACCES shows that
        // this error is not passed on.
        injector.fstatat = [](int, const char*, struct stat*, int) { return failWith(EACCES); };
        EXPECT_APP_ERROR(stableBytes(file, std::nullopt), 1204, kChanged);
    }
    {
        // A grown file whose new status cannot be read is a change, not a limit failure.
        SyscallInjector injector;
        // The file grows to kChunk + 103 bytes, over the limit of kChunk + 10, so a readable
        // status would give 1205. This block stays last because the blocks above count on a length
        // of kChunk + 3.
        changeAfterFirstChunk(injector, [&] { appendTo(file, 100); });
        int calls = 0;
        injector.fstat = [&](int fd, struct stat* st) {
            return ++calls == 2 ? failWith(EIO) : SyscallInjector::real().fstat(fd, st);
        };
        EXPECT_APP_ERROR(stableBytes(file, kChunk + 10), 1204, kChanged);
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    EXPECT_TRUE(outputIsFree(file));
}

TEST(StableRead, ProcessingSeesEveryChunkInOrder)
{
    TempDir dir;
    // Two and a half chunks of 1,048,576 bytes: two full ones and a last one of 524,288, starting
    // at offset 2,097,152.
    const auto bytes = randomBytes(2'621'440, 4);
    const auto file = dir.write("data.bin", bytes);

    struct State {
        // Starts at -1, a count no file can have, so a state not built from the real byte count is
        // noticed, even for the empty file.
        int64_t expected = -1;
        std::vector<int64_t> offsets;
        std::vector<uint8_t> copy;
    };
    // Receives the byte count and builds the state that is then passed by reference to each
    // process call and returned at the end.
    auto makeState = [](int64_t count) {
        State state;
        state.expected = count;
        return state;
    };
    auto process = [](State& state, std::span<const uint8_t> chunk, int64_t offset) {
        state.offsets.push_back(offset);
        state.copy.insert(state.copy.end(), chunk.begin(), chunk.end());
    };
    const State state = processStableFile(file, std::nullopt, makeState, process);
    EXPECT_EQ(state.expected, 2'621'440);
    EXPECT_EQ(state.offsets, (std::vector<int64_t>{0, 1'048'576, 2'097'152}));
    EXPECT_EQ(state.copy, bytes);

    // With nothing to read the state is still made, with a count of 0, but process is not called.
    const State empty = processStableFile(dir.write("empty.bin", ""), 0, makeState, process);
    EXPECT_EQ(empty.expected, 0);
    EXPECT_TRUE(empty.offsets.empty());

    // The caller's own failure passes through unchanged and the claim is given back.
    EXPECT_APP_ERROR(processStableFile(
                         file, std::nullopt, makeState,
                         [](State&, std::span<const uint8_t>, int64_t offset) {
                             // Lets the first chunk pass and throws on the second, so the failure
                             // happens with the read half done.
                             if (offset > 0)
                                 throw QuorvaneError::app(42, QStringLiteral("stop"));
                         }),
                     42, "stop");
    EXPECT_TRUE(outputIsFree(file));
}

TEST(StableRead, ReservationComesFirst)
{
    TempDir dir;
    const auto file = dir.write("data.bin", "abc");
    fs::create_directory(dir.file("folder"));
    // Held until the reset below; during that time each reader must refuse with 1208.
    auto output = reserveOutputURL(file);
    const std::string text = "data.bin is currently being written by another save or export. Wait for that operation "
                             "to finish before opening or reading it.";
    // The limit of -1 would give 1205 by itself; getting 1208 proves that the reservation is
    // checked before the limit.
    EXPECT_APP_ERROR(readSnapshot(file, -1), 1208, text);
    EXPECT_APP_ERROR(readData(file, std::nullopt), 1208, text);
    EXPECT_APP_ERROR(processStableFile(
                         file, std::nullopt, [](int64_t) { return 0; }, [](int&, std::span<const uint8_t>, int64_t) {}),
                     1208, text);
    // Releases the claim, without which the read below would be refused as well.
    output.reset();

    // While a read runs, the file cannot be reserved for output.
    SyscallInjector injector;
    bool refused = false;
    // Tries to reserve from inside the read, when the reader's claim must be in force. The error
    // is caught here so that the read itself goes on normally.
    injector.read = [&](int fd, void* buffer, size_t count) {
        try {
            reserveOutputURL(file);
        } catch (const QuorvaneError& error) {
            refused = error.code() == 1207;
        }
        return SyscallInjector::real().read(fd, buffer, count);
    };
    (void)readSnapshot(file, std::nullopt);
    EXPECT_TRUE(refused);
}

namespace {

// What a read that overlaps a write sees: the kernel moved the times when the
// write began, so the status stays as it was while the bytes change. The first
// pass is handed bytes the file does not hold (as if a chunk was copied in
// mid-write); only a second pass can tell.
struct TornFirstPass {
    // The hooks hold a pointer to this object, so it must stay in place and outlive every read
    // made through the injector.
    explicit TornFirstPass(SyscallInjector& injector)
    {
        injector.read = [this](int fd, void* buffer, size_t count) {
            const ssize_t got = SyscallInjector::real().read(fd, buffer, count);
            // An empty read at the end of the file is not counted. Only the first read that brings
            // data is altered, by flipping all bits of its middle byte, which always makes it
            // differ.
            if (got > 0 && reads++ == 0)
                static_cast<uint8_t*>(buffer)[got / 2] ^= 0xFF;
            return got;
        };
        injector.pread = [this](int fd, void* buffer, size_t count, off_t offset) {
            const ssize_t got = SyscallInjector::real().pread(fd, buffer, count, offset);
            // Alters the first pread only if no read has delivered data yet, as when a large file
            // is read in parallel parts. After a read has been counted, preads belong to the
            // second pass and must show the true bytes, or the two passes could agree.
            if (got > 1 && reads == 0 && preads++ == 0)
                static_cast<uint8_t*>(buffer)[got / 2] ^= 0xFF;
            return got;
        };
    }
    // Besides marking the first read, this tells the pread hook whether the first pass went
    // through read.
    int reads = 0;
    int preads = 0;
};

// The status as if the file had last changed ten seconds ago.
void changedLongAgo(SyscallInjector& injector)
{
    // A file's status change time cannot be set through the file system calls, so it is moved in
    // the reported status instead.
    injector.fstat = [](int fd, struct stat* st) {
        const int result = SyscallInjector::real().fstat(fd, st);
        st->st_ctim.tv_sec -= 10;
        return result;
    };
    // Shifted by the same ten seconds as in fstat; otherwise the status of the path and that of
    // the descriptor would disagree and look like a change.
    injector.fstatat = [](int d, const char* p, struct stat* st, int f) {
        const int result = SyscallInjector::real().fstatat(d, p, st, f);
        st->st_ctim.tv_sec -= 10;
        return result;
    };
}

} // namespace

// A file changed just before its read is read twice and accepted only when both
// passes agree; one changed earlier is read once.
TEST(StableRead, AFileChangedJustBeforeTheReadMustReadTheSameTwice)
{
    TempDir dir;
    // Below and above the size read in parallel parts; a streaming read too.
    for (const size_t size : {size_t(3 * kChunk + 5), size_t(8 << 20) + 3}) {
        SCOPED_TRACE(size);
        const auto bytes = randomBytes(size, 21);
        // Writing the file makes its change time recent, which is what puts the reads below into
        // the two-pass case.
        const auto file = dir.write("data.bin", bytes);
        {
            SyscallInjector injector;
            TornFirstPass torn(injector);
            EXPECT_APP_ERROR(readSnapshot(file, std::nullopt), 1204, kChanged);
        }
        {
            SyscallInjector injector;
            TornFirstPass torn(injector);
            EXPECT_APP_ERROR(readData(file, std::nullopt), 1204, kChanged);
        }
        {
            SyscallInjector injector;
            TornFirstPass torn(injector);
            EXPECT_APP_ERROR(processStableFile(
                                 file, std::nullopt, [](int64_t) { return 0; },
                                 [](int&, std::span<const uint8_t>, int64_t) {}),
                             1204, kChanged);
        }
        // Untouched bytes read the same twice.
        EXPECT_EQ(toVector(readSnapshot(file, std::nullopt).bytes), bytes);
        // Summing the chunk sizes shows that process sees each byte once, although the file is
        // read twice.
        int64_t streamed = processStableFile(
            file, std::nullopt, [](int64_t) { return int64_t(0); },
            [](int64_t& total, std::span<const uint8_t> chunk, int64_t) { total += int64_t(chunk.size()); });
        EXPECT_EQ(streamed, int64_t(size));

        // Changed long ago: one pass, no second read.
        SyscallInjector injector;
        changedLongAgo(injector);
        int preads = 0;
        injector.pread = [&](int fd, void* buffer, size_t count, off_t offset) {
            ++preads;
            return SyscallInjector::real().pread(fd, buffer, count, offset);
        };
        EXPECT_EQ(toVector(readSnapshot(file, std::nullopt).bytes), bytes);
        // For 8,388,611 bytes this is 9 parts plus 1, so at most 18 preads are allowed; the
        // smaller size has no parallel parts and may use up to 8. It is an upper bound, not an
        // exact count.
        const int parallelReads = size >= (size_t(8) << 20) ? int((size + kChunk - 1) / kChunk) + 1 : 0;
        EXPECT_LE(preads, parallelReads + 8) << "a single pass";
    }
}

// A writer thread rewrites the file in chunks, each version one byte value, with
// pauses between versions: every accepted read holds one version whole.
TEST(StableRead, AReadOverlappingAChunkedRewriteIsNeverAcceptedTorn)
{
    TempDir dir;
    // Each version takes 64 writes of 64 KiB, leaving many points at which a read can overlap a
    // half-finished version.
    constexpr size_t size = size_t(4) << 20;
    constexpr size_t chunk = 64 * 1024;
    const auto file = dir.write("data.bin", std::vector<uint8_t>(size, 0));
    std::atomic<bool> done{false};
    std::atomic<uint8_t> lastVersion{0};
    std::thread writer([&] {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        std::vector<uint8_t> block(chunk);
        for (uint8_t version = 1; version <= 6; ++version) {
            std::fill(block.begin(), block.end(), version);
            for (size_t offset = 0; offset < size; offset += chunk)
                ASSERT_EQ(::pwrite(fd, block.data(), chunk, off_t(offset)), ssize_t(chunk));
            // Stored only after the version is complete, so it never names one that is still being
            // written.
            lastVersion = version;
            // The pause leaves the file at rest for a while, giving reads a chance to be accepted
            // between versions.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        ::close(fd);
        done = true;
    });
    int accepted = 0;
    int refused = 0;
    while (!done) {
        try {
            const ReadSnapshot snapshot = readSnapshot(file, std::nullopt);
            const uint8_t first = snapshot.bytes.front();
            // Every version is one repeated byte, so a mix shows in the count: half version 2 and
            // half version 3 would give 2,097,152 instead of 4,194,304.
            EXPECT_EQ(std::count(snapshot.bytes.begin(), snapshot.bytes.end(), first), ptrdiff_t(size))
                << "a torn read was accepted";
            ++accepted;
        } catch (const QuorvaneError& error) {
            // Being changed during the read is the only acceptable reason for a refusal here.
            EXPECT_EQ(error.code(), 1204);
            ++refused;
        }
    }
    // After the join no write can follow, so the read below must succeed and hold the last
    // version.
    writer.join();
    // At rest the file reads whole, as the last version.
    const ReadSnapshot last = readSnapshot(file, std::nullopt);
    EXPECT_EQ(std::count(last.bytes.begin(), last.bytes.end(), lastVersion.load()), ptrdiff_t(size));
    // How many reads succeed or are refused depends on timing, so the counts are recorded and not
    // asserted.
    RecordProperty("accepted", accepted);
    RecordProperty("refused", refused);
}

/*
 * Drives writeDocumentBytes against real files in a temporary directory, with SyscallInjector
 * replacing single system calls to count them, shorten them or make them fail. Where an injected
 * call forwards to SyscallInjector::real(), the file system still changes and the contents can be
 * compared afterwards. The steps under test are a look at the path, open, a check of the opened
 * file, truncation, writing, sync and close; files are swapped or errors raised between them. What
 * a failure leaves on disk depends on whether truncation had already happened.
 */
#include "core/SecureFileAccess.h"

#include "support/ExpectError.h"
#include "support/SyscallInjector.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace SecureFileAccess;

namespace {

const std::string kOpenFailed = "Could not open the document output file.";
const std::string kNotRegular = "The document output destination must be a regular file.";
const std::string kWriteFailed = "Could not write the document data.";

// Returns a view into the caller's string, not a copy. A literal argument makes a temporary string
// that lives until the end of the full expression, long enough for the call it is passed to; a
// span kept in a variable would dangle.
std::span<const uint8_t> asBytes(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

TEST(DocumentWrite, CreatesOrReplacesContentsExactly)
{
    TempDir dir;
    const auto fresh = dir.file("new.bin");
    writeDocumentBytes(asBytes("hello"), fresh);
    EXPECT_EQ(TempDir::read(fresh), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));

    // A longer existing file ends exactly as long as the document, in place.
    const auto existing = dir.write("old.bin", std::string(1000, 'x'));
    // An unchanged inode after the write shows that the file was rewritten in place and not
    // replaced by a renamed temporary file.
    const auto inode = fileStatus(existing, false).inode;
    writeDocumentBytes(asBytes("abc"), existing);
    EXPECT_EQ(TempDir::read(existing), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(fileStatus(existing, false).inode, inode);

    // An empty document creates or truncates without any write call.
    SyscallInjector injector;
    int writes = 0;
    injector.write = [&](int fd, const void* b, size_t n) {
        ++writes;
        return SyscallInjector::real().write(fd, b, n);
    };
    writeDocumentBytes({}, existing);
    writeDocumentBytes({}, dir.file("empty.bin"));
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(fs::file_size(existing), 0u);
    EXPECT_EQ(fs::file_size(dir.file("empty.bin")), 0u);
}

TEST(DocumentWrite, WritesInBoundedChunksAndContinuesShortOrInterruptedWrites)
{
    TempDir dir;
    const auto bytes = randomBytes(20'000'000, 9);
    const auto file = dir.file("big.bin");
    SyscallInjector injector;
    std::vector<size_t> requests;
    // Request 2 fails with EINTR before writing a byte and request 3 writes half of what it was
    // asked, so the writer has to repeat the one and continue the other from the right offset.
    injector.write = [&](int fd, const void* b, size_t n) -> ssize_t {
        requests.push_back(n);
        if (requests.size() == 2)
            return failWith(EINTR);
        // Every third call writes only part of what it was asked.
        const size_t part = requests.size() % 3 == 0 ? n / 2 : n;
        return SyscallInjector::real().write(fd, b, part);
    };
    writeDocumentBytes(bytes, file);
    EXPECT_EQ(TempDir::read(file), bytes);
    for (const size_t n : requests)
        EXPECT_LE(n, size_t(writeChunkByteCount));
    EXPECT_EQ(requests.front(), size_t(8'388'608));
    // A short write is finished inside its own chunk. The requests are 8,388,608 written whole,
    // 8,388,608 interrupted, 8,388,608 of which 4,194,304 are written, 4,194,304 for the rest, and
    // then 20,000,000 - 2 * 8,388,608 = 3,222,784.
    EXPECT_EQ(requests.back(), size_t(3'222'784));
}

TEST(DocumentWrite, RefusesWhatIsNotARegularFileBeforeOpeningIt)
{
    TempDir dir;
    const auto target = dir.write("target.bin", "keep");
    fs::create_symlink(target, dir.file("link"));
    fs::create_directory(dir.file("folder"));
    // Opening a FIFO for writing blocks until a reader appears, so a check made only after the
    // open could hang here.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);

    SyscallInjector injector;
    int opens = 0;
    injector.open = [&](const char* p, int f, mode_t m) {
        ++opens;
        return SyscallInjector::real().open(p, f, m);
    };
    EXPECT_POSIX_ERROR(writeDocumentBytes(asBytes("new"), dir.file("link")), ELOOP, kOpenFailed);
    EXPECT_APP_ERROR(writeDocumentBytes(asBytes("new"), dir.file("folder")), 1210, kNotRegular);
    EXPECT_APP_ERROR(writeDocumentBytes(asBytes("new"), dir.file("fifo")), 1210, kNotRegular);
    EXPECT_APP_ERROR(writeDocumentBytes(asBytes("new"), "/dev/null"), 1210, kNotRegular);
    EXPECT_EQ(opens, 0);
    EXPECT_POSIX_ERROR(writeDocumentBytes(asBytes("new"), dir.file("missing/x")), ENOENT, kOpenFailed);
    EXPECT_POSIX_ERROR(writeDocumentBytes(asBytes("new"), target / "x"), ENOTDIR, kOpenFailed);
    // The length 3 keeps the NUL inside the path; read as a C string it would end after the first
    // letter and name another file.
    EXPECT_POSIX_ERROR(writeDocumentBytes(asBytes("new"), fs::path(std::string("a\0b", 3))), EINVAL, kOpenFailed);
    EXPECT_APP_ERROR(writeDocumentBytes(asBytes("new"), {}), 1205, "Document output must be a local file URL.");
    EXPECT_EQ(TempDir::read(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

TEST(DocumentWrite, NeverTruncatesAFileThatTookThePlaceOfTheOneSeen)
{
    TempDir dir;
    const auto file = dir.write("doc.bin", "original");
    const auto intruder = dir.write("intruder.bin", "intruder");
    {
        // Replaced between the look and the open: refused, nothing truncated.
        SyscallInjector injector;
        injector.open = [&](const char* p, int f, mode_t m) {
            // Both files are regular, so their type does not tell them apart; the refusal has to
            // come from the opened file not being the one seen.
            fs::rename(intruder, file);
            return SyscallInjector::real().open(p, f, m);
        };
        EXPECT_APP_ERROR(writeDocumentBytes(asBytes("new"), file), 1210, kNotRegular);
        EXPECT_EQ(TempDir::read(file), (std::vector<uint8_t>{'i', 'n', 't', 'r', 'u', 'd', 'e', 'r'}));
    }
    {
        // Appeared between the look and the open: the exclusive create refuses it.
        const auto missing = dir.file("late.bin");
        SyscallInjector injector;
        injector.open = [&](const char* p, int f, mode_t m) {
            dir.write("late.bin", "late");
            return SyscallInjector::real().open(p, f, m);
        };
        EXPECT_POSIX_ERROR(writeDocumentBytes(asBytes("new"), missing), EEXIST, kOpenFailed);
        EXPECT_EQ(TempDir::read(missing), (std::vector<uint8_t>{'l', 'a', 't', 'e'}));
    }
}

TEST(DocumentWrite, EveryFailureIsReportedAndClosesTheFileOnce)
{
    TempDir dir;
    const auto file = dir.write("doc.bin", "original");
    const std::string document(100, 'd');

    struct Case {
        const char* name;
        std::function<void(SyscallInjector&)> inject;
        int errorNumber;
        std::string text;
        // True when the failing step comes after ftruncate has succeeded, so the old eight bytes
        // are already gone.
        bool truncated;
    };
    const Case cases[] = {
        {"fstat", [](SyscallInjector& i) { i.fstat = [](int, struct stat*) { return failWith(EIO); }; }, EIO,
         "Could not validate the document output file.", false},
        {"ftruncate", [](SyscallInjector& i) { i.ftruncate = [](int, off_t) { return failWith(EPERM); }; }, EPERM,
         "Could not prepare the document output file.", false},
        {"write", [](SyscallInjector& i) { i.write = [](int, const void*, size_t) -> ssize_t { return failWith(ENOSPC); }; },
         ENOSPC, kWriteFailed, true},
        {"write of nothing", [](SyscallInjector& i) { i.write = [](int, const void*, size_t) -> ssize_t { return 0; }; },
         EIO, "The document write stopped before all data was saved.", true},
        {"fsync", [](SyscallInjector& i) { i.fsync = [](int) { return failWith(EIO); }; }, EIO, kWriteFailed, true},
        {"close",
         [](SyscallInjector& i) {
             i.close = [](int fd) {
                 // The descriptor is really closed before the error is reported; otherwise the
                 // descriptor count below would rise by one.
                 SyscallInjector::real().close(fd);
                 return failWith(EIO);
             };
         },
         EIO, kWriteFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases truncate the file, so each one starts from the same contents again.
        dir.write("doc.bin", "original");
        const int descriptorsBefore = openDescriptorCount();
        {
            SyscallInjector injector;
            c.inject(injector);
            std::vector<int> closed;
            // The close case brings its own replacement. Copying it first and capturing the copy
            // by value lets the counting wrapper call it; calling injector.close from inside would
            // recurse.
            auto inner = injector.close;
            injector.close = [&closed, inner](int fd) {
                closed.push_back(fd);
                return inner ? inner(fd) : SyscallInjector::real().close(fd);
            };
            EXPECT_POSIX_ERROR(writeDocumentBytes(asBytes(document), file), c.errorNumber, c.text);
            ASSERT_EQ(closed.size(), 1u);
        }
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
        if (!c.truncated) {
            EXPECT_EQ(TempDir::read(file).size(), 8u);
        }
    }
}

TEST(DocumentWrite, InterruptedCloseCountsAsClosed)
{
    TempDir dir;
    SyscallInjector injector;
    int closes = 0;
    injector.close = [&](int fd) {
        ++closes;
        // Linux frees the descriptor even when close reports EINTR. A second try could hit a
        // number already reused by another thread, so the save counts as done and no error is
        // thrown.
        SyscallInjector::real().close(fd);
        return failWith(EINTR);
    };
    writeDocumentBytes(asBytes("saved"), dir.file("doc.bin"));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(TempDir::read(dir.file("doc.bin")), (std::vector<uint8_t>{'s', 'a', 'v', 'e', 'd'}));
}

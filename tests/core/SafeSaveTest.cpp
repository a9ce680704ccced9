/*
 * Saves documents into a temporary folder and checks what is on disk afterwards. In the usual path
 * a writer callback fills a temporary file, which is synced, given its final mode and renamed over
 * the destination. System call hooks make single steps fail, and callbacks that touch the files
 * play the part of another program. Further tests cover the rewrite in place, which needs consent
 * when a file exists, and the owner, group, attributes and access control list carried over to the
 * new file.
 */
#include "core/SafeSave.h"
#include "core/SecureFileAccess.h"
#include "support/FileAttributes.h"
#include "support/SyscallInjector.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Target = SecureFileAccess::DocumentWriteTarget;

namespace {

const QString kOpenFailed = QStringLiteral("Could not open the document output file.");

// The braces pick the vector's iterator range constructor, since iterators cannot become a list of
// bytes. The result holds the characters without a terminating zero.
std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Uses lstat, so a symbolic link is described itself and not its target. If the call fails, the
// test is marked failed but goes on with a zeroed struct.
struct stat lstatOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Looks for the marker anywhere in the name. Callers pass the last path component alone, so a
// folder name further up cannot match.
bool isTemporaryName(const std::string& name)
{
    return name.find(".quorvane.") != std::string::npos;
}

// Looks at the folder itself and not below it, so tests that save into a subfolder must pass that
// subfolder.
std::vector<std::string> temporaryFilesIn(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (isTemporaryName(entry.path().filename().native()))
            found.push_back(entry.path().filename().native());
    return found;
}

// Truncates and rewrites the existing file, so its inode stays the same. The stream is a temporary
// object that is flushed and closed at the end of the statement, so a stat right after it sees the
// final size.
void replaceContents(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The document write of fixed bytes, as the document hands it to the save.
SafeSave::WriteDocument writing(const std::vector<uint8_t>& bytes)
{
    // The vector is captured by reference, so it must outlive the returned function. Pass a named
    // vector, not a temporary one.
    return [&bytes](const fs::path& path, Target target) { SecureFileAccess::writeDocumentBytes(bytes, path, target); };
}

// Domain, code and text must all match exactly. An exception of another type is not caught here
// and fails the test through GoogleTest. ADD_FAILURE records the failure without throwing, so the
// handler below does not see it.
void expectError(const std::function<void()>& call, const QString& domain, int64_t code, const QString& description)
{
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const QuorvaneError& error) {
        EXPECT_EQ(error.domain(), domain);
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.description(), description);
    }
}

// GoogleTest builds a new fixture for each test, so tests do not see one another's files. Objects
// local to a test body, such as a mounted file system, are destroyed before this member is.
class SafeSaveTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(SafeSaveTest, ReplacesTheFileWholeAndKeepsItsPermissionBits)
{
    const fs::path file = dir.write("data.bin", randomBytes(5000, 1));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Taken before the save, because the old inode can no longer be reached by this name
    // afterwards.
    const struct stat before = lstatOf(file);
    const std::vector<uint8_t> bytes = randomBytes(3000, 2);

    const FileVersion status = SafeSave::saveDocument(file, writing(bytes));

    EXPECT_EQ(TempDir::read(file), bytes) << "a longer old file ends exactly as long as the document";
    const struct stat after = lstatOf(file);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // The temporary file exists beside the old one until the rename, so the two cannot share an
    // inode number.
    EXPECT_NE(after.st_ino, before.st_ino) << "saved by rename, not in place";
    // The returned version must describe the installed file and not the one it replaced. Values of
    // this type also describe the destination last seen in a later save.
    EXPECT_EQ(status.device, uint64_t(after.st_dev));
    EXPECT_EQ(status.inode, uint64_t(after.st_ino));
    EXPECT_EQ(status.size, 3000);
    EXPECT_EQ(status.modificationSeconds, int64_t(after.st_mtim.tv_sec));
    EXPECT_EQ(status.modificationNanoseconds, int64_t(after.st_mtim.tv_nsec));
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

TEST_F(SafeSaveTest, CreatesAMissingFileWithTheUmaskApplied)
{
    // The umask belongs to the whole process, so it is fixed here to make the result predictable
    // and put back after the save. A new file gets 0666 without the bits of 022, which is 0644.
    const mode_t oldMask = ::umask(022);
    const fs::path file = dir.file("new.bin");
    // An empty document must still produce a file, although there are no bytes to write.
    const std::vector<uint8_t> empty;
    SafeSave::saveDocument(file, writing(empty));
    ::umask(oldMask);
    EXPECT_TRUE(TempDir::read(file).empty());
    EXPECT_EQ(lstatOf(file).st_mode & 0777, 0644u);
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

TEST_F(SafeSaveTest, RefusesDestinationsThatAreNotRegularFilesBeforeCreatingAnything)
{
    const fs::path target = dir.write("target.bin", std::string("target"));
    fs::create_symlink(target, dir.file("link.bin"));
    fs::create_directory(dir.file("folder"));
    // Opening a FIFO for writing normally blocks until a reader comes, so a save that opened it
    // before checking its type could hang here.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const std::vector<uint8_t> bytes = bytesOf("new");

    // A link is refused with ELOOP instead of being followed, so neither the link nor its target
    // changes. A folder or FIFO gets the application's own error instead of a system one.
    expectError([&] { SafeSave::saveDocument(dir.file("link.bin"), writing(bytes)); }, QuorvaneError::posixDomain,
                ELOOP, kOpenFailed);
    for (const char* name : {"folder", "fifo"})
        expectError([&] { SafeSave::saveDocument(dir.file(name), writing(bytes)); }, QuorvaneError::appDomain, 1210,
                    "The document output destination must be a regular file.");
    // The temporary file goes into the destination's folder, so a missing folder shows up as a
    // failure to create that file.
    expectError([&] { SafeSave::saveDocument(dir.file("missing/x.bin"), writing(bytes)); },
                QuorvaneError::posixDomain, ENOENT, "Could not create the temporary output file securely.");

    EXPECT_EQ(TempDir::read(target), bytesOf("target"));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.bin")));
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

TEST_F(SafeSaveTest, RefusesAFileTheUserMayNotWrite)
{
    const fs::path file = dir.write("locked.bin", std::string("locked"));
    SyscallInjector inject;
    // Refuses just the write check on this one path and passes other calls on. Permission bits
    // alone would not refuse root, so the answer is injected.
    inject.faccessat = [&](int d, const char* p, int mode, int flags) {
        return mode == W_OK && file == p ? failWith(EACCES) : SyscallInjector::real().faccessat(d, p, mode, flags);
    };
    const std::vector<uint8_t> bytes = bytesOf("new");
    expectError([&] { SafeSave::saveDocument(file, writing(bytes)); }, QuorvaneError::posixDomain, EACCES,
                kOpenFailed);
    EXPECT_EQ(TempDir::read(file), bytesOf("locked"));
}

// A failure at any step before the install leaves the original byte for byte and
// removes the temporary file.
TEST_F(SafeSaveTest, FailureMidwayLeavesTheOriginalAndNoTemporaryFile)
{
    // Three write chunks, so a failure can hit the middle of the data.
    const std::vector<uint8_t> bytes = randomBytes(20'000'000, 3);
    const std::vector<uint8_t> original = randomBytes(70'000, 4);

    struct Case {
        const char* name;
        // Receives the injector to set up and a counter that its hooks may use to fail at the
        // second or third call.
        std::function<void(SyscallInjector&, int& calls)> inject;
        int64_t code;
        QString description;
    };
    // Reduces the full path given to open to its file name before the marker is looked for.
    const auto isTemporary = [](const char* path) { return isTemporaryName(fs::path(path).filename().native()); };
    const std::vector<Case> cases = {
        {"second write chunk",
         [](SyscallInjector& s, int& calls) {
             s.write = [&calls](int fd, const void* b, size_t n) {
                 return ++calls == 2 ? ssize_t(failWith(ENOSPC)) : SyscallInjector::real().write(fd, b, n);
             };
         },
         ENOSPC, "Could not write the document data."},
        {"a write that makes no progress",
         [](SyscallInjector& s, int& calls) {
             // A write that returns 0 sets no error number, so the save has to report EIO itself.
             // Without that check, a loop waiting for the remaining bytes would never end.
             s.write = [&calls](int fd, const void* b, size_t n) {
                 return ++calls == 3 ? ssize_t(0) : SyscallInjector::real().write(fd, b, n);
             };
         },
         EIO, "The document write stopped before all data was saved."},
        {"fsync of the written data",
         [](SyscallInjector& s, int&) { s.fsync = [](int) { return failWith(EIO); }; }, EIO,
         "Could not write the document data."},
        {"fsync after the permission bits",
         [](SyscallInjector& s, int& calls) {
             // The first sync, after the data, succeeds and the second one fails. The save thus
             // has to sync again once the mode is set, and to check that result too.
             s.fsync = [&calls](int fd) { return ++calls == 2 ? failWith(EDQUOT) : SyscallInjector::real().fsync(fd); };
         },
         EDQUOT, "Could not write the document data."},
        {"permission bits",
         [](SyscallInjector& s, int&) { s.fchmod = [](int, mode_t) { return failWith(EPERM); }; }, EPERM,
         "Could not preserve the existing output file permissions."},
        {"truncation", [](SyscallInjector& s, int&) { s.ftruncate = [](int, off_t) { return failWith(EIO); }; }, EIO,
         "Could not prepare the document output file."},
        {"rename over the file",
         [](SyscallInjector& s, int&) { s.rename = [](const char*, const char*) { return failWith(EXDEV); }; }, EXDEV,
         "Could not install the completed output file atomically without overwriting an unexpected file."},
        {"creating the temporary file",
         [isTemporary](SyscallInjector& s, int&) {
             // Refuses just the exclusive creation of the temporary name. Opening the original
             // still works, so the error must come from the creation step.
             s.open = [isTemporary](const char* p, int f, mode_t m) {
                 return isTemporary(p) && (f & O_EXCL) ? failWith(ENOSPC) : SyscallInjector::real().open(p, f, m);
             };
         },
         ENOSPC, "Could not create the temporary output file securely."},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts by writing the original again, and the inode and time are taken after
        // that, so one case cannot affect the next.
        const fs::path file = dir.write("doc.bin", original);
        const struct stat before = lstatOf(file);
        // The hooks keep a reference to this counter, so it is declared outside the block and
        // outlives the injector that holds them.
        int calls = 0;
        {
            SyscallInjector inject;
            c.inject(inject, calls);
            expectError([&] { SafeSave::saveDocument(file, writing(bytes)); },
                        QuorvaneError::posixDomain, c.code, c.description);
        }
        EXPECT_EQ(TempDir::read(file), original);
        const struct stat after = lstatOf(file);
        // The same inode and modification time show that the original was neither replaced nor
        // rewritten with equal bytes, which comparing the content alone would miss.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
    }
}

TEST_F(SafeSaveTest, FailureMidwayWithoutAnOriginalLeavesNothing)
{
    const std::vector<uint8_t> bytes = randomBytes(100'000, 5);
    SyscallInjector inject;
    inject.fsync = [](int) { return failWith(EIO); };
    expectError([&] { SafeSave::saveDocument(dir.file("never.bin"), writing(bytes)); }, QuorvaneError::posixDomain,
                EIO, "Could not write the document data.");
    // The folder must be wholly empty: neither a partial destination nor a temporary file may
    // remain.
    EXPECT_TRUE(dir.entries().empty());
}

// A tmpfs of 64 KiB mounted for the test: the disk really fills up.
class SmallFileSystem {
public:
    // Mounting needs privileges that a test run may lack. A failure is remembered and not
    // reported, and the caller must ask mounted() before relying on the size.
    explicit SmallFileSystem(const fs::path& mountPoint) : mountPoint_(mountPoint)
    {
        fs::create_directory(mountPoint_);
        mounted_ = ::mount("tmpfs", mountPoint_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                           "size=64k,mode=0700")
            == 0;
    }
    // Unmounts only what was mounted. MNT_DETACH takes the mount out of the tree at once, even if
    // something in it is still open, so the temporary folder around it can be removed afterwards.
    ~SmallFileSystem()
    {
        if (mounted_)
            ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path mountPoint_;
    bool mounted_ = false;
};

TEST_F(SafeSaveTest, FullFileSystemLeavesTheOriginalAndNoTemporaryFile)
{
    // Local to the test, so it is unmounted before the fixture's folder is destroyed.
    SmallFileSystem small(dir.file("small"));
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    const std::vector<uint8_t> original = randomBytes(24 * 1024, 6);
    const fs::path file = dir.write("small/doc.bin", original);
    ASSERT_EQ(TempDir::read(file), original);

    // 200 KiB cannot fit into 64 KiB of which the original already takes 24, so the real file
    // system reports ENOSPC during the save.
    const std::vector<uint8_t> bytes = randomBytes(200 * 1024, 7);
    try {
        SafeSave::saveDocument(file, writing(bytes));
        ADD_FAILURE() << "the save fitted";
    } catch (const QuorvaneError& error) {
        EXPECT_TRUE(error.isPosix());
        EXPECT_EQ(error.code(), ENOSPC);
    }
    EXPECT_EQ(TempDir::read(file), original);
    EXPECT_TRUE(temporaryFilesIn(dir.file("small")).empty());

    // With room again the same save goes through.
    const std::vector<uint8_t> fitting = randomBytes(30 * 1024, 8);
    // Old and new file exist side by side until the rename: 24 KiB and 30 KiB make 54 of the 64
    // KiB. Data left over from the failed save could use up that room.
    SafeSave::saveDocument(file, writing(fitting));
    EXPECT_EQ(TempDir::read(file), fitting);
}

TEST_F(SafeSaveTest, RefusesToInstallOverAFileThatChangedOrAppeared)
{
    const std::vector<uint8_t> bytes = bytesOf("ours");
    // Another program rewrites the file while ours is being written.
    const fs::path file = dir.write("doc.bin", std::string("theirs"));
    expectError(
        [&] {
            // The callback first does its proper work and then changes the destination. The change
            // therefore falls between the first look at the file and the install, which is the
            // moment the save has to check again.
            SafeSave::saveDocument(file, [&](const fs::path& p, Target target) {
                SecureFileAccess::writeDocumentBytes(bytes, p, target);
                std::ofstream(file, std::ios::app) << " and more";
            });
        },
        QuorvaneError::appDomain, 1214,
        "The output file changed or was replaced by another process while the export was running. Nothing was "
        "overwritten; choose the destination again.");
    EXPECT_EQ(TempDir::read(file), bytesOf("theirs and more"));

    // A file appears where there was none.
    const fs::path fresh = dir.file("fresh.bin");
    expectError(
        [&] {
            // The destination was absent when the save began, so its appearance is reported as
            // 1213, apart from the 1214 for a known file that changed.
            SafeSave::saveDocument(fresh, [&](const fs::path& p, Target target) {
                SecureFileAccess::writeDocumentBytes(bytes, p, target);
                std::ofstream(fresh) << "appeared";
            });
        },
        QuorvaneError::appDomain, 1213,
        "Another file appeared at the output destination while the export was being prepared. Nothing was "
        "overwritten; choose the destination again.");
    EXPECT_EQ(TempDir::read(fresh), bytesOf("appeared"));

    // The temporary file is replaced by another: nothing is installed and the
    // stranger is not removed.
    fs::path stranger;
    expectError(
        [&] {
            // Here the destination stays as it was and the temporary path gets a different file.
            // Installing by name alone would put the stranger's bytes in the user's document.
            SafeSave::saveDocument(file, [&](const fs::path& p, Target target) {
                SecureFileAccess::writeDocumentBytes(bytes, p, target);
                fs::remove(p);
                std::ofstream(p) << "stranger";
                // The name is chosen by the save, so it is kept for the checks and the removal
                // below. The stranger bears the temporary marker and would otherwise count as a
                // leftover in the last check.
                stranger = p;
            });
        },
        QuorvaneError::appDomain, 1215,
        "The temporary output file was replaced or moved by another process before the export completed. Nothing "
        "was installed.");
    EXPECT_EQ(TempDir::read(file), bytesOf("theirs and more"));
    EXPECT_EQ(TempDir::read(stranger), bytesOf("stranger"));
    fs::remove(stranger);
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

// The caller can pass the file version it last saw. The save compares it with the destination
// before the writer runs, which catches changes made before the save began and not just those
// during it.
TEST_F(SafeSaveTest, RefusesADestinationOtherThanTheOneLastSeen)
{
    const std::vector<uint8_t> bytes = bytesOf("ours");
    // Wraps the current state as the destination last seen. A default LastSeenDestination, used
    // further down, means that no file was there.
    const auto seenNow = [](const fs::path& path) {
        return LastSeenDestination{FileVersion::fromStat(lstatOf(path))};
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> changeAfterSeeing;
        int64_t code;
    };
    const std::vector<Case> cases = {
        {"rewritten with another size", [](const fs::path& p) { replaceContents(p, std::string("theirs, longer")); },
         1214},
        {"same size, later time",
         [](const fs::path& p) {
             replaceContents(p, std::string("THEIRS"));
             // The new text has the same six bytes in length, so time has to tell the versions
             // apart. A quick rewrite may fall into the same clock tick, so the time is moved 5
             // seconds on; UTIME_OMIT leaves the access time alone.
             const struct timespec times[2] = {{0, UTIME_OMIT}, {lstatOf(p).st_mtim.tv_sec + 5, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
         },
         1214},
        {"replaced by rename",
         [](const fs::path& p) {
             // The new file has the same size and content but another inode, as both files exist
             // until the rename.
             replaceContents(p.string() + ".new", std::string("theirs"));
             fs::rename(p.string() + ".new", p);
         },
         1214},
        {"removed", [](const fs::path& p) { fs::remove(p); }, 1214},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.write("doc.bin", std::string("theirs"));
        const LastSeenDestination seen = seenNow(file);
        c.changeAfterSeeing(file);
        // A missing file is recorded as no bytes, so the same comparison after the save also
        // covers the removed case.
        const std::vector<uint8_t> before = fs::exists(file) ? TempDir::read(file) : std::vector<uint8_t>{};
        bool wrote = false;
        try {
            SafeSave::saveDocument(
                file,
                [&](const fs::path& p, Target target) {
                    wrote = true;
                    SecureFileAccess::writeDocumentBytes(bytes, p, target);
                },
                seen);
            ADD_FAILURE() << "saved over a file other than the one last seen";
        } catch (const QuorvaneError& error) {
            EXPECT_EQ(error.code(), c.code);
        }
        // The refusal has to come before the writer is called, so a large document is not written
        // out for nothing.
        EXPECT_FALSE(wrote);
        EXPECT_EQ(fs::exists(file) ? TempDir::read(file) : std::vector<uint8_t>{}, before);
        EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
    }

    // Seen absent, then a file appeared: it is not replaced.
    const fs::path fresh = dir.file("fresh.bin");
    replaceContents(fresh, std::string("appeared"));
    expectError([&] { SafeSave::saveDocument(fresh, writing(bytes), LastSeenDestination{}); },
                QuorvaneError::appDomain, 1213,
                "Another file appeared at the output destination while the export was being prepared. Nothing was "
                "overwritten; choose the destination again.");
    EXPECT_EQ(TempDir::read(fresh), bytesOf("appeared"));

    // Still the file last seen, or still absent: saved.
    const fs::path file = dir.write("kept.bin", std::string("theirs"));
    // The version is taken right before the call, so it matches and the save goes through. The
    // next save does the same for a file seen as absent and still absent.
    SafeSave::saveDocument(file, writing(bytes), seenNow(file));
    EXPECT_EQ(TempDir::read(file), bytes);
    SafeSave::saveDocument(dir.file("new.bin"), writing(bytes), LastSeenDestination{});
    EXPECT_EQ(TempDir::read(dir.file("new.bin")), bytes);
}

const QString kNeedsConsent = QStringLiteral("Its folder does not allow a temporary file.");
// The two texts tell the user different things: this one is for failures after the old content was
// touched, the next one for a refusal while the file is still whole.
const QString kIncomplete = QStringLiteral("Could not write the document data. The file on disk is incomplete; the "
                                           "document still holds every byte. Save As can write them elsewhere.");
const QString kNoRoom = QStringLiteral("Could not reserve room for the new bytes. The file on disk was not changed.");

// A name so long that the temporary name does not fit (NAME_MAX 255).
const std::string kLongName(210, 'n');

TEST_F(SafeSaveTest, RewritesInPlaceOnlyWhenTheFolderRefusesNewNamesAndTheUserAgreed)
{
    const std::vector<uint8_t> bytes = bytesOf("replacement");
    const fs::path longFile = dir.write(kLongName, std::string("old"));
    const struct stat seen = lstatOf(longFile);
    // Without consent nothing is written: the caller asks first.
    expectError([&] { SafeSave::saveDocument(longFile, writing(bytes)); }, QuorvaneError::appDomain, 1216,
                kNeedsConsent);
    EXPECT_EQ(TempDir::read(longFile), bytesOf("old"));
    // An unchanged time shows that the refused save did not even rewrite the old bytes.
    EXPECT_EQ(lstatOf(longFile).st_mtim.tv_nsec, seen.st_mtim.tv_nsec);
    // The empty third argument means that no earlier version is compared. Consent is a separate
    // argument, and it allows the rewrite without turning off the other checks.
    SafeSave::saveDocument(longFile, writing(bytes), std::nullopt, InPlaceRewrite::allowed);
    EXPECT_EQ(TempDir::read(longFile), bytes);
    EXPECT_EQ(lstatOf(longFile).st_ino, seen.st_ino) << "written in place";
    // A new file under such a name damages nothing: no question.
    SafeSave::saveDocument(dir.file(std::string(210, 'm')), writing(bytes));
    EXPECT_EQ(TempDir::read(dir.file(std::string(210, 'm'))), bytes);

    // A folder that refuses the new name (permissions do not stop root, so inject
    // it); a shorter document cuts the old bytes past its end.
    const fs::path file = dir.write("doc.bin", std::string("old and longer"));
    const ino_t inode = lstatOf(file).st_ino;
    // Both error numbers can mean that the folder takes no new names, and each must lead to the
    // question instead of a plain failure.
    for (int refusal : {EACCES, EPERM}) {
        SyscallInjector inject;
        inject.open = [refusal](const char* p, int f, mode_t m) {
            return isTemporaryName(fs::path(p).filename().native()) ? failWith(refusal)
                                                                    : SyscallInjector::real().open(p, f, m);
        };
        expectError([&] { SafeSave::saveDocument(file, writing(bytes)); }, QuorvaneError::appDomain, 1216,
                    kNeedsConsent);
        // Same refusal, now with consent: the bytes go into the existing file. The inode must
        // stay, and the returned version must carry that inode and the new size.
        const FileVersion status = SafeSave::saveDocument(file, writing(bytes), std::nullopt, InPlaceRewrite::allowed);
        EXPECT_EQ(TempDir::read(file), bytes);
        EXPECT_EQ(lstatOf(file).st_ino, inode);
        EXPECT_EQ(status.inode, uint64_t(inode));
        EXPECT_EQ(status.size, int64_t(bytes.size()));
    }

    // Written in place only while it is still the file seen at the start: a
    // rewrite by another program meanwhile is not overwritten.
    const fs::path theirs = dir.write("theirs.bin", std::string("old"));
    {
        SyscallInjector inject;
        inject.open = [&](const char* p, int f, mode_t m) {
            if (!isTemporaryName(fs::path(p).filename().native()))
                return SyscallInjector::real().open(p, f, m);
            // The attempt to create the temporary file is the moment between the first look at the
            // destination and the rewrite in place. The other program's text has 13 bytes instead
            // of 3, so the change shows in the size even if the times are equal.
            replaceContents(theirs, "their rewrite");
            return failWith(EACCES);
        };
        expectError([&] { SafeSave::saveDocument(theirs, writing(bytes), std::nullopt, InPlaceRewrite::allowed); },
                    QuorvaneError::appDomain, 1214,
                    "The output file changed or was replaced by another process while the export was running. "
                    "Nothing was overwritten; choose the destination again.");
    }
    EXPECT_EQ(TempDir::read(theirs), bytesOf("their rewrite"));
}

// In place, the room for the new bytes is reserved before anything is changed;
// a failure once writing began says that the file on disk is incomplete.
TEST_F(SafeSaveTest, AnInPlaceRewriteRefusesBeforeChangingAndSaysWhenTheFileIsIncomplete)
{
    const std::vector<uint8_t> original = randomBytes(100'000, 9);
    const std::vector<uint8_t> bytes = randomBytes(20'000'000, 10);
    // The long name rules out a temporary file, so with consent given each call takes the path
    // that writes in place.
    const auto rewrite = [&](const fs::path& file) {
        SafeSave::saveDocument(file, writing(bytes), std::nullopt, InPlaceRewrite::allowed);
    };
    struct Case {
        const char* name;
        std::function<void(SyscallInjector&, int& calls)> inject;
        int code;
        QString description; // empty: the save succeeds
        // True when the failure comes before the first change, so that content and time must be as
        // before. After a failed write or sync the content is not compared, since the file may
        // then hold part of the new bytes.
        bool untouched;
    };
    const std::vector<Case> cases = {
        {"full disk", [](SyscallInjector& s, int&) { s.fallocate = [](int, int, off_t, off_t) { return failWith(ENOSPC); }; },
         ENOSPC, kNoRoom, true},
        {"quota", [](SyscallInjector& s, int&) { s.fallocate = [](int, int, off_t, off_t) { return failWith(EDQUOT); }; },
         EDQUOT, kNoRoom, true},
        {"no fallocate here",
         [](SyscallInjector& s, int&) { s.fallocate = [](int, int, off_t, off_t) { return failWith(EOPNOTSUPP); }; }, 0,
         {}, false},
        {"second write chunk",
         [](SyscallInjector& s, int& calls) {
             // The reservation has worked and the first chunk is written, so the old content is
             // already partly gone when this call fails. The message must say so.
             s.write = [&calls](int fd, const void* b, size_t n) {
                 return ++calls == 2 ? ssize_t(failWith(ENOSPC)) : SyscallInjector::real().write(fd, b, n);
             };
         },
         ENOSPC, kIncomplete, false},
        {"fsync", [](SyscallInjector& s, int&) { s.fsync = [](int) { return failWith(EIO); }; }, EIO, kIncomplete,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write(kLongName, original);
        const struct stat before = lstatOf(file);
        int calls = 0;
        SyscallInjector inject;
        c.inject(inject, calls);
        if (c.description.isEmpty()) {
            rewrite(file);
            EXPECT_EQ(TempDir::read(file), bytes);
            continue;
        }
        // Returns a copy of the caught error so that it can be checked outside the handler. If the
        // save succeeds, it returns an error with code 0, which matches none of the failing cases
        // and so fails the test.
        const QuorvaneError error = [&] {
            try {
                rewrite(file);
            } catch (const QuorvaneError& e) {
                return e;
            }
            return QuorvaneError::app(0, QStringLiteral("saved"));
        }();
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.description(), c.description);
        // The text shown to the user is the description, a line break, the system's text for the
        // code and a full stop.
        EXPECT_EQ(error.displayText(), c.description + QLatin1Char('\n') + systemErrorText(c.code) + QLatin1Char('.'));
        if (c.untouched) {
            EXPECT_EQ(TempDir::read(file), original);
            EXPECT_EQ(lstatOf(file).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
    }
}

// A small tmpfs really fills up: a file grown past the free room is refused whole.
TEST_F(SafeSaveTest, AnInPlaceRewriteThatDoesNotFitLeavesTheFileAsItWas)
{
    const fs::path mountPoint = dir.file("small");
    fs::create_directory(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=8m,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    // Created only after the mount has succeeded, so it never unmounts anything else. As a local
    // object it goes before the fixture's folder is removed.
    struct Unmount {
        fs::path point;
        ~Unmount() { ::umount2(point.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    const std::vector<uint8_t> original = randomBytes(3 << 20, 11);
    const fs::path file = dir.write("small/" + kLongName, original);
    dir.write("small/other.bin", randomBytes(2 << 20, 12));

    // Of 8 MiB the two files take 3 and 2, which leaves 3 free. Growing the first one from 3 to 8
    // MiB needs 5 more, so the reservation must fail while the old bytes are still untouched.
    const std::vector<uint8_t> grown = randomBytes(8 << 20, 13);
    try {
        SafeSave::saveDocument(file, writing(grown), std::nullopt, InPlaceRewrite::allowed);
        ADD_FAILURE() << "the rewrite fitted";
    } catch (const QuorvaneError& error) {
        EXPECT_EQ(error.code(), ENOSPC);
        EXPECT_EQ(error.description(), kNoRoom);
    }
    EXPECT_EQ(TempDir::read(file), original);
}

// While the bytes are written the temporary file is its owner's alone, whatever
// the original's mode: another user cannot keep a descriptor of it open.
TEST_F(SafeSaveTest, TheTemporaryFileIsPrivateUntilItGetsItsFinalMode)
{
    const mode_t oldMask = ::umask(022);
    const std::vector<uint8_t> bytes = bytesOf("secret");
    struct Case {
        const char* name;
        // The mode of the existing file, or nothing when the destination is new.
        std::optional<mode_t> original;
        mode_t final;
    };
    for (const Case& c : {Case{"private file", 0600, 0600}, Case{"shared file", 0644, 0644},
                          Case{"new file", std::nullopt, 0644}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.file(std::string(c.name) + ".bin");
        if (c.original) {
            dir.write(file.filename().string(), std::string("old"));
            ASSERT_EQ(::chmod(file.c_str(), *c.original), 0);
        }
        // Starts at 0, so the check for 0600 also fails if the writer is never called.
        mode_t whileWritten = 0;
        SafeSave::saveDocument(file, [&](const fs::path& p, Target target) {
            SecureFileAccess::writeDocumentBytes(bytes, p, target);
            // Read after the bytes are in the file but before the save goes on to the final mode.
            // Even for an original with 0644, the mode must still be 0600 here.
            whileWritten = lstatOf(p).st_mode & 07777;
        });
        EXPECT_EQ(whileWritten, 0600u);
        EXPECT_EQ(lstatOf(file).st_mode & 07777, c.final);
        EXPECT_EQ(TempDir::read(file), bytes);
    }
    ::umask(oldMask);
}

// The rename installs a new file that belongs to whoever saves, so root has to set the old owner
// and group on it. Otherwise the user would lose their own file to root.
TEST_F(SafeSaveTest, RootKeepsTheOwnerAndGroupOfAnotherUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    const fs::path file = dir.write("theirs.bin", std::string("old"));
    ASSERT_EQ(::chown(file.c_str(), 65534, 100), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const std::vector<uint8_t> bytes = bytesOf("new");
    SafeSave::saveDocument(file, writing(bytes));
    const struct stat after = lstatOf(file);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 100u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(TempDir::read(file), bytes);
}

// An ordinary user cannot give a file away, but keeps its group when a member of
// it; a refused owner or group does not stop the save.
TEST_F(SafeSaveTest, AnOrdinaryUserKeepsTheGroupAndIsNotStoppedByARefusedOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // The acting user does not own this folder but has to create the temporary file in it and
    // rename that over the destination. Both need write permission on the folder.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    constexpr uid_t user = 65534;
    constexpr gid_t userGroup = 65534;
    constexpr gid_t shared = 100;
    struct Case {
        const char* name;
        uid_t owner;
        std::vector<gid_t> memberOf;
        uid_t ownerAfter;
        gid_t groupAfter;
    };
    // Members of the group keep it in the new file, whoever owned the old one. The owner always
    // becomes the saving user here, since only root may give files away, and a non-member's file
    // falls back to their own group.
    const std::vector<Case> cases = {
        {"own file in a shared group", user, {shared}, user, shared},
        {"another's file in a shared group", 0, {shared}, user, shared},
        {"another's file, not a member", 0, {}, user, userGroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write("shared.bin", std::string("old"));
        ASSERT_EQ(::chown(file.c_str(), c.owner, shared), 0);
        // Everyone may write the file, so the save is not refused at the start even when it
        // belongs to root.
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        const std::vector<uint8_t> bytes = bytesOf("new");
        const int status = FileAttributes::runAs(user, userGroup, c.memberOf, [&] {
            SafeSave::saveDocument(file, writing(bytes));
            return 0;
        });
        // The value -1 means that the switch of user itself did not work, which says nothing about
        // the save, so the test is skipped. Any other value but 0 is a failure.
        if (status == -1)
            GTEST_SKIP() << "cannot act as another user here";
        ASSERT_EQ(status, 0);
        const struct stat after = lstatOf(file);
        EXPECT_EQ(after.st_uid, c.ownerAfter);
        EXPECT_EQ(after.st_gid, c.groupAfter);
        EXPECT_EQ(after.st_mode & 07777, 0666u);
        EXPECT_EQ(TempDir::read(file), bytes);
        EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
    }
}

// An access control list whose mask grants the group more than its own entry:
// without it the group bits of the mode would widen the group's access.
const std::string kAcl = "system.posix_acl_access";
std::string narrowingAcl()
{
    return FileAttributes::accessAcl({{1, 6}, {2, 6, 65534}, {4, 4}, {0x10, 6}, {0x20, 0}});
}

TEST_F(SafeSaveTest, KeepsExtendedAttributesAndTheAccessControlList)
{
    const fs::path file = dir.write("tagged.bin", std::string("old"));
    if (!FileAttributes::setAttribute(file, "user.origin", "camera 7")
        || !FileAttributes::setAttribute(file, kAcl, narrowingAcl()))
        GTEST_SKIP() << "the file system takes no user attributes or access control lists";
    // Read back from the file, so the later comparison uses the form the file system stores and
    // not the bytes built above.
    const auto acl = FileAttributes::attribute(file, kAcl);
    const mode_t mode = lstatOf(file).st_mode & 07777;
    // With an access control list, the group bits of the mode show its mask. The mode alone thus
    // says read and write for the group, and a save that copied only the mode would lose the
    // narrower entry.
    ASSERT_EQ(mode, 0660u);

    const std::vector<uint8_t> bytes = bytesOf("new");
    SafeSave::saveDocument(file, writing(bytes));
    EXPECT_EQ(FileAttributes::attribute(file, "user.origin"), std::optional<std::string>("camera 7"));
    EXPECT_EQ(FileAttributes::attribute(file, kAcl), acl);
    EXPECT_EQ(lstatOf(file).st_mode & 07777, mode);
    EXPECT_EQ(TempDir::read(file), bytes);
}

// Losing the access control list could widen who may read the file, so that failure stops the
// save. Another attribute is given up for the sake of the document.
TEST_F(SafeSaveTest, AnAccessControlListThatCannotBeCopiedFailsTheSaveAnotherAttributeDoesNot)
{
    const fs::path file = dir.write("tagged.bin", std::string("old"));
    if (!FileAttributes::setAttribute(file, "user.origin", "camera 7")
        || !FileAttributes::setAttribute(file, kAcl, narrowingAcl()))
        GTEST_SKIP() << "the file system takes no user attributes or access control lists";
    const std::vector<uint8_t> bytes = bytesOf("new");
    const auto refusing = [](const std::string& refused) {
        // The inner function copies the name, because the parameter refers to a temporary string
        // when a literal is passed, and that string is gone before the hook runs. Comparing with a
        // std::string compares the characters, not the pointers.
        return [refused](int fd, const char* name, const void* value, size_t size, int flags) {
            return name == refused ? failWith(EPERM) : SyscallInjector::real().fsetxattr(fd, name, value, size, flags);
        };
    };
    {
        SyscallInjector inject;
        inject.fsetxattr = refusing(kAcl);
        expectError([&] { SafeSave::saveDocument(file, writing(bytes)); }, QuorvaneError::posixDomain, EPERM,
                    "Could not preserve the existing output file access control list.");
    }
    // The failed save must leave the old file in place with both attributes, which is also the
    // starting point of the second half.
    EXPECT_EQ(TempDir::read(file), bytesOf("old"));
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
    {
        SyscallInjector inject;
        inject.fsetxattr = refusing("user.origin");
        SafeSave::saveDocument(file, writing(bytes));
    }
    EXPECT_EQ(TempDir::read(file), bytes);
    // The refused attribute is missing from the new file, while the access control list, set
    // through the same call, is still there.
    EXPECT_FALSE(FileAttributes::attribute(file, "user.origin"));
    EXPECT_TRUE(FileAttributes::attribute(file, kAcl));
}

} // namespace

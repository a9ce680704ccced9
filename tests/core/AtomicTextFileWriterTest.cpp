/*
 * Tests a writer that prepares its output in a hidden temporary file beside the destination and
 * puts it in place only at finish. The usual path is to construct the writer, write, disturb
 * something, call finish, then inspect the folder for content, leftovers and a released
 * reservation. SyscallInjector replaces single system calls with lambdas, which makes failures and
 * races happen at a chosen moment. Scopes matter: a writer dropped without finish cleans up in its
 * destructor, so checks for leftovers come after the closing brace.
 */
#include "core/AtomicTextFileWriter.h"

#include "support/ReservationProbe.h"
#include "support/ExpectError.h"
#include "support/FileAttributes.h"
#include "support/SyscallInjector.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <barrier>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace SecureFileAccess;

namespace {

const std::string kAppeared = "Another file appeared at the output destination while the export was being prepared. "
                              "Nothing was overwritten; choose the destination again.";
const std::string kChanged = "The output file changed or was replaced by another process while the export was "
                             "running. Nothing was overwritten; choose the destination again.";
const std::string kTemporaryReplaced = "The temporary output file was replaced or moved by another process before "
                                       "the export completed. Nothing was installed.";
const std::string kInstallFailed =
    "Could not install the completed output file atomically without overwriting an unexpected file.";

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The mask can only be read by setting it, so it is set to 0 and put back at once. It belongs to
// the whole process: a file created by another thread between the two calls would get no bits
// removed, so call this while no other thread creates files.
mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

mode_t permissionsOf(const fs::path& path)
{
    // 07777 drops the file type bits but keeps set-user-ID, set-group-ID and sticky, so a test can
    // see whether those were carried over.
    return fileStatus(path, false).mode & 07777;
}


} // namespace

TEST(AtomicWriter, NewDestinationAppearsOnlyAtFinish)
{
    TempDir dir;
    const auto destination = dir.file("Export.hex");
    {
        AtomicTextFileWriter writer(destination, {});
        // Until finish only the hidden temporary file exists, beside the destination.
        const auto entries = dir.entries();
        ASSERT_EQ(entries.size(), 1u);
        const QRegularExpression pattern(QStringLiteral(
            "^\\.Export\\.hex\\.quorvane\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.tmp$"));
        EXPECT_TRUE(pattern.match(QString::fromStdString(entries[0])).hasMatch()) << entries[0];
        EXPECT_EQ(writer.temporaryPath().parent_path(), dir.path());
        // The 51 extra characters are the leading dot, .quorvane. with 10, the UUID-shaped part
        // with 36 and .tmp with 4. The name length limits tested further down follow from this
        // sum.
        EXPECT_EQ(writer.temporaryPath().filename().native().size(), std::string("Export.hex").size() + 51);

        writer.writeText("line 1\n");
        writer.writeData(QByteArray("line 2\n"));
        writer.writeContiguousBytes(bytesOf("line 3\n"));
        writer.writeText("");
        EXPECT_FALSE(fs::exists(destination));
        writer.finish();
        EXPECT_TRUE(writer.isFinished());
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Export.hex"}));
        EXPECT_EQ(TempDir::read(destination), bytesOf("line 1\nline 2\nline 3\n"));
        // A new file gets the mode an ordinary creation would give, for example 0644 under a mask
        // of 022.
        EXPECT_EQ(permissionsOf(destination), 0666 & ~currentUmask());

        // Finished: a second finish does nothing, writes of data refuse, an empty text is fine.
        writer.finish();
        writer.writeText("");
        const std::string closed = "The output writer is already closed.";
        EXPECT_APP_ERROR(writer.writeText("x"), 1001, closed);
        EXPECT_APP_ERROR(writer.writeData(QByteArray()), 1001, closed);
        EXPECT_APP_ERROR(writer.writeContiguousBytes({}), 1001, closed);
        EXPECT_TRUE(outputIsFree(destination)); // released at finish
    }
    EXPECT_EQ(TempDir::read(destination), bytesOf("line 1\nline 2\nline 3\n"));

    // Nothing written still installs an empty file.
    AtomicTextFileWriter empty(dir.file("empty.txt"), {});
    empty.finish();
    EXPECT_EQ(fs::file_size(dir.file("empty.txt")), 0u);
}

TEST(AtomicWriter, ReplacingKeepsThePermissionBitsOnly)
{
    TempDir dir;
    const auto destination = dir.write("report.txt", "old");
    // 04640 is 0640 plus the set-user-ID bit; the replacement is expected to keep the first and
    // lose the second.
    ASSERT_EQ(::chmod(destination.c_str(), 04640), 0);
    const auto before = fileStatus(destination, false);
    {
        AtomicTextFileWriter writer(destination, {});
        writer.writeText("new content");
        writer.finish();
    }
    EXPECT_EQ(TempDir::read(destination), bytesOf("new content"));
    EXPECT_EQ(permissionsOf(destination), mode_t(0640));
    // A different inode shows that a new file took the name and the old one was not rewritten in
    // place.
    EXPECT_NE(fileStatus(destination, false).inode, before.inode);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"report.txt"}));
}

// A backup over another user's file: the temporary file is the writer's alone
// until finish(), which gives it the old file's owner, group, mode, extended
// attributes and access control list.
TEST(AtomicWriter, ReplacingKeepsOwnerAttributesAndAccessControlListAndIsPrivateUntilThen)
{
    TempDir dir;
    const auto destination = dir.write("backup.bin", "old");
    // Each entry is a tag, its permission bits and, for a named user, an ID: owner rw, user 65534
    // rw, owning group r, mask rw, others none. With such a list the group bits of the mode show
    // the mask, not the group entry, which is why the mode expected later is 0660 and not 0640.
    const std::string acl = FileAttributes::accessAcl({{1, 6}, {2, 6, 65534}, {4, 4}, {0x10, 6}, {0x20, 0}});
    if (!FileAttributes::setAttribute(destination, "user.origin", "camera 7")
        || !FileAttributes::setAttribute(destination, "system.posix_acl_access", acl))
        GTEST_SKIP() << "the file system takes no user attributes or access control lists";
    const bool root = ::geteuid() == 0;
    if (root)
        ASSERT_EQ(::chown(destination.c_str(), 65534, 100), 0);
    const auto aclBefore = FileAttributes::attribute(destination, "system.posix_acl_access");
    // The second pass shows that a new file is private before finish as well, then gets the
    // default mode.
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an existing file" : "a new file");
        const auto target = existing ? destination : dir.file("new.bin");
        AtomicTextFileWriter writer(target, {});
        writer.writeText("new content");
        EXPECT_EQ(permissionsOf(writer.temporaryPath()), mode_t(0600));
        writer.finish();
        EXPECT_EQ(permissionsOf(target), existing ? mode_t(0660) : mode_t(0666 & ~currentUmask()));
    }
    EXPECT_EQ(TempDir::read(destination), bytesOf("new content"));
    EXPECT_EQ(FileAttributes::attribute(destination, "user.origin"), std::optional<std::string>("camera 7"));
    EXPECT_EQ(FileAttributes::attribute(destination, "system.posix_acl_access"), aclBefore);
    if (root) {
        struct stat after {};
        ASSERT_EQ(::lstat(destination.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_gid, 100u);
    }
}

TEST(AtomicWriter, DroppedWithoutFinishLeavesNothing)
{
    TempDir dir;
    const auto existing = dir.write("keep.txt", "keep");
    const auto fresh = dir.file("fresh.txt");
    {
        AtomicTextFileWriter a(existing, {});
        AtomicTextFileWriter b(fresh, {});
        a.writeText("lost");
        b.writeText("lost");
        EXPECT_EQ(dir.entries().size(), 3u);
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"keep.txt"}));
    EXPECT_EQ(TempDir::read(existing), bytesOf("keep"));
    EXPECT_TRUE(outputIsFree(existing));
    EXPECT_TRUE(outputIsFree(fresh));
}

TEST(AtomicWriter, RefusedDestinationsCreateNothing)
{
    TempDir dir;
    const auto doc = dir.write("doc.bin", "document");
    const auto other = dir.write("other.bin", "other");
    fs::create_symlink(other, dir.file("link.txt"));
    fs::create_directory(dir.file("folder"));
    // A second hard link gives the protected document another name. Refusing alias.bin therefore
    // depends on the identity of the file, not on comparing paths.
    ASSERT_EQ(::link(doc.c_str(), dir.file("alias.bin").c_str()), 0);

    // The writer lives only inside the lambda; errorFrom returns the error its constructor throws.
    const auto refuse = [&](const fs::path& destination, std::vector<fs::path> protectedPaths) {
        return errorFrom([&] { AtomicTextFileWriter writer(destination, std::move(protectedPaths)); });
    };
    const std::string regular = "The output destination must be a regular file.";
    struct Case {
        fs::path destination;
        std::vector<fs::path> protectedPaths;
        QString domain;
        int64_t code;
        std::string text;
    };
    // Expected refusals. A trailing slash or /.. still names a folder, so those forms give 1210 as
    // the folder itself does. A missing parent gives ENOENT and a regular file used as parent
    // ENOTDIR, both with an empty description. The 205-character name becomes 205 + 51 = 256
    // characters, one more than the usual Linux limit of 255 for a name.
    const Case cases[] = {
        {dir.file("link.txt"), {}, QuorvaneError::appDomain, 1212,
         "The output destination cannot be a symbolic link. Choose the real file or a different destination."},
        {dir.file("folder"), {}, QuorvaneError::appDomain, 1210, regular},
        {dir.file("folder/"), {}, QuorvaneError::appDomain, 1210, regular},
        {dir.file("folder/.."), {}, QuorvaneError::appDomain, 1210, regular},
        {dir.file("missing/out.txt"), {}, QuorvaneError::posixDomain, ENOENT, ""},
        {other / "out.txt", {}, QuorvaneError::posixDomain, ENOTDIR, ""},
        {doc, {other, doc}, QuorvaneError::appDomain, 1206,
         "Choose a different output destination. Writing to doc.bin would overwrite an open document or another "
         "input file."},
        {dir.file("alias.bin"), {doc}, QuorvaneError::appDomain, 1206,
         "Choose a different output destination. Writing to alias.bin would overwrite an open document or another "
         "input file."},
        {fs::path(), {}, QuorvaneError::appDomain, 1200, "The output destination is not a local file URL."},
        {dir.file(std::string(205, 'n')), {}, QuorvaneError::posixDomain, ENAMETOOLONG,
         "Could not create the temporary output file securely."},
    };
    const auto before = dir.entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination.native());
        const QuorvaneError error = refuse(c.destination, c.protectedPaths);
        EXPECT_EQ(error.domain().toStdString(), c.domain.toStdString());
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.description().toStdString(), c.text);
        EXPECT_EQ(dir.entries(), before);
        if (!c.destination.empty() && c.code != ENOTDIR) {
            EXPECT_TRUE(outputIsFree(c.destination));
        }
    }

    // The longest name whose temporary name still fits works.
    AtomicTextFileWriter longest(dir.file(std::string(204, 'n')), {});
    // Its temporary name has 204 + 51 = 255 characters, exactly the limit.
    longest.finish();
    EXPECT_TRUE(fs::exists(dir.file(std::string(204, 'n'))));
}

TEST(AtomicWriter, DestinationHeldForTheWritersLife)
{
    TempDir dir;
    const auto destination = dir.write("out.txt", "old");
    auto writer = std::make_unique<AtomicTextFileWriter>(destination, std::vector<fs::path>{});
    EXPECT_APP_ERROR(readSnapshot(destination, std::nullopt), 1208,
                     "out.txt is currently being written by another save or export. Wait for that operation to "
                     "finish before opening or reading it.");
    EXPECT_APP_ERROR(AtomicTextFileWriter(destination, {}), 1207,
                     "Another operation is already reading or writing out.txt. Choose a different destination or "
                     "wait for that operation to finish.");
    writer.reset();
    // The writer was dropped unfinished, so the three bytes are the original content.
    EXPECT_EQ(readSnapshot(destination, std::nullopt).bytes.size(), 3u);

    // Two threads racing for one output: exactly one writer is created.
    for (int round = 0; round < 20; ++round) {
        // Six threads leave the barrier together. The winner stays in writers until the round
        // ends, so a slow thread still finds the destination held. Each thread touches only its
        // own element, which needs no lock.
        constexpr int kThreads = 6;
        std::barrier start(kThreads);
        std::atomic<int> created = 0;
        std::atomic<int> refused = 0;
        std::vector<std::unique_ptr<AtomicTextFileWriter>> writers(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                try {
                    writers[t] = std::make_unique<AtomicTextFileWriter>(dir.file("race.txt"), std::vector<fs::path>{});
                    ++created;
                } catch (const QuorvaneError& error) {
                    // Only code 1207 counts. Another error leaves the sum short of kThreads - 1
                    // and fails the round.
                    refused += error.code() == 1207;
                }
            });
        for (auto& thread : threads)
            thread.join();
        ASSERT_EQ(created.load(), 1);
        ASSERT_EQ(refused.load(), kThreads - 1);
    }
    // No winner called finish, so race.txt never came to exist.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.txt"}));
}

// The destination or the temporary file is disturbed between preparation and
// finish (or inside finish, just before the install): nothing is overwritten,
// and only the writer's own temporary file is removed.
TEST(AtomicWriter, InterferenceOverwritesNothing)
{
    // One disturbance and its expected outcome. The disturb function either changes the files at
    // once or sets a hook in the injector that acts during finish. It returns the content the
    // destination must hold in the end; an empty string means absent, and the word folder in angle
    // brackets means a directory.
    struct Case {
        const char* name;
        bool destinationExists;
        // Runs after preparation; answers what the destination must hold afterwards (empty: absent).
        std::function<std::string(const TempDir&, AtomicTextFileWriter&, SyscallInjector&)> disturb;
        int64_t code;
        std::string text;
        // Files besides the destination expected to survive (the intruder's own).
        std::vector<std::string> survivors;
    };
    const Case cases[] = {
        {"destination appeared", false,
         [](const TempDir& d, AtomicTextFileWriter&, SyscallInjector&) {
             d.write("out.txt", "theirs");
             return std::string("theirs");
         },
         1213, kAppeared, {}},
        {"destination appeared during the install", false,
         [](const TempDir& d, AtomicTextFileWriter&, SyscallInjector& i) {
             // The intruder's file is created at the last moment, inside the call that installs
             // the output. The refusal then has to come from the kernel, through the flags the
             // writer passed and the hook hands on in f.
             i.renameat2 = [&d](int a, const char* b, int c, const char* e, unsigned f) {
                 d.write("out.txt", "theirs");
                 return SyscallInjector::real().renameat2(a, b, c, e, f);
             };
             return std::string("theirs");
         },
         1213, kAppeared, {}},
        {"destination appeared before the link fallback", false,
         [](const TempDir& d, AtomicTextFileWriter&, SyscallInjector& i) {
             // EINVAL makes the writer fall back to a hard link. Since link never replaces an
             // existing name, the file created here must survive this path too.
             i.renameat2 = [&d](int, const char*, int, const char*, unsigned) {
                 d.write("out.txt", "theirs");
                 return failWith(EINVAL);
             };
             return std::string("theirs");
         },
         1213, kAppeared, {}},
        {"destination changed", true,
         [](const TempDir& d, AtomicTextFileWriter&, SyscallInjector&) {
             const int fd = ::open(d.file("out.txt").c_str(), O_WRONLY | O_APPEND);
             EXPECT_EQ(::write(fd, "+", 1), 1);
             ::close(fd);
             return std::string("mine+");
         },
         1214, kChanged, {}},
        {"destination rewritten with the same size", true,
         [](const TempDir& d, AtomicTextFileWriter&, SyscallInjector&) {
             // Overwrites four bytes with four, so size and inode stay the same and the change
             // shows only in the times.
             const int fd = ::open(d.file("out.txt").c_str(), O_WRONLY);
             EXPECT_EQ(::pwrite(fd, "MINE", 4, 0), 4);
             // UTIME_OMIT leaves the access time alone. The modification time is set to a fixed
             // past value, so it differs even when the file was created and rewritten within one
             // clock tick.
             const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 1}};
             ::futimens(fd, times);
             ::close(fd);
             return std::string("MINE");
         },
         1214, kChanged, {}},
        {"destination permissions changed", true,
         [](const TempDir& d, AtomicTextFileWriter&, SyscallInjector&) {
             fs::permissions(d.file("out.txt"), fs::perms::owner_read | fs::perms::owner_write);
             return std::string("mine");
         },
         1214, kChanged, {}},
        {"destination replaced by rename", true,
         [](const TempDir& d, AtomicTextFileWriter&, SyscallInjector&) {
             // The replacement has the same content, so comparing bytes would miss it; it is a
             // different file under the same name.
             d.write("theirs.txt", "mine");
             fs::rename(d.file("theirs.txt"), d.file("out.txt"));
             return std::string("mine");
         },
         1214, kChanged, {}},
        {"destination replaced during finish", true,
         [](const TempDir& d, AtomicTextFileWriter&, SyscallInjector& i) {
             // After the checks of step 3, before the install's own re-check.
             i.fsync = [&d](int fd) {
                 // The swap happens while finish is flushing, so a check made only at the start of
                 // finish would let THEIRS be overwritten.
                 d.write("theirs.txt", "THEIRS");
                 fs::rename(d.file("theirs.txt"), d.file("out.txt"));
                 return SyscallInjector::real().fsync(fd);
             };
             return std::string("THEIRS");
         },
         1214, kChanged, {}},
        {"destination removed", true,
         [](const TempDir& d, AtomicTextFileWriter&, SyscallInjector&) {
             fs::remove(d.file("out.txt"));
             return std::string();
         },
         1214, kChanged, {}},
        {"destination became a folder", true,
         [](const TempDir& d, AtomicTextFileWriter&, SyscallInjector&) {
             // A wrong file type is reported as 1210 in preference to the general changed error
             // 1214.
             fs::remove(d.file("out.txt"));
             fs::create_directory(d.file("out.txt"));
             return std::string("<folder>");
         },
         1210, "The output destination must be a regular file.", {}},
        {"temporary file removed", false,
         [](const TempDir&, AtomicTextFileWriter& w, SyscallInjector&) {
             fs::remove(w.temporaryPath());
             return std::string();
         },
         1215, kTemporaryReplaced, {}},
        {"temporary file replaced", true,
         [](const TempDir&, AtomicTextFileWriter& w, SyscallInjector&) {
             // The intruder takes over the temporary name. Its file must still be there
             // afterwards, because the writer may delete only the file it created itself.
             fs::remove(w.temporaryPath());
             std::ofstream(w.temporaryPath()) << "intruder";
             return std::string("mine");
         },
         1215, kTemporaryReplaced, {"<temporary>"}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto destination = dir.file("out.txt");
        if (c.destinationExists)
            dir.write("out.txt", "mine");
        std::string expected;
        std::string temporaryName;
        {
            AtomicTextFileWriter writer(destination, {});
            // Saved now because the name differs for each writer and the writer is gone when the
            // folder is checked.
            temporaryName = writer.temporaryPath().filename().native();
            writer.writeText("new content");
            // Created after preparation and writing, so the hooks affect nothing before finish. It
            // is also destroyed before the writer, whose cleanup runs in its own destructor.
            SyscallInjector injector;
            expected = c.disturb(dir, writer, injector);
            EXPECT_APP_ERROR(writer.finish(), c.code, c.text);
            EXPECT_FALSE(writer.isFinished());
        }
        if (expected.empty()) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(destination)));
        } else if (expected == "<folder>") {
            EXPECT_TRUE(fs::is_directory(destination));
        } else {
            EXPECT_EQ(TempDir::read(destination), bytesOf(expected));
        }
        std::vector<std::string> names = dir.entries();
        std::vector<std::string> wanted;
        if (!expected.empty())
            wanted.push_back("out.txt");
        for (const auto& s : c.survivors)
            wanted.push_back(s == "<temporary>" ? temporaryName : s);
        // The lists are compared element by element, so wanted needs a fixed order; the temporary
        // name starts with a dot and sorts ahead of out.txt.
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(names, wanted);
        EXPECT_TRUE(outputIsFree(destination));
    }
}

TEST(AtomicWriter, InstallsByLinkWhereExclusiveRenameIsMissing)
{
    for (const int error : {EINVAL, ENOSYS, EOPNOTSUPP}) {
        TempDir dir;
        SyscallInjector injector;
        injector.renameat2 = [error](int, const char*, int, const char*, unsigned) { return failWith(error); };
        AtomicTextFileWriter writer(dir.file("out.txt"), {});
        writer.writeText("linked");
        writer.finish();
        EXPECT_EQ(TempDir::read(dir.file("out.txt")), bytesOf("linked"));
        // The linked file had two names for a moment; only the destination's may remain.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.txt"}));
    }
    {
        // A file system without hard links either: the install error, nothing overwritten.
        TempDir dir;
        SyscallInjector injector;
        injector.renameat2 = [](int, const char*, int, const char*, unsigned) { return failWith(EOPNOTSUPP); };
        // The error of the link attempt is the one reported, EPERM and not the EOPNOTSUPP of the
        // rename before it.
        injector.link = [](const char*, const char*) { return failWith(EPERM); };
        {
            AtomicTextFileWriter writer(dir.file("out.txt"), {});
            EXPECT_POSIX_ERROR(writer.finish(), EPERM, kInstallFailed);
        }
        EXPECT_TRUE(dir.entries().empty());
    }
}

TEST(AtomicWriter, SystemCallFailuresKeepTheDestination)
{
    struct Case {
        const char* name;
        std::function<void(SyscallInjector&)> inject;
        int errorNumber;
        std::string text;
        // Tells which call must throw: writeText for failures of write itself, finish for the
        // others.
        bool duringWrite;
    };
    // A write that returns 0 brings no error number, so the writer reports EIO of its own. The
    // last case hooks rename and not renameat2 because the destination exists here and is meant to
    // be replaced.
    const Case cases[] = {
        {"write", [](SyscallInjector& i) { i.write = [](int, const void*, size_t) -> ssize_t { return failWith(ENOSPC); }; },
         ENOSPC, "Could not write the output data.", true},
        {"write of nothing", [](SyscallInjector& i) { i.write = [](int, const void*, size_t) -> ssize_t { return 0; }; },
         EIO, "The output write stopped before all data was saved.", true},
        {"fchmod", [](SyscallInjector& i) { i.fchmod = [](int, mode_t) { return failWith(EPERM); }; }, EPERM,
         "Could not preserve the existing output file permissions.", false},
        {"fsync", [](SyscallInjector& i) { i.fsync = [](int) { return failWith(EIO); }; }, EIO,
         "Could not write the output data.", false},
        {"close",
         [](SyscallInjector& i) {
             // The descriptor is really closed before the failure is returned. Without that the
             // descriptor count below would show a leak made by the test.
             i.close = [](int fd) {
                 SyscallInjector::real().close(fd);
                 return failWith(EIO);
             };
         },
         EIO, "Could not write the output data.", false},
        {"rename", [](SyscallInjector& i) { i.rename = [](const char*, const char*) { return failWith(EXDEV); }; },
         EXDEV, kInstallFailed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto destination = dir.write("out.txt", "original");
        // Taken before the writer exists and compared after it is destroyed, so a descriptor left
        // open on an error path shows up.
        const int descriptorsBefore = openDescriptorCount();
        {
            AtomicTextFileWriter writer(destination, {});
            SyscallInjector injector;
            c.inject(injector);
            // Cases that fail in finish need their text written first, with the hooks already in
            // place.
            if (!c.duringWrite)
                writer.writeText("new");
            const QuorvaneError error = errorFrom([&] {
                if (c.duringWrite)
                    writer.writeText("new");
                else
                    writer.finish();
            });
            EXPECT_TRUE(error.isPosix());
            EXPECT_EQ(error.code(), c.errorNumber);
            EXPECT_EQ(error.description().toStdString(), c.text);
            // The alert gives the system's reason on a line of its own.
            EXPECT_EQ(error.displayText(), QString::fromStdString(c.text) + QLatin1Char('\n')
                                               + systemErrorText(c.errorNumber) + QLatin1Char('.'));
        }
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
        EXPECT_EQ(TempDir::read(destination), bytesOf("original"));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.txt"}));
    }
}

TEST(AtomicWriter, InterruptedCloseCountsAsClosed)
{
    TempDir dir;
    SyscallInjector injector;
    int closes = 0;
    // Closes for real, then reports EINTR. On Linux the descriptor is gone even then, and a second
    // close could hit a number already reused by another thread, so the writer has to treat it as
    // closed.
    injector.close = [&](int fd) {
        ++closes;
        SyscallInjector::real().close(fd);
        return failWith(EINTR);
    };
    AtomicTextFileWriter writer(dir.file("out.txt"), {});
    writer.writeText("done");
    const int before = closes;
    writer.finish();
    EXPECT_EQ(closes - before, 2); // the file once (never retried), the folder once
    EXPECT_EQ(TempDir::read(dir.file("out.txt")), bytesOf("done"));
}

TEST(AtomicWriter, TemporaryFileThatCannotBeValidatedIsRemoved)
{
    TempDir dir;
    SyscallInjector injector;
    // Fails the check of the newly created temporary file. The constructor throws, so the writer's
    // destructor does not run and the file and reservation have to be released on the way out.
    injector.fstat = [](int, struct stat*) { return failWith(EIO); };
    EXPECT_POSIX_ERROR(AtomicTextFileWriter(dir.file("out.txt"), {}), EIO,
                       "Could not validate the temporary output file.");
    EXPECT_TRUE(dir.entries().empty());
    EXPECT_TRUE(outputIsFree(dir.file("out.txt")));

    injector.fstat = [](int fd, struct stat* st) {
        const int result = SyscallInjector::real().fstat(fd, st);
        // Keeps the permission bits and changes only the type, so the regular temporary file looks
        // like a FIFO.
        st->st_mode = (st->st_mode & ~S_IFMT) | S_IFIFO;
        return result;
    };
    EXPECT_APP_ERROR(AtomicTextFileWriter(dir.file("out.txt"), {}), 1215, "The temporary output is not a regular file.");
    EXPECT_TRUE(dir.entries().empty());
    EXPECT_TRUE(outputIsFree(dir.file("out.txt")));
}

TEST(AtomicWriter, FolderFlush)
{
    TempDir dir;
    {
        // EINVAL from a folder's fsync is ignored.
        SyscallInjector injector;
        // The file and the folder are flushed through the same call, so the hook looks at the
        // descriptor's type and fails only the folder.
        injector.fsync = [](int fd) {
            struct stat st {};
            ::fstat(fd, &st);
            return S_ISDIR(st.st_mode) ? failWith(EINVAL) : SyscallInjector::real().fsync(fd);
        };
        AtomicTextFileWriter writer(dir.file("a.txt"), {});
        writer.finish();
    }
    {
        // Any other failure is raised, but the output is installed and nothing is left to clean.
        SyscallInjector injector;
        injector.fsync = [](int fd) {
            struct stat st {};
            ::fstat(fd, &st);
            return S_ISDIR(st.st_mode) ? failWith(EIO) : SyscallInjector::real().fsync(fd);
        };
        AtomicTextFileWriter writer(dir.file("b.txt"), {});
        writer.writeText("b");
        // The folder is flushed after the install. The error therefore reaches the caller with
        // b.txt already in place, isFinished is true, and a second finish does nothing and does
        // not throw.
        EXPECT_POSIX_ERROR(writer.finish(), EIO, "Could not flush the output folder to storage.");
        EXPECT_TRUE(writer.isFinished());
        writer.finish();
    }
    {
        // A folder that cannot be opened for reading is not flushed, and that is no failure.
        SyscallInjector injector;
        // O_DIRECTORY marks the open of the folder; other opens, such as that of the temporary
        // file, go through.
        injector.open = [](const char* p, int f, mode_t m) {
            return (f & O_DIRECTORY) ? failWith(EACCES) : SyscallInjector::real().open(p, f, m);
        };
        AtomicTextFileWriter writer(dir.file("c.txt"), {});
        writer.finish();
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(TempDir::read(dir.file("b.txt")), bytesOf("b"));
}

TEST(AtomicWriter, LargeBuffersGoInBoundedWrites)
{
    TempDir dir;
    const auto bytes = randomBytes(20'000'000, 5);
    SyscallInjector injector;
    std::vector<size_t> requests;
    // The second request fails with EINTR and every third one writes only a third of its bytes. If
    // 900 bytes are requested, 300 are stored and the writer must continue at byte 300; the
    // comparison at the end fails if data is skipped or repeated.
    injector.write = [&](int fd, const void* b, size_t n) -> ssize_t {
        requests.push_back(n);
        if (requests.size() == 2)
            return failWith(EINTR);
        return SyscallInjector::real().write(fd, b, requests.size() % 3 == 0 ? n / 3 : n);
    };
    AtomicTextFileWriter writer(dir.file("big.bin"), {});
    writer.writeContiguousBytes(bytes);
    writer.finish();
    EXPECT_EQ(TempDir::read(dir.file("big.bin")), bytes);
    // The bound holds for each request, including retries and the remainders after short writes.
    for (const size_t n : requests)
        EXPECT_LE(n, size_t(writeChunkByteCount));
}

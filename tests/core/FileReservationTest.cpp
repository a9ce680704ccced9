/*
 * Exercises the reservations that keep reads and outputs of one file apart, and the path and
 * status helpers around them. A claim is known by its canonical path and, when the file exists, by
 * its identity, so links and other spellings of a path collide with it. Reads may share a file,
 * while an output excludes reads and other outputs until its reservation is released or destroyed.
 * Fixed cases come first, then threads racing for one file, and last a long random sequence
 * compared with a simple model of the rule.
 */
#include "core/SecureFileAccess.h"

#include "support/ReservationProbe.h"
#include "support/ExpectError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <random>
#include <cerrno>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace SecureFileAccess;

namespace {

// The message names the file as the caller spelled it, so a test that expects these texts has to
// ask for a path ending in data.bin.
const std::string kBusyText =
    "Another operation is already reading or writing data.bin. Choose a different destination or wait for that "
    "operation to finish.";
const std::string kBeingWrittenText =
    "data.bin is currently being written by another save or export. Wait for that operation to finish before opening "
    "or reading it.";


} // namespace

TEST(FileReservation, ReadsOverlapAndKeepOutputAwayUntilTheLastIsReleased)
{
    TempDir dir;
    const auto file = dir.write("data.bin", "abc");
    auto first = reserveReadURL(file);
    auto second = reserveReadURL(file);
    EXPECT_APP_ERROR(reserveOutputURL(file), 1207, kBusyText);

    // Releasing twice, then destroying, counts once.
    first->release();
    // If this release counted too, two reads minus two releases would leave zero, and an output
    // would be let in while second still reads.
    first->release();
    first.reset();
    EXPECT_FALSE(outputIsFree(file));
    EXPECT_FALSE(outputIsFree(dir.path() / "." / "data.bin")); // same canonical path

    second.reset(); // destruction releases
    EXPECT_TRUE(outputIsFree(file));
}

TEST(FileReservation, OutputExcludesReadsAndOutputsByPathAndByIdentity)
{
    TempDir dir;
    const auto file = dir.write("data.bin", "abc");
    const auto hardLink = dir.file("hard.bin");
    const auto symbolicLink = dir.file("soft.bin");
    // The hard link has its own path but the same inode, so only identity can match it. The
    // symbolic link resolves to the path of the file itself.
    ASSERT_EQ(::link(file.c_str(), hardLink.c_str()), 0);
    fs::create_symlink(file, symbolicLink);

    auto reader = reserveReadURL(file);
    validateURLIsNotReservedForReading(file); // other reads do not matter
    // Needed before the output claim, which a read still held would refuse with 1207.
    reader.reset();

    auto output = reserveOutputURL(file);
    EXPECT_TRUE(output->isActive());
    EXPECT_APP_ERROR(reserveReadURL(file), 1208, kBeingWrittenText);
    EXPECT_APP_ERROR(validateURLIsNotReservedForReading(file), 1208, kBeingWrittenText);
    // The claim was made as data.bin, but the text names the path asked for here.
    EXPECT_APP_ERROR(reserveReadURL(hardLink), 1208,
                     "hard.bin is currently being written by another save or export. Wait for that operation to "
                     "finish before opening or reading it.");
    EXPECT_QUORVANE_ERROR(reserveReadURL(symbolicLink), QuorvaneError::appDomain, 1208,
                          "soft.bin is currently being written by another save or export. Wait for that operation "
                          "to finish before opening or reading it.");
    EXPECT_APP_ERROR(reserveOutputURL(file), 1207, kBusyText);
    EXPECT_FALSE(outputIsFree(hardLink));

    output->release();
    EXPECT_FALSE(output->isActive());
    validateURLIsNotReservedForReading(file);
    // A successful read under the other name shows that the identity key was given back as well as
    // the path key.
    reserveReadURL(hardLink)->release();
    EXPECT_TRUE(outputIsFree(file));
}

TEST(FileReservation, AbsentFileIsClaimedByPathOnlyAndKeysAreTakenOnce)
{
    TempDir dir;
    const auto missing = dir.file("data.bin");
    // No file exists yet, so there is no identity to record and the canonical path is the sole
    // key.
    auto output = reserveOutputURL(missing);
    const auto other = dir.write("other.bin", "x");
    // The file appearing at the path later is still covered by the path key;
    // a different file is not affected.
    dir.write("data.bin", "now here");
    EXPECT_APP_ERROR(reserveReadURL(missing), 1208, kBeingWrittenText);
    reserveReadURL(other)->release();
    output.reset();
    EXPECT_TRUE(outputIsFree(missing));
}

TEST(FileReservation, EmptyPathsAreNotLocalFiles)
{
    EXPECT_APP_ERROR(reserveReadURL({}), 1200, "The selected item is not a local file URL.");
    EXPECT_APP_ERROR(validateURLIsNotReservedForReading({}), 1200, "The selected item is not a local file URL.");
    EXPECT_APP_ERROR(reserveOutputURL({}), 1200, "The output destination is not a local file URL.");
    EXPECT_APP_ERROR(validateDistinctOutputURL({}, {}), 1200, "The output destination is not a local file URL.");
}

TEST(FileReservation, HolderReleasesWhatItHolds)
{
    TempDir dir;
    const auto a = dir.write("a.bin", "a");
    const auto b = dir.write("b.bin", "b");
    {
        ReadReservationHolder holder;
        auto ra = reserveReadURL(a);
        // Taken before the move, which leaves ra empty. It only tells the holder which reservation
        // is meant and is not dereferenced here.
        const ReadReservation* raw = ra.get();
        holder.add(std::move(ra));
        holder.add(reserveReadURL(b));
        EXPECT_EQ(holder.count(), 2u);

        holder.removeAndRelease(raw);
        holder.removeAndRelease(raw); // unknown now: ignored
        EXPECT_EQ(holder.count(), 1u);
        EXPECT_TRUE(outputIsFree(a));
        EXPECT_FALSE(outputIsFree(b));

        holder.releaseAll();
        EXPECT_EQ(holder.count(), 0u);
        EXPECT_TRUE(outputIsFree(b));

        holder.add(reserveReadURL(a)); // may be filled again; destruction releases it
    }
    EXPECT_TRUE(outputIsFree(a));
}

TEST(FileReservation, RacingClaimsHaveExactlyOneWinner)
{
    TempDir dir;
    const auto existing = dir.write("data.bin", "abc");
    const auto missing = dir.file("new.bin");
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;

    for (const auto& target : {existing, missing}) {
        for (int round = 0; round < kRounds; ++round) {
            std::barrier start(kThreads);
            std::atomic<int> winners = 0;
            std::atomic<int> refused = 0;
            // Keeps the winning claim alive until the threads are joined, since a claim dropped
            // earlier would let a second thread win. Each thread writes its own slot, so no lock
            // is needed. Leaving the round destroys the vector and frees the file for the next
            // one.
            std::vector<std::shared_ptr<OutputReservation>> held(kThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    start.arrive_and_wait();
                    try {
                        // Mixed spellings of one file race against each other.
                        held[t] = reserveOutputURL(t % 2 ? target : target.parent_path() / "." / target.filename());
                        ++winners;
                    } catch (const QuorvaneError& error) {
                        // Another error code is counted nowhere, so the refused total falls short
                        // of seven and the assertion below fails.
                        if (error.code() == 1207)
                            ++refused;
                    }
                });
            }
            for (auto& thread : threads)
                thread.join();
            ASSERT_EQ(winners.load(), 1);
            ASSERT_EQ(refused.load(), kThreads - 1);
        }
        EXPECT_TRUE(outputIsFree(target));
    }

    // A read and an output of one file: exactly one of the two gets it.
    for (int round = 0; round < kRounds; ++round) {
        std::barrier start(2);
        // Declared outside the threads so that the claim that succeeds outlives its thread and
        // still blocks the slower one. A refused claim leaves its pointer null.
        std::shared_ptr<ReadReservation> read;
        std::shared_ptr<OutputReservation> output;
        std::thread reader([&] {
            start.arrive_and_wait();
            try {
                read = reserveReadURL(existing);
            } catch (const QuorvaneError&) {
            }
        });
        std::thread writer([&] {
            start.arrive_and_wait();
            try {
                output = reserveOutputURL(existing);
            } catch (const QuorvaneError&) {
            }
        });
        reader.join();
        writer.join();
        // Unequal means exactly one pointer is null: both claims succeeding gives false and false,
        // both failing gives true and true.
        ASSERT_NE(read == nullptr, output == nullptr);
    }
}

TEST(SameFile, PathsAndIdentities)
{
    TempDir dir;
    fs::create_directory(dir.file("a"));
    fs::create_directory(dir.file("elsewhere"));
    const auto f = dir.write("f", "x");
    dir.write("a/f", "in a");
    dir.write("elsewhere/f", "elsewhere");
    fs::create_symlink(f, dir.file("link-to-f"));
    // The link leads to a sibling of a, so ".." after it goes back to the temporary directory and
    // not to a.
    fs::create_symlink(dir.file("elsewhere"), dir.file("a/link"));
    ASSERT_EQ(::link(f.c_str(), dir.file("hard").c_str()), 0);
    dir.write("caf\xc3\xa9", "nfc");
    dir.write("cafe\xcc\x81", "nfd");

    struct Case {
        fs::path first;
        fs::path second;
        bool same;
    };
    const Case cases[] = {
        {f, f, true},
        {dir.file("a/../f"), f, true},
        {dir.file("link-to-f"), f, true},
        {dir.file("hard"), f, true},
        {dir.file("missing-1"), dir.file("./missing-1"), true}, // equal canonical paths, no status needed
        {dir.file("missing-1"), dir.file("missing-2"), false},
        {f, {}, false},
        {dir.file("a/f"), f, false},
        // Symbolic links resolve before "..": a/link/../f is elsewhere/../f = f, not a/f.
        {dir.file("a/link/../f"), dir.file("a/f"), false},
        {dir.file("a/link/../f"), f, true},
        // Linux names are bytes: NFC and NFD spellings are two files.
        {dir.file("caf\xc3\xa9"), dir.file("cafe\xcc\x81"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(urlsReferToSameFile(c.first, c.second), c.same) << c.first << " vs " << c.second;
        // Asked both ways round because the answer must not depend on the order of the arguments.
        EXPECT_EQ(urlsReferToSameFile(c.second, c.first), c.same) << c.second << " vs " << c.first;
    }
}

TEST(SameFile, DistinctOutputRefusesProtectedFiles)
{
    TempDir dir;
    const auto doc = dir.write("doc.bin", "x");
    const auto other = dir.write("other.bin", "y");
    ASSERT_EQ(::link(doc.c_str(), dir.file("alias.bin").c_str()), 0);
    const std::string refusal = "Choose a different output destination. Writing to doc.bin would overwrite an open "
                                "document or another input file.";

    // These three calls pass by not throwing, even with empty and missing entries in the protected
    // list.
    validateDistinctOutputURL(doc, {});
    validateDistinctOutputURL(doc, {other, fs::path(), dir.file("missing")});
    validateDistinctOutputURL(dir.file("new.bin"), {doc, dir.file("missing")});
    EXPECT_APP_ERROR(validateDistinctOutputURL(doc, {other, doc}), 1206, refusal);
    EXPECT_APP_ERROR(validateDistinctOutputURL(doc, {dir.file("alias.bin")}), 1206, refusal);
    // sub does not exist, so a status lookup through it would fail; the match has to come from the
    // canonical path, where "sub/.." cancels out.
    EXPECT_APP_ERROR(validateDistinctOutputURL(doc, {dir.path() / "sub" / ".." / "doc.bin"}), 1206, refusal);
    // A missing destination matches only by path.
    EXPECT_APP_ERROR(validateDistinctOutputURL(dir.file("new.bin"), {dir.file("./new.bin")}), 1206,
                     "Choose a different output destination. Writing to new.bin would overwrite an open document or "
                     "another input file.");
}

TEST(FileStatus, FollowsOrDescribesLinksAndFailsWithoutDescription)
{
    TempDir dir;
    const auto file = dir.write("data.bin", "12345");
    fs::create_symlink(file, dir.file("link"));
    fs::create_symlink(dir.file("gone"), dir.file("dangling"));

    const auto target = fileStatus(file, true);
    EXPECT_TRUE(target.isRegularFile());
    EXPECT_EQ(target.size, 5);
    EXPECT_EQ(fileStatus(dir.file("link"), true), target);
    EXPECT_TRUE(fileStatus(dir.file("link"), false).isSymbolicLink());
    EXPECT_NE(fileStatus(dir.file("link"), false).inode, target.inode);
    EXPECT_TRUE(fileStatus(dir.file("dangling"), false).isSymbolicLink());
    EXPECT_POSIX_ERROR(fileStatus(dir.file("dangling"), true), ENOENT, "");
    // A missing target is an answer here and not an error, while the same lookup through
    // fileStatus throws ENOENT. The ENOTDIR below is still thrown.
    EXPECT_FALSE(fileStatusIfExists(dir.file("dangling"), true).has_value());
    EXPECT_POSIX_ERROR(fileStatus(fs::path(), true), EINVAL, "");
    EXPECT_POSIX_ERROR(fileStatus(fs::path(std::string("a\0b", 3)), true), EINVAL, "");
    EXPECT_POSIX_ERROR(fileStatusIfExists(file / "child", false), ENOTDIR, "");

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Nanoseconds become a fraction of a second: 10 s and 500,000,000 ns would give 10.5.
    EXPECT_DOUBLE_EQ(target.modificationDate(), double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9);
}

TEST(FileStatus, DisplayNameAndCanonicalPath)
{
    EXPECT_EQ(displayName("/dir/file.bin").toStdString(), "file.bin");
    EXPECT_EQ(displayName("/dir/sub/").toStdString(), "sub");
    EXPECT_EQ(displayName("/").toStdString(), "/");
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    // The temporary directory may itself be reached through a symbolic link, so the expected paths
    // start from its resolved form. x does not exist, and canonicalPath still accepts it.
    const fs::path real = fs::canonical(dir.path());
    EXPECT_EQ(canonicalPath(dir.path() / "sub" / ".." / "x"), real / "x");
    EXPECT_EQ(canonicalPath(dir.path() / "sub/"), real / "sub");
}

// Random claims and releases against an oracle that compares keys directly:
// a read is refused while an active output shares a key with it, an output
// while any active claim does.
TEST(FileReservation, AgreesWithAnOracleOnRandomSequences)
{
    TempDir dir;
    const auto a = dir.write("a", "a");
    const auto b = dir.write("b", "b");
    ASSERT_EQ(::link(a.c_str(), dir.file("a-hard").c_str()), 0);
    fs::create_symlink(b, dir.file("b-soft"));
    // Six spellings of three files: a and a-hard share an identity but not a path, b-soft resolves
    // to b, and the last two are one path with no file behind it.
    const std::vector<fs::path> names = {a, dir.file("a-hard"), b, dir.file("b-soft"), dir.file("missing"),
                                         dir.path() / "." / "missing"};

    struct Active {
        std::string path;
        std::optional<FileIdentity> identity;
        bool output;
        std::shared_ptr<FileReservation> reservation;
    };
    // The model reads its keys from the file system just before each claim. An absent file yields
    // a path and no identity.
    const auto keysOf = [](const fs::path& p) {
        std::optional<FileIdentity> identity;
        if (const auto status = fileStatusIfExists(p, true))
            identity = status->identity();
        return std::make_pair(canonicalPath(p).native(), identity);
    };
    // With an output active on a, a read of a-hard has another path but the same identity, so it
    // shares a key and must be refused with 1208. Two absent identities do not count as equal.
    const auto shares = [](const Active& x, const std::string& path, const std::optional<FileIdentity>& identity) {
        return x.path == path || (x.identity && identity && *x.identity == *identity);
    };

    std::mt19937 rng(1234);
    std::vector<Active> active;
    for (int step = 0; step < 3000; ++step) {
        // While claims are active, about a third of the steps release a random one, so the set
        // shrinks as well as grows.
        if (!active.empty() && rng() % 3 == 0) {
            const size_t index = rng() % active.size();
            active[index].reservation->release();
            // Half of the releases are repeated at once; the repeat must not free a key that
            // another active read still holds.
            if (rng() % 2)
                active[index].reservation->release(); // idempotent
            active.erase(active.begin() + std::ptrdiff_t(index));
            continue;
        }
        const fs::path& name = names[rng() % names.size()];
        const bool output = rng() % 2;
        const auto [path, identity] = keysOf(name);
        bool expectRefused = false;
        for (const auto& x : active)
            if (shares(x, path, identity) && (output || x.output))
                expectRefused = true;
        std::shared_ptr<FileReservation> reservation;
        try {
            if (output)
                reservation = reserveOutputURL(name);
            else
                reservation = reserveReadURL(name);
        } catch (const QuorvaneError& error) {
            ASSERT_EQ(error.code(), output ? 1207 : 1208);
        }
        // A null reservation means refused. It must agree with the model both ways, so a claim
        // wrongly granted fails as well as one wrongly refused.
        ASSERT_EQ(reservation == nullptr, expectRefused) << "step " << step << " " << name << " output " << output;
        if (reservation)
            active.push_back({path, identity, output, std::move(reservation)});
    }
    // Destroying the entries releases what is still held, so a key left behind would show up in
    // the loop below.
    active.clear();
    for (const auto& name : names)
        EXPECT_TRUE(outputIsFree(name));
}

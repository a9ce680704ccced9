#include "window/BackupNames.h"

#include <gtest/gtest.h>

namespace {

using namespace BackupNames;

TEST(BackupNames, ProposalsFollowTheExtensionRule)
{
    struct Case { const char* name; const char* copy; const char* atomic; };
    const Case cases[] = {
        {"fw.bin", "fw-backup.bin", "fw.bin.bak"},
        {"fw.rom", "fw-backup.rom", "fw.rom.bak"},
        {"archive.tar.gz", "archive.tar-backup.gz", "archive.tar.gz.bak"},
        {"README", "README-backup", "README.bak"},
        {"Makefile", "Makefile-backup", "Makefile.bak"},
        // A leading dot does not start an extension, a trailing one does not end one.
        {".bashrc", ".bashrc-backup", ".bashrc.bak"},
        {".config.json", ".config-backup.json", ".config.json.bak"},
        {"name.", "name.-backup", "name..bak"},
        {"..", "..-backup", "...bak"},
        {"a..b", "a.-backup.b", "a..b.bak"},
        {"with space.bin", "with space-backup.bin", "with space.bin.bak"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = std::filesystem::path("/data") / c.name;
        EXPECT_EQ(backupCopyProposal(file), QString::fromUtf8(c.copy)) << c.name;
        EXPECT_EQ(atomicBackupProposal(file), QString::fromUtf8(c.atomic)) << c.name;
        EXPECT_EQ(backupCopyFolder(file), QStringLiteral("/data")) << c.name;
    }
    // An untitled document has fixed proposals and no folder.
    EXPECT_EQ(backupCopyProposal({}), QStringLiteral("Untitled-backup.bin"));
    EXPECT_EQ(atomicBackupProposal({}), QStringLiteral("Untitled.bak"));
    EXPECT_EQ(backupCopyFolder({}), QString());
}

TEST(BackupNames, WorksOnTheNamesBytes)
{
    // "é.bin" in UTF-8 and a name that is not UTF-8: the bytes before the extension stay as they are.
    EXPECT_EQ(backupCopyName("\xc3\xa9.bin"), "\xc3\xa9-backup.bin");
    EXPECT_EQ(backupCopyName("\xff\xfe.dat"), "\xff\xfe-backup.dat");
    EXPECT_EQ(atomicBackupName("\xff"), "\xff.bak");
    EXPECT_EQ(backupCopyProposal("/d/\xc3\xa9.bin"), QString::fromUtf8("\xc3\xa9-backup.bin"));
}

} // namespace

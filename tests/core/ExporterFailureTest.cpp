#include "core/AsciiStringsExporter.h"
#include "base/QuorvaneError.h"
#include "core/DifferenceReportExporter.h"
#include "core/HexDumpExporter.h"
#include "core/IntelHexExporter.h"
#include "core/PosixCalls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace {

// Lets the first `gWritesLeft` writes through, then fails like a full disk.
int gWritesLeft = 0;
ssize_t writeUntilFull(int fd, const void* buffer, size_t count)
{
    if (gWritesLeft-- > 0)
        return PosixCalls::systemTable().write(fd, buffer, count);
    errno = ENOSPC;
    return -1;
}

} // namespace

// A full disk in the middle of any export: the error reaches the caller, the
// old destination keeps its content and no temporary file is left behind.
TEST(Exporters, FullDiskMidwayLeavesTheDestinationAndNoTemporaryFile)
{
    TempDir dir;
    // Large enough for several 1 MiB pieces in every report.
    const auto bytes = randomBytes(3'000'000, 17);
    auto otherBytes = bytes;
    for (size_t i = 0; i < otherBytes.size(); i += 7)
        otherBytes[i] ^= 0xFF;
    const auto compared = dir.write("compared.bin", otherBytes);
    const auto destination = dir.write("out.txt", std::string("previous"));

    using Export = std::function<void()>;
    const std::pair<const char*, Export> exports[] = {
        {"hex dump", [&] { HexDumpExporter::write(bytes, destination, {}); }},
        {"Intel HEX", [&] { IntelHexExporter::write(bytes, destination, {}); }},
        {"strings", [&] { ASCIIStringsExporter::write(bytes, 1, destination, {}); }},
        {"difference", [&] { DifferenceReportExporter::write(bytes, compared, "compared.bin", destination, {compared}); }},
    };
    auto& table = PosixCalls::table();
    const auto saved = table;
    for (const auto& [name, run] : exports) {
        for (int writesLeft : {0, 1}) {
            gWritesLeft = writesLeft;
            table.write = writeUntilFull;
            try {
                run();
                ADD_FAILURE() << name << ": no error";
            } catch (const QuorvaneError& error) {
                EXPECT_TRUE(error.is(QuorvaneError::posixDomain, ENOSPC)) << name;
                EXPECT_EQ(error.description(), QStringLiteral("Could not write the output data.")) << name;
            }
            table = saved;
            EXPECT_EQ(TempDir::read(destination), (std::vector<uint8_t>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'})) << name;
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"compared.bin", "out.txt"})) << name;
        }
    }
}

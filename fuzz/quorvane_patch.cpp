// The hex patch reader over arbitrary bytes: an accepted patch has an offset of
// 0 or more and 1 to maxDataBytes bytes, and the writer's text of it reads back
// as the same patch.
#include "base/QuorvaneError.h"
#include "tools/QuorvanePatch.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int64_t maxDataBytes = 64;
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    QuorvanePatch patch;
    try {
        patch = parseQuorvanePatch(text, int64_t(size), maxDataBytes);
    } catch (const QuorvaneError& error) {
        if (error.code() != 2000 && error.code() != 2001)
            std::abort();
        return 0;
    }
    if (patch.offset < 0 || patch.data.empty() || int64_t(patch.data.size()) > maxDataBytes)
        std::abort();
    std::string written;
    formatHexPatch(patch.data, patch.offset, [&](std::string_view piece) { written += piece; });
    const QuorvanePatch again = parseQuorvanePatch(QByteArray::fromStdString(written), int64_t(written.size()), maxDataBytes);
    if (again.offset != patch.offset || again.data != patch.data)
        std::abort();
    return 0;
}

// The PCI option ROM report over arbitrary images: it never fails, reads only
// inside the image, and keeps its shape (one sentence without a line feed, or
// the report's first line and a final line feed).
#include "tools/PciRomInfo.h"

#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Half of the inputs get the signatures at the offsets their own fields
    // declare, so the later steps are reached without a seed corpus.
    std::vector<uint8_t> bytes(data, data + size);
    if (size >= 28 && (data[0] & 1)) {
        bytes[0] = 0x55;
        bytes[1] = 0xAA;
        const size_t p = (bytes[0x18] | bytes[0x19] << 8) % size;
        bytes[0x18] = uint8_t(p);
        bytes[0x19] = uint8_t(p >> 8);
        for (size_t i = 0; i < 4 && p + i < size; ++i)
            bytes[p + i] = "PCIR"[i];
        const size_t e = bytes[0x16] | bytes[0x17] << 8;
        if (e + 1 < size && (data[1] & 1)) {
            bytes[e] = 'M';
            bytes[e + 1] = 'Z';
        }
    }
    const QString report = pciRomInfo(bytes);
    if (report == QStringLiteral("Not a PCI Option ROM: missing 55 AA signature."))
        return 0;
    if (!report.startsWith(QStringLiteral("PCI Option ROM\nFile size: ")) || !report.endsWith(QLatin1Char('\n')))
        std::abort();
    return 0;
}

// The ACPI header parsers and the file structure detector on arbitrary bytes,
// against a reference written from the header layout. The input's first bytes
// may be replaced by a valid signature and length so that deep paths are reached.
#include "tools/AcpiTables.h"
#include "tools/FileStructureReport.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// At most one of table and facs is set, because the signature picks the branch. length counts only
// with one of them, sum only with table, hardware only with facs.
struct Reference {
    bool table = false, facs = false;
    int64_t length = 0;
    uint8_t sum = 0;
    uint32_t hardware = 0;
};

// Least significant byte first: 24 00 00 00 reads as 36. The caller must make sure that four bytes
// exist at the offset.
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t(b[at + i]) << (8 * i);
    return v;
}

Reference reference(const std::vector<uint8_t>& b)
{
    Reference r;
    const size_t n = b.size();
    const bool facsSignature = n >= 4 && std::memcmp(b.data(), "FACS", 4) == 0;
    if (facsSignature && n >= 12) {
        const int64_t length = le32(b, 4);
        // Twelve bytes are enough to read both fields, but an accepted length of at least 64 must
        // also fit in the input.
        if (length >= 64 && length <= 67'108'864 && length <= int64_t(n)) {
            r.facs = true;
            r.length = length;
            r.hardware = le32(b, 8);
        }
    }
    // A FACS signature stays out of this branch even when its length was refused; its four letters
    // would otherwise pass as a table's.
    if (!facsSignature && n >= 36) {
        bool letters = true;
        for (size_t i = 0; i < 4; ++i) {
            const uint8_t c = b[i];
            letters = letters && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        }
        const int64_t length = le32(b, 4);
        if (letters && length >= 36 && length <= 67'108'864 && length <= int64_t(n)) {
            r.table = true;
            r.length = length;
            // Only the declared length is summed, so trailing bytes don't count. A wrap of the
            // unsigned sum would do no harm, since 256 divides its modulus.
            unsigned sum = 0;
            for (int64_t i = 0; i < length; ++i)
                sum += b[size_t(i)];
            r.sum = uint8_t(sum % 256);
        }
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    // Mode bits: plant a signature and a length that fits, to reach the checksum and report.
    if ((data[0] & 3) != 0 && bytes.size() >= 12) {
        std::memcpy(bytes.data(), (data[0] & 3) == 1 ? "FACS" : (data[0] & 3) == 2 ? "FACP" : "DSDT", 4);
        // Bits 2 and 3 leave 0 to 3 bytes after the declared end. With a first byte of 0x0A and 40
        // bytes, FACP gets length 38.
        const uint32_t length = uint32_t(bytes.size() - (data[0] >> 2) % 4);
        for (int i = 0; i < 4; ++i)
            bytes[size_t(4 + i)] = uint8_t(length >> (8 * i));
    }
    const Reference r = reference(bytes);
    const auto table = AcpiTables::acpiInfo(bytes);
    const auto facs = AcpiTables::facsInfo(bytes);
    if (bool(table) != r.table || bool(facs) != r.facs)
        std::abort();
    // Presence was compared first, so a table here means at least 36 bytes and index 9 is in
    // range.
    if (table && (table->length != r.length || table->isValid != (r.sum == 0) || table->checksum != bytes[9]
                  || !table->report.endsWith(QString::asprintf("Sum: 0x%02X", unsigned(r.sum)))))
        std::abort();
    if (facs && (facs->length != r.length || facs->hardwareSignature != r.hardware))
        std::abort();
    const QString report = FileStructureReport::fileStructureReport(bytes);
    if (!report.startsWith(QStringLiteral("Detected structures:\n- ")) || report.endsWith(QLatin1Char('\n')))
        std::abort();
    if (report.contains(QStringLiteral("- ACPI table: ")) != r.table)
        std::abort();
    return 0;
}

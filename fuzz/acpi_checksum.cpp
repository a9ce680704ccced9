// The ACPI checksum commands over arbitrary bytes: each either refuses with one
// of its own error codes or answers, and the byte the fix computes makes the table
// validate.
#include "base/QuorvaneError.h"
#include "tools/AcpiChecksum.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    bool validates = false;
    try {
        validates = !AcpiChecksum::validationText(bytes).isEmpty();
    } catch (const QuorvaneError& error) {
        if (error.code() != 2202 && error.code() != 2203)
            std::abort();
    }
    try {
        const AcpiChecksum::Fix fix = AcpiChecksum::fix(bytes);
        if (!validates || fix.oldChecksum != bytes[AcpiChecksum::checksumOffset])
            std::abort();
        bytes[AcpiChecksum::checksumOffset] = fix.newChecksum;
        if (!AcpiChecksum::validationText(bytes).startsWith(QStringLiteral("Checksum is valid.")))
            std::abort();
    } catch (const QuorvaneError& error) {
        if (validates || (error.code() != 2200 && error.code() != 2203))
            std::abort();
    }
    return 0;
}

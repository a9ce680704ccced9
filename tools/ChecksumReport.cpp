/*
 * Computes the checksums, digests and entropy of a run of bytes and lays them out as text. The
 * values function gathers everything into one struct, on the calling thread for small inputs and
 * spread over several tasks for large ones, and report formats the result. Entropy goes through
 * entropyFromCounts whether the counts were made here or by a caller.
 */
#include "tools/ChecksumReport.h"

#include "core/HexText.h"
#include "core/NumberText.h"
#include "tools/ByteCounts.h"

#include <QStringList>

#include <cmath>
#include <future>

namespace ChecksumReport {

namespace {

// Below this the threads would cost more than they save.
constexpr size_t parallelBytes = size_t(1) << 20;
constexpr int64_t tableChunk = 4096;

// The count must be above 0, since log2(0) times 0 is not a number. The result is zero or
// negative, which is why callers subtract it.
double term(int64_t count, int64_t n)
{
    const double p = double(count) / double(n);
    return std::log2(p) * p;
}

// The terms of a 4096-byte chunk (the entropy map's unit), evaluated once by the
// same expression, so the sums stay bit-identical to the direct form.
const std::array<double, tableChunk + 1>& chunkTerms()
{
    // Built on first use; C++ makes the initialization of a local static safe when several threads
    // arrive at once.
    static const std::array<double, tableChunk + 1> table = [] {
        std::array<double, tableChunk + 1> t{};
        for (int64_t c = 1; c <= tableChunk; ++c)
            t[size_t(c)] = term(c, tableChunk);
        return t;
    }();
    return table;
}

} // namespace

HexSelection scope(HexSelection selection, int64_t byteCount)
{
    const HexSelection normalized = selection.normalized(byteCount);
    return normalized.length > 0 ? normalized : HexSelection{0, std::max<int64_t>(byteCount, 0)};
}

QString scopeLine(HexSelection selection, int64_t byteCount)
{
    const HexSelection normalized = selection.normalized(byteCount);
    // An empty normalized selection means the whole document, the same choice that scope makes.
    if (normalized.length < 1)
        return QStringLiteral("Full document");
    // The second address is the last selected byte: start 0x10 with 16 bytes prints 0x00000010 -
    // 0x0000001F.
    return QStringLiteral("Selection 0x") + uppercaseHex(normalized.start, 8) + QStringLiteral(" - 0x")
        + uppercaseHex(normalized.start + normalized.length - 1, 8);
}

double entropyFromCounts(const std::array<int64_t, 256>& counts, int64_t n)
{
    if (n <= 0)
        return 0.0;
    // Ascending byte values, subtracting inside the loop: a single value gives
    // +0.0, never -0.0.
    double entropy = 0.0;
    // The count is used as an index into the table, so the counts must really add up to n. With
    // two values of 2048 each, either term is 0.5 * -1, and the entropy comes to 1 bit per byte.
    if (n == tableChunk) {
        const auto& terms = chunkTerms();
        for (const int64_t count : counts)
            if (count > 0)
                entropy -= terms[size_t(count)];
        return entropy;
    }
    for (const int64_t count : counts)
        if (count > 0)
            entropy -= term(count, n);
    return entropy;
}

double entropyValue(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return 0.0;
    return entropyFromCounts(ByteCounts::count(bytes), int64_t(bytes.size()));
}

Values values(std::span<const uint8_t> bytes)
{
    Values v;
    if (bytes.size() < parallelBytes) {
        v.basic = Checksum::basicValues(bytes);
        v.md5 = Checksum::md5(bytes);
        v.sha1 = Checksum::sha1(bytes);
        v.sha256 = Checksum::sha256(bytes);
        v.entropy = entropyValue(bytes);
        return v;
    }
    // Without a free thread a task runs at get() instead; a task's error reaches
    // the caller from get(), after which the remaining futures still wait.
    auto basic = std::async([bytes] { return Checksum::basicValues(bytes); });
    // The tasks hold a view, not a copy, so the bytes must stay alive until they finish. A future
    // from std::async waits in its destructor, which keeps that true even when an error leaves
    // this function early.
    auto sha1 = std::async([bytes] { return Checksum::sha1(bytes); });
    auto sha256 = std::async([bytes] { return Checksum::sha256(bytes); });
    auto entropy = std::async([bytes] { return entropyValue(bytes); });
    // MD5 runs on the calling thread, which would otherwise sit idle while the tasks work.
    v.md5 = Checksum::md5(bytes);
    v.basic = basic.get();
    v.sha1 = sha1.get();
    v.sha256 = sha256.get();
    v.entropy = entropy.get();
    return v;
}

QStringList valueLines(const Values& values)
{
    return {QString::asprintf("CRC32: %08X", unsigned(values.basic.crc32)),
            QString::asprintf("Adler32: %08X", unsigned(values.basic.adler32)),
            QString::asprintf("SUM8: %02X", unsigned(values.basic.sum8)),
            QString::asprintf("SUM16: %04X", unsigned(values.basic.sum16)),
            QString::asprintf("SUM32: %08X", unsigned(values.basic.sum32)),
            QStringLiteral("MD5: ") + values.md5,
            QStringLiteral("SHA-1: ") + values.sha1,
            QStringLiteral("SHA-256: ") + values.sha256};
}

QString report(const QString& scopeLine, std::span<const uint8_t> bytes)
{
    const Values v = values(bytes);
    QStringList lines;
    lines << scopeLine << QStringLiteral("Size: ") + QString::number(qulonglong(bytes.size())) + QStringLiteral(" bytes");
    lines << valueLines(v);
    lines << QStringLiteral("Entropy: ") + NumberText::fixed(v.entropy, 4) + QStringLiteral(" bits/byte");
    return lines.join(QLatin1Char('\n'));
}

} // namespace ChecksumReport

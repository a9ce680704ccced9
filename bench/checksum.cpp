// Checksum.basicValues against zlib's crc32 + adler32 run one after the other,
// and the digests against OpenSSL's EVP_Digest called directly, on a 256 MiB
// buffer. ratio = our speed / the baseline's, measured in the same iterations.
#include "BenchSupport.h"
#include "core/Checksum.h"

#include <openssl/evp.h>
#include <zlib.h>

namespace {

uLong zlibCrcThenAdler(const std::vector<uint8_t>& d)
{
    // Called with Z_NULL, zlib returns the start value each checksum needs: 0 for the CRC but 1
    // for Adler-32, so a literal 0 for both would give a wrong Adler sum.
    uLong crc = crc32(0, Z_NULL, 0), adler = adler32(0, Z_NULL, 0);
    // uInt is 32 bits wide, so one call takes just under 4 GiB; the 256 MiB buffer fits without a
    // loop.
    crc = crc32(crc, d.data(), uInt(d.size()));
    adler = adler32(adler, d.data(), uInt(d.size()));
    // The XOR makes the result depend on both checksums, so the optimizer cannot drop either call.
    return crc ^ adler;
}

void BM_BasicValues_vs_zlib(benchmark::State& state)
{
    const auto& d = bench::randomBuffer();
    bench::compare(
        state, d.size(), "zlib crc32+adler32", [&] { benchmark::DoNotOptimize(Checksum::basicValues(d)); },
        [&] { benchmark::DoNotOptimize(zlibCrcThenAdler(d)); });
    // Recorded so that results from processors with and without the carry-less path can be told
    // apart.
    state.counters["clmul_path"] = Checksum::hasCarryLessMultiplyPath() ? 1 : 0;
}

void BM_BasicValuesPortable_vs_zlib(benchmark::State& state)
{
    const auto& d = bench::randomBuffer();
    bench::compare(
        state, d.size(), "zlib crc32+adler32", [&] { benchmark::DoNotOptimize(Checksum::basicValuesPortable(d)); },
        [&] { benchmark::DoNotOptimize(zlibCrcThenAdler(d)); });
}

unsigned directDigest(const EVP_MD* md, const std::vector<uint8_t>& d)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(d.data(), d.size(), out, &length, md, nullptr);
    // A digest byte goes into the result, which ties the value given to DoNotOptimize to the
    // computed output.
    return out[0] + length;
}

// Both functions are template arguments, so one body serves the three digests. Ours returns a
// QString, so building that string is part of its time, while the baseline stops at the raw digest
// bytes.
template <QString (*Ours)(std::span<const uint8_t>), const EVP_MD* (*Md)()>
void BM_Digest_vs_OpenSSL(benchmark::State& state)
{
    const auto& d = bench::randomBuffer();
    bench::compare(
        state, d.size(), "OpenSSL EVP_Digest", [&] { benchmark::DoNotOptimize(Ours(d)); },
        [&] { benchmark::DoNotOptimize(directDigest(Md(), d)); });
}

} // namespace

BENCHMARK(BM_BasicValues_vs_zlib)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_BasicValuesPortable_vs_zlib)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_Digest_vs_OpenSSL<Checksum::md5, EVP_md5>)
    ->Name("BM_MD5_vs_OpenSSL")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_Digest_vs_OpenSSL<Checksum::sha1, EVP_sha1>)
    ->Name("BM_SHA1_vs_OpenSSL")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_Digest_vs_OpenSSL<Checksum::sha256, EVP_sha256>)
    ->Name("BM_SHA256_vs_OpenSSL")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK_MAIN();

#pragma once

#include "base/FileVersion.h"
#include "core/ByteBuffer.h"

#include <QByteArray>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

// Stable reads: a whole file read once, accepted only when the file did not
// change underneath the read.
namespace SecureFileAccess {

namespace fs = std::filesystem;

inline constexpr int64_t stableReadChunkByteCount = 1'048'576;

// A whole file as read by a stable read, with the version it had throughout.
struct ReadSnapshot {
    ByteBuffer bytes;
    double modificationDate = 0;
    FileVersion status;
};

// 1201 directory, 1203 not a regular file, 1202 not readable, or the stat's POSIX
// error. A final symbolic link is followed, as the read's open does.
void validateReadableFileURL(const fs::path& path);

// The whole file, without reservation or validation (the document read takes
// its own). 1203, 1204, 1205 and POSIX errors; after a failure nothing is kept.
ReadSnapshot stableBytes(const fs::path& path, std::optional<int64_t> maximumByteCount);
QByteArray stableData(const fs::path& path, std::optional<int64_t> maximumByteCount);

// Reserve, validate, read, release.
ReadSnapshot readSnapshot(const fs::path& path, std::optional<int64_t> maximumByteCount);
QByteArray readData(const fs::path& path, std::optional<int64_t> maximumByteCount);

namespace detail {
// The streaming form behind processStableFile: makeState(expected) once, then
// processChunk(chunk, offset) for each chunk in file order, before the stability checks.
void processStableFileChunks(const fs::path& path, std::optional<int64_t> maximumByteCount,
                             const std::function<void(int64_t)>& makeState,
                             const std::function<void(std::span<const uint8_t>, int64_t)>& processChunk);
} // namespace detail

// Streams a file through a caller state without holding it whole:
//   State makeState(int64_t byteCount);
//   void processChunk(State& state, std::span<const uint8_t> chunk, int64_t offset);
// Reserve, validate, stream, release. A read that turns out unstable discards the state.
template <typename MakeState, typename ProcessChunk>
auto processStableFile(const fs::path& path, std::optional<int64_t> maximumByteCount, MakeState&& makeState,
                       ProcessChunk&& processChunk) -> std::invoke_result_t<MakeState&, int64_t>
{
    using State = std::invoke_result_t<MakeState&, int64_t>;
    std::optional<State> state;
    detail::processStableFileChunks(
        path, maximumByteCount, [&](int64_t byteCount) { state.emplace(makeState(byteCount)); },
        [&](std::span<const uint8_t> chunk, int64_t offset) { processChunk(*state, chunk, offset); });
    return std::move(*state);
}

} // namespace SecureFileAccess

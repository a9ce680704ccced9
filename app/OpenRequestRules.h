#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The rules of open requests that need no window: the request counter, the
// answer of a request and the name of the running instance's socket.
namespace OpenRequestRules {

// How opening into the current window ended.
enum class OpenCurrentResult { success, failed, cancelled };
// The answer to one open request.
enum class OpenRequestReply { success = 0, cancel = 1, failure = 2 };

// One more request, not past the largest value; one fewer, not below 0.
int64_t raisedRequestCount(int64_t count) noexcept;
int64_t loweredRequestCount(int64_t count) noexcept;

// Whether the other files of a request open after its first one.
bool opensAdditionalFiles(OpenCurrentResult first, qsizetype fileCount) noexcept;
// The answer: the first file's outcome and, when the other files were opened,
// whether every one of them opened.
OpenRequestReply replyFor(OpenCurrentResult first, std::optional<bool> additionalAllSucceeded) noexcept;

// Tells logins of one user apart: WAYLAND_DISPLAY, else DISPLAY, with every
// character outside [A-Za-z0-9._-] replaced by "_". May be empty.
QString displayTag(const QString& waylandDisplay, const QString& display);
// "com.brannoc.QuorvanePro.<tag>.socket" / ".lock".
QString socketFileName(const QString& tag);
QString lockFileName(const QString& tag);
// The longest socket path a local socket address holds (sun_path less its NUL).
inline constexpr qsizetype maximumSocketPathBytes = 107;

} // namespace OpenRequestRules

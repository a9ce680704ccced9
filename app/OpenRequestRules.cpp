/*
 * Pure arithmetic and string rules for open requests, kept free of windows and sockets: they count
 * requests, turn file outcomes into one reply and build per-display file names.
 */
#include "app/OpenRequestRules.h"

#include <limits>

namespace OpenRequestRules {

int64_t raisedRequestCount(int64_t count) noexcept
{
    // Stops at the maximum because signed overflow is undefined.
    return count == std::numeric_limits<int64_t>::max() ? count : count + 1;
}

int64_t loweredRequestCount(int64_t count) noexcept
{
    return count > 0 ? count - 1 : 0;
}

bool opensAdditionalFiles(OpenCurrentResult first, qsizetype fileCount) noexcept
{
    // Only cancelling stops the remaining files; a failed first file does not.
    return first != OpenCurrentResult::cancelled && fileCount > 1;
}

OpenRequestReply replyFor(OpenCurrentResult first, std::optional<bool> additionalAllSucceeded) noexcept
{
    if (first == OpenCurrentResult::cancelled)
        return OpenRequestReply::cancel;
    // When present, this value alone decides, so the caller must have folded the first file's
    // outcome into it.
    if (additionalAllSucceeded)
        return *additionalAllSucceeded ? OpenRequestReply::success : OpenRequestReply::failure;
    return first == OpenCurrentResult::success ? OpenRequestReply::success : OpenRequestReply::failure;
}

QString displayTag(const QString& waylandDisplay, const QString& display)
{
    // "wayland-0" stays as it is and ":1" becomes "_1"; a slash is replaced too, so the tag
    // remains a single file-name component.
    QString tag = waylandDisplay.isEmpty() ? display : waylandDisplay;
    for (QChar& c : tag) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.'
            || u == '_' || u == '-';
        if (!allowed)
            c = QLatin1Char('_');
    }
    return tag;
}

QString socketFileName(const QString& tag)
{
    return QStringLiteral("com.brannoc.QuorvanePro.") + tag + QStringLiteral(".socket");
}

QString lockFileName(const QString& tag)
{
    return QStringLiteral("com.brannoc.QuorvanePro.") + tag + QStringLiteral(".lock");
}

} // namespace OpenRequestRules

#pragma once

#include <QString>

#include <cstdint>

// The text a report window shows. Pure.
namespace ReportViewerText {

inline constexpr int64_t maxCharacters = 4'194'304;

// The text a report window shows: the report whole when it has at most
// `limit` Unicode scalars, else its first `limit` scalars (never half a
// surrogate pair) followed by the truncation note.
QString viewerText(const QString& report, int64_t limit = maxCharacters);

} // namespace ReportViewerText

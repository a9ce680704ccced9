#pragma once

#include <QString>

// The user defaults of the document windows: read when a window is built,
// written by the view commands.
namespace WindowDefaults {
inline const QString bytesPerRowKey = QStringLiteral("com.brannoc.QuorvanePro.bytesPerRow");
inline const QString insertModeKey = QStringLiteral("com.brannoc.QuorvanePro.insertMode");
} // namespace WindowDefaults

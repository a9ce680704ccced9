/*
 * Turns the build system's version and build macros, which must be string literals, into display
 * text.
 */
#include "app/AppInfo.h"

namespace AppInfo {

QString version()
{
    const QString v = QStringLiteral(QUORVANE_VERSION);
    return v.isEmpty() ? QStringLiteral("Unknown") : v;
}

QString build()
{
    const QString b = QStringLiteral(QUORVANE_BUILD);
    return b.isEmpty() ? QStringLiteral("Unknown") : b;
}

} // namespace AppInfo

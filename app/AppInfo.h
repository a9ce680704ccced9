#pragma once

#include <QString>

// Version and build of this binary, from the build system ("Unknown" when absent).
namespace AppInfo {
QString version();
QString build();
} // namespace AppInfo

#pragma once

#include <QIcon>

// The application's icon, drawn in code so that no image file has to ship:
// a dark rounded tile with "0x" in the accent colour.
namespace AppIcon {

QIcon icon();

} // namespace AppIcon

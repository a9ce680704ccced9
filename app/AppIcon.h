#pragma once

#include <QIcon>
#include <QImage>

#include <vector>

// The application's icon, drawn in code so that no image file has to ship:
// a dark rounded tile with "0x" in the accent colour.
namespace AppIcon {

// The tile at every size. Only images: any thread may draw them.
std::vector<QImage> tiles();
// An icon of the tiles (main thread).
QIcon iconOf(const std::vector<QImage>& tiles);
QIcon icon();

} // namespace AppIcon

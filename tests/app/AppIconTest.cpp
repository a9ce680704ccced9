#include "app/AppIcon.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Every size carries the blue "0x" on the dark tile, with clear corners.
TEST(AppIcon, EverySizeShowsTheMarkOnTheTile)
{
    const QIcon icon = AppIcon::icon();
    const QList<QSize> sizes = icon.availableSizes();
    ASSERT_EQ(sizes.size(), 7);
    for (const QSize& size : sizes) {
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), size);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << size.width();
        int blue = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                blue += c.blue() > 150 && c.blue() > c.red() + 60;
            }
        EXPECT_GT(blue, size.width() * size.height() / 50) << size.width();
    }
}

} // namespace

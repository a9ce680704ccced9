#include "app/DarkAppearance.h"
#include "app/AppStyle.h"

#include <QImage>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

namespace {

// The handle is drawn where the (unchanged) sub-control geometry puts it, so
// it follows the value and clicks still land on it; arrows sit in their buttons.
TEST(AppStyle, HandleFollowsTheValueOverAFlatGroove)
{
    AppStyle style;
    QScrollBar bar(Qt::Vertical);
    bar.setStyle(&style);
    bar.setPalette(DarkAppearance::palette());
    bar.setRange(0, 100);
    bar.setPageStep(20);
    bar.resize(16, 300);
    const QColor groove = DarkAppearance::palette().color(QPalette::Base);

    auto handleAt = [&](int value) {
        bar.setValue(value);
        QImage image(bar.size(), QImage::Format_ARGB32);
        image.fill(Qt::red);
        bar.render(&image);
        return image;
    };
    for (int value : {0, 100}) {
        const QImage image = handleAt(value);
        QStyleOptionSlider current;
        current.initFrom(&bar);
        current.orientation = Qt::Vertical;
        current.minimum = 0;
        current.maximum = 100;
        current.pageStep = 20;
        current.sliderPosition = current.sliderValue = value;
        const QRect handle = style.subControlRect(QStyle::CC_ScrollBar, &current, QStyle::SC_ScrollBarSlider, &bar);
        const QRect up = style.subControlRect(QStyle::CC_ScrollBar, &current, QStyle::SC_ScrollBarSubLine, &bar);
        const QRect down = style.subControlRect(QStyle::CC_ScrollBar, &current, QStyle::SC_ScrollBarAddLine, &bar);
        ASSERT_TRUE(handle.isValid());
        // Nothing left unpainted, the groove flat outside the handle and arrows.
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(image.width() / 2, y);
            EXPECT_NE(c, QColor(Qt::red)) << y;
            const bool inPart = handle.contains(image.width() / 2, y) || up.contains(image.width() / 2, y)
                                || down.contains(image.width() / 2, y);
            if (!inPart) {
                EXPECT_EQ(c, groove) << "value " << value << " row " << y;
            }
        }
        // The handle's middle and each arrow's centre stand out from the groove.
        EXPECT_NE(image.pixelColor(handle.center()), groove) << value;
        EXPECT_NE(image.pixelColor(up.center()), groove);
        EXPECT_NE(image.pixelColor(down.center()), groove);
    }
}

} // namespace

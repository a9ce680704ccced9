#include "window/WindowCascade.h"

#include <gtest/gtest.h>

TEST(WindowCascade, MovesDownAndRightToAFreeSpotWithinTheScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize frame(600, 400);
    struct Case {
        QPoint proposed;
        QList<QPoint> occupied;
        QPoint expected;
    };
    const Case cases[] = {
        {{100, 100}, {}, {100, 100}},                                   // nothing open
        {{100, 100}, {{300, 300}}, {100, 100}},                        // another corner: stays
        {{100, 100}, {{100, 100}}, {130, 130}},                        // one step
        {{100, 100}, {{100, 100}, {130, 130}, {160, 160}}, {190, 190}}, // past a cascade
        {{350, 350}, {{350, 350}}, {380, 380}},                        // the frame still fits whole
        {{490, 490}, {{490, 490}}, {0, 0}},                            // the next step leaves the screen
        {{490, 490}, {{490, 490}, {0, 0}}, {30, 30}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowCascade::origin(c.proposed, frame, c.occupied, 30, screen), c.expected) << c.proposed.x();

    // A frame larger than the screen still cascades, its corner within the screen's first half.
    EXPECT_EQ(WindowCascade::origin({0, 0}, {1200, 900}, {{0, 0}}, 30, screen), QPoint(30, 30));
    EXPECT_EQ(WindowCascade::origin({390, 390}, {1200, 900}, {{390, 390}}, 30, screen), QPoint(0, 0));

    // Every spot taken: the proposed place stands rather than looping.
    QList<QPoint> all;
    for (int i = 0; i < 40; ++i)
        all << QPoint(i * 30, i * 30);
    EXPECT_EQ(WindowCascade::origin({0, 0}, frame, all, 30, screen), QPoint(0, 0));
}

#include "app/DarkAppearance.h"

#include <gtest/gtest.h>

namespace {

// Every role of every group is set explicitly, so no colour comes from the
// desktop theme; the disabled texts are dimmed.
TEST(DarkAppearance, PaletteSetsEveryRoleInEveryGroup)
{
    const QPalette palette = DarkAppearance::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            if (role == QPalette::NoRole)
                continue;
            const auto bit = QPalette::ResolveMask(1) << (int(group) * int(QPalette::NColorRoles) + role);
            EXPECT_TRUE(palette.resolveMask() & bit) << "group " << group << " role " << role;
        }
    }
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Base), QColor(0x23, 0x23, 0x23));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text), QColor(Qt::white));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), QColor(0x7f, 0x7f, 0x7f));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor(0x7f, 0x7f, 0x7f));
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight), QColor(0x2a, 0x82, 0xda));
    EXPECT_EQ(DarkAppearance::secondaryTextColor(), palette.color(QPalette::Active, QPalette::PlaceholderText));
}

} // namespace

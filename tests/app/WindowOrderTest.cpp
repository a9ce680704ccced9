/*
 * Checks that windows are listed by latest activation, that popups and child widgets are left out,
 * and that a destroyed window drops out by itself.
 */
#include "app/WindowOrder.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(WindowOrder, MostRecentlyActivatedFirstWithoutPopupsOrDestroyedWindows)
{
    WindowOrder order;
    auto a = std::make_unique<QWidget>();
    auto b = std::make_unique<QWidget>();
    for (QWidget* window : {a.get(), b.get()}) {
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Nothing called noteActivated() yet: the order picks up activations on its own.
    EXPECT_EQ(order.windows(), (QList<QWidget*>{b.get(), a.get()}));

    order.noteActivated(a.get());
    EXPECT_EQ(order.windows(), (QList<QWidget*>{a.get(), b.get()}));

    QMenu popup;
    order.noteActivated(&popup);
    auto* child = new QWidget(a.get()); // owned by a
    order.noteActivated(child);
    EXPECT_EQ(order.windows(), (QList<QWidget*>{a.get(), b.get()}));

    // Deletes the child widget too, which its parent owns.
    a.reset();
    EXPECT_EQ(order.windows(), (QList<QWidget*>{b.get()}));
}

} // namespace

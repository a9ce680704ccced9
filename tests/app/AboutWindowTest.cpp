#include "app/AboutWindow.h"

#include "app/AppInfo.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(AboutWindow, ContentAndButtons)
{
    auto* about = new AboutWindow(QString());
    EXPECT_EQ(about->objectName(), QStringLiteral("aboutWindow"));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Quorvane Pro"));
    EXPECT_EQ(about->size(), QSize(500, 310));
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMaximizeButtonHint);

    QStringList texts;
    for (QLabel* label : about->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Quorvane Pro")));
    EXPECT_TRUE(texts.contains(
        QStringLiteral("Version ") + AppInfo::version() + QStringLiteral(" (Build ") + AppInfo::build() + ")"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Professional native hex editor for Linux.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Made by Brannoc.")));

    auto* donate = about->findChild<QPushButton*>(QStringLiteral("openDonationPage"));
    auto* ok = about->findChild<QPushButton*>(QStringLiteral("closeAbout"));
    ASSERT_TRUE(donate && ok);
    EXPECT_EQ(donate->text(), QStringLiteral("Donate"));
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_FALSE(donate->isEnabled()); // no URL in this build
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(donate->autoDefault());

    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    // Donation left of OK, both at least 92 wide, everything inside the fixed window.
    EXPECT_LT(donate->geometry().right(), ok->geometry().left());
    EXPECT_GE(donate->width(), 92);
    EXPECT_GE(ok->width(), 92);
    for (QWidget* child : about->findChildren<QWidget*>())
        EXPECT_TRUE(about->rect().contains(child->geometry())) << child->metaObject()->className();
    about->close();
}

TEST(AboutWindow, DonationURLValidity)
{
    EXPECT_TRUE(AboutWindow::isValidDonationPageURL(QStringLiteral("https://example.org/donate")));
    EXPECT_FALSE(AboutWindow::isValidDonationPageURL(QString()));
    EXPECT_FALSE(AboutWindow::isValidDonationPageURL(QStringLiteral("donate")));
    EXPECT_FALSE(AboutWindow::isValidDonationPageURL(QStringLiteral("https://")));
    EXPECT_FALSE(AboutWindow::isValidDonationPageURL(QStringLiteral("https://exa mple.org/")));

    auto* about = new AboutWindow(QStringLiteral("https://example.org/donate"));
    EXPECT_TRUE(about->findChild<QPushButton*>(QStringLiteral("openDonationPage"))->isEnabled());
    delete about;
}

// Return presses OK even with the focus on the donation button; Escape closes
// too; each way out reports the frame once and deletes the window.
TEST(AboutWindow, ReturnAndEscapeCloseAndReportTheFrame)
{
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        QPointer<AboutWindow> about = new AboutWindow(QStringLiteral("https://example.org/donate"));
        QSignalSpy closing(about.data(), &AboutWindow::aboutToClose);
        about->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(about.data()));
        about->findChild<QPushButton*>(QStringLiteral("openDonationPage"))->setFocus();
        QTest::keyClick(about.data(), Qt::Key(key));
        EXPECT_FALSE(about->isVisible());
        ASSERT_EQ(closing.count(), 1) << key;
        EXPECT_EQ(closing.first().first().toRect().size(), QSize(500, 310));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(about.isNull()) << key;
    }
}

} // namespace

/*
 * Lays out the About dialog in its constructor and reports where it stood as it goes away. The
 * donation URL handed in is checked once to enable the button and again when the page is opened.
 * OK runs closeAbout(), and the hide that follows reaches hideEvent(), which emits aboutToClose at
 * most once per object. The dialog has no parent and deletes itself on close, so a creator has to
 * hold it weakly, as AppDelegate does with a QPointer.
 */
#include "app/AboutWindow.h"

#include "app/AppInfo.h"
#include "app/DarkAppearance.h"
#include "base/MainThread.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#ifndef QUORVANE_DONATION_URL
#define QUORVANE_DONATION_URL ""
#endif

namespace {

QLabel* centredLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void makeSecondary(QLabel* label)
{
    // This is a copy, so the changed palette has to be set back on the label. Active and Inactive
    // both get the colour, which keeps the text the same when the window loses focus.
    QPalette p = label->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::WindowText, DarkAppearance::secondaryTextColor());
    label->setPalette(p);
}

} // namespace

AboutWindow::AboutWindow(const QString& donationPageURL)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , donationPageURL_(donationPageURL)
{
    assertMainThread();
    setObjectName(QStringLiteral("aboutWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Quorvane Pro"));
    setFixedSize(500, 310);
    setAutoFillBackground(true);

    auto* icon = new QLabel(this);
    icon->setFixedSize(88, 88);
    icon->setAlignment(Qt::AlignCenter);
    // The 256 pixel image is requested and reduced smoothly to 88. Without an application icon the
    // label stays empty but keeps its space.
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull())
        icon->setPixmap(appIcon.pixmap(256).scaled(88, 88, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    auto* title = centredLabel(QStringLiteral("Quorvane Pro"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(26);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);

    auto* version = centredLabel(versionLine(), this);
    makeSecondary(version);
    auto* description = centredLabel(QStringLiteral("Professional native hex editor for Linux."), this);
    description->setWordWrap(true);
    auto* credit = centredLabel(QStringLiteral("Made by Brannoc."), this);
    makeSecondary(credit);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    auto* donate = new QPushButton(QStringLiteral("Donate"), this);
    donate->setObjectName(QStringLiteral("openDonationPage"));
    donate->setMinimumWidth(92);
    // Return belongs to OK even while the donation button has the focus.
    donate->setAutoDefault(false);
    donate->setEnabled(isValidDonationPageURL(donationPageURL_));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("closeAbout"));
    ok->setMinimumWidth(92);
    ok->setDefault(true);
    connect(donate, &QPushButton::clicked, this, &AboutWindow::openDonationPage);
    connect(ok, &QPushButton::clicked, this, &AboutWindow::closeAbout);

    auto* main = new QVBoxLayout(this);
    main->setSpacing(12);
    main->setContentsMargins(28, 22, 28, 18);
    main->addWidget(icon, 0, Qt::AlignHCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    for (QLabel* label : {title, version, description, credit})
        text->addWidget(label);
    main->addLayout(text);
    main->addWidget(separator);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(donate);
    buttons->addWidget(ok);
    main->addLayout(buttons);
    // setAlignment() finds only a layout that has already been added, so it has to follow
    // addLayout().
    main->setAlignment(buttons, Qt::AlignHCenter);

    ok->setFocus();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres on the area left free by panels. With 1920 x 1080 available, the 500 x 310
        // window lands at (710, 385).
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QString AboutWindow::configuredDonationPageURL()
{
    // QStringLiteral needs a literal, so the build must define the macro with its quotes.
    return QStringLiteral(QUORVANE_DONATION_URL);
}

bool AboutWindow::isValidDonationPageURL(const QString& url)
{
    // Strict parsing rejects malformed text instead of repairing it. A mailto: URL is absolute but
    // has no host, so it fails the last test.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.isRelative() && !parsed.host().isEmpty();
}

QString AboutWindow::versionLine()
{
    return QStringLiteral("Version ") + AppInfo::version() + QStringLiteral(" (Build ") + AppInfo::build()
        + QStringLiteral(")");
}

void AboutWindow::closeAbout()
{
    assertMainThread();
    close();
}

void AboutWindow::openDonationPage()
{
    assertMainThread();
    // The slot is public and can be called while the button is disabled, hence the second check.
    if (isValidDonationPageURL(donationPageURL_))
        QDesktopServices::openUrl(QUrl(donationPageURL_, QUrl::StrictMode));
}

// A spontaneous hide comes from the window system, for example on minimising, and does not count
// as leaving.
void AboutWindow::hideEvent(QHideEvent* event)
{
    // Escape and Return hide the dialog without a close event, so the frame is
    // reported here, where every way out passes.
    if (!reportedClose_ && !event->spontaneous()) {
        // Set before the signal and never reset, so a slot that hides the window again causes no
        // second report.
        reportedClose_ = true;
        Q_EMIT aboutToClose(geometry());
    }
    QDialog::hideEvent(event);
}

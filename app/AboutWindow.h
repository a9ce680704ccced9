#pragma once

#include <QDialog>
#include <QRect>
#include <QString>

class QPushButton;

// The small fixed About window: icon, name, version and build, description,
// credit line, the donation button and OK. Deletes itself when closed.
class AboutWindow : public QDialog {
    Q_OBJECT
public:
    // Built centred on the screen; the shell moves it to a stored frame.
    explicit AboutWindow(const QString& donationPageURL);

    // The donation page of this build ("" when the build sets none).
    static QString configuredDonationPageURL();
    // An absolute URL with a host; anything else leaves the button disabled.
    static bool isValidDonationPageURL(const QString& url);

    static QString versionLine();

public Q_SLOTS:
    void closeAbout();
    void openDonationPage();

Q_SIGNALS:
    // Emitted on every way the window goes away (OK, close button, Escape).
    void aboutToClose(const QRect& frame);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QString donationPageURL_;
    bool reportedClose_ = false;
};

#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Every alert, question, prompt, file dialog and beep of the editor goes through
// this interface, so that tests can record and answer them.
struct AlertSpec {
    enum class Style { Warning, Informational, Critical };
    QString messageText;
    QString informativeText;
    QStringList buttons{QStringLiteral("OK")};
    Style style = Style::Warning;
};

class Interaction {
public:
    virtual ~Interaction() = default;
    virtual void beep() = 0;
    // Runs a modal alert; answers the index of the chosen button (0 is the first).
    virtual int runAlert(QWidget* parent, const AlertSpec& alert) = 0;

    // Shorthand: an alert with the title as text, the message as informative text and "OK".
    void showMessage(QWidget* parent, const QString& title, const QString& message);
};

// The interaction in force: Qt's dialogs unless a test installed its own.
Interaction& interaction();
// Installs an interaction (nullptr restores Qt's); the caller keeps ownership.
void setInteraction(Interaction* replacement);

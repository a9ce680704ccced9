#pragma once

#include "base/QuorvaneError.h"

#include <QString>
#include <QUrl>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

// Every alert, question, prompt, file dialog and beep of the editor goes through
// this interface, so that tests can record and answer them.
struct AlertSpec {
    enum class Style { Warning, Informational, Critical };
    QString messageText;
    QString informativeText;
    QStringList buttons{QStringLiteral("OK")};
    Style style = Style::Warning;
    // The button that Return chooses.
    int defaultButton = 0;
};

// One row of a form prompt: a label and either a text field or a choice list.
struct FormField {
    enum class Kind { Text, Choice };
    Kind kind = Kind::Text;
    QString label;
    // Text fields: the initial text, and the typed text in the answer.
    QString text;
    QString placeholder;
    // Choice lists: the items and the selected index (also in the answer).
    QStringList choices;
    int choiceIndex = 0;

    static FormField textField(const QString& label, const QString& text = {}, const QString& placeholder = {});
    static FormField choice(const QString& label, const QStringList& choices, int selected = 0);
};

// A modal alert with a form below its texts. Text fields accept any length.
struct FormSpec {
    QString messageText;
    QString informativeText;
    QList<FormField> fields;
    QStringList buttons{QStringLiteral("OK"), QStringLiteral("Cancel")};
    // Width of the form in device-independent pixels.
    int width = 420;
    AlertSpec::Style style = AlertSpec::Style::Informational;
};

struct FormAnswer {
    // The index of the chosen button; Escape or closing answers "Cancel" (or the last button).
    int button = -1;
    // The fields with the typed texts and the chosen indexes.
    QList<FormField> fields;

    QString text(qsizetype field) const { return field < fields.size() ? fields[field].text : QString(); }
    int choiceIndex(qsizetype field) const { return field < fields.size() ? fields[field].choiceIndex : -1; }
};

// A file dialog: no native dialog, local files only.
struct FileDialogSpec {
    QString title;
    // The folder shown first; empty for the dialog's own choice.
    QString directory;
    // The save dialog's proposed name.
    QString suggestedName;
    QStringList nameFilters;
};

class Interaction {
public:
    virtual ~Interaction() = default;
    virtual void beep() = 0;
    // Runs a modal alert; answers the index of the chosen button (0 is the first).
    // Escape and closing the alert answer "Cancel" when there is one, else the last button.
    virtual int runAlert(QWidget* parent, const AlertSpec& alert) = 0;
    // Runs a modal alert with a form.
    virtual FormAnswer runForm(QWidget* parent, const FormSpec& form) = 0;
    // Modal: one existing file (no folder); none when cancelled.
    virtual std::optional<std::filesystem::path> chooseFileToOpen(QWidget* parent, const FileDialogSpec& dialog) = 0;
    // Modal: a destination, replacing an existing file only after the dialog's own
    // confirmation; none when cancelled.
    virtual std::optional<std::filesystem::path> chooseFileToSave(QWidget* parent, const FileDialogSpec& dialog) = 0;
    // Not modal: one existing file, answered later on the main thread (none when cancelled).
    // One such dialog at a time: while one is shown, a new request brings it forward, answers false
    // and never calls its answer.
    virtual bool chooseFileToOpenLater(const FileDialogSpec& dialog,
        std::function<void(std::optional<std::filesystem::path>)> answer) = 0;
    // Hands a URL to the desktop (a folder to the file manager); false when nothing could take it.
    virtual bool openWithDesktop(const QUrl& url) = 0;
    // How many modal alerts, forms and dialogs of this interface are open now.
    virtual int openModalCount() const = 0;

    // Shorthand: an informational alert with the title as text, the message as informative text and "OK".
    void showMessage(QWidget* parent, const QString& title, const QString& message);
    // The alert made from an error: the title as text, the error's description (or for a
    // POSIX error without one the system's text of its code) as informative text, "OK".
    // (Inline, so that this library needs nothing of the core's.)
    void showError(QWidget* parent, const QString& title, const QuorvaneError& error)
    {
        showErrorText(parent, title, error.displayText());
    }
    void showErrorText(QWidget* parent, const QString& title, const QString& description);
    // A question: the title of the chosen button.
    QString ask(QWidget* parent, const AlertSpec& question);
};

// The interaction in force: Qt's dialogs unless a test installed its own.
Interaction& interaction();
// Installs an interaction (nullptr restores Qt's); the caller keeps ownership.
void setInteraction(Interaction* replacement);

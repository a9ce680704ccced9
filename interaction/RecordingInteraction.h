#pragma once

#include "interaction/Interaction.h"

#include <QList>

#include <deque>
#include <functional>

// A test double: records every alert, form, file dialog and beep and answers them
// from queues (alerts: the first button when the queue is empty; forms: the first
// button with the fields unchanged; file dialogs: cancelled). Installs itself while alive.
class RecordingInteraction : public Interaction {
public:
    RecordingInteraction();
    ~RecordingInteraction() override;

    void beep() override { ++beeps; }
    int runAlert(QWidget* parent, const AlertSpec& alert) override;
    FormAnswer runForm(QWidget* parent, const FormSpec& form) override;
    std::optional<std::filesystem::path> chooseFileToOpen(QWidget* parent, const FileDialogSpec& dialog) override;
    std::optional<std::filesystem::path> chooseFileToSave(QWidget* parent, const FileDialogSpec& dialog) override;
    bool chooseFileToOpenLater(const FileDialogSpec& dialog,
        std::function<void(std::optional<std::filesystem::path>)> answer) override;
    bool openWithDesktop(const QUrl& url) override
    {
        desktopURLs.append(url);
        return desktopAnswer;
    }
    // The alerts, forms and file dialogs open now: each counts while its onAlert
    // or onForm hook runs (the moment a real one would be on screen).
    int openModalCount() const override { return openModal_; }

    // Answers the next alert with the button of this title.
    void answerNext(const QString& buttonTitle) { answers.push_back(buttonTitle); }
    // Answers the next form: the button of this title, then the texts of its text
    // fields in order and the indexes of its choice lists in order.
    struct FormReply {
        QString button;
        QStringList texts;
        QList<int> choices;
    };
    void answerNextForm(FormReply reply) { formAnswers.push_back(std::move(reply)); }
    // Answers the next file dialog (open or save) with this path; none cancels.
    void answerNextFile(std::optional<std::filesystem::path> path) { fileAnswers.push_back(std::move(path)); }

    // Open dialogs that stay shown: answered only by answerHeldOpenDialog().
    bool holdOpenLaterDialogs = false;
    void answerHeldOpenDialog(std::optional<std::filesystem::path> path);
    int raisedOpenDialogs = 0;
    // URLs handed to the desktop, and whether the desktop takes them.
    QList<QUrl> desktopURLs;
    bool desktopAnswer = true;

    // Titles of the recorded alerts, in order.
    QStringList alertTitles() const;

    int beeps = 0;
    QList<AlertSpec> alerts;
    std::deque<QString> answers;
    QList<FormSpec> forms;
    std::deque<FormReply> formAnswers;
    QList<FileDialogSpec> openDialogs;
    QList<FileDialogSpec> saveDialogs;
    std::deque<std::optional<std::filesystem::path>> fileAnswers;
    // Called for each alert before it is answered (for example to check state).
    std::function<void(const AlertSpec&)> onAlert;
    std::function<void(const FormSpec&)> onForm;

private:
    std::optional<std::filesystem::path> nextFile();

    int openModal_ = 0;
    std::function<void(std::optional<std::filesystem::path>)> heldOpenAnswer_;
};

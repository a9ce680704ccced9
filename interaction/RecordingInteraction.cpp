/*
 * Stands in for the dialogs without showing anything: each request is appended to a public list,
 * then answered from the front of a queue or with a default. Construction makes the object the
 * interaction in force, so code calling interaction() reaches it unchanged. Answered files are
 * noted in FileDialogFolders, whose state is process-wide and outlives this object.
 */
#include "interaction/RecordingInteraction.h"

#include "interaction/FileDialogFolders.h"

namespace {

// Counts an open alert, form or dialog, also when its hook throws.
class OpenModal {
public:
    explicit OpenModal(int& count) : count_(count) { ++count_; }
    ~OpenModal() { --count_; }
    OpenModal(const OpenModal&) = delete;
    OpenModal& operator=(const OpenModal&) = delete;

private:
    int& count_;
};

} // namespace

RecordingInteraction::RecordingInteraction()
{
    setInteraction(this);
}

RecordingInteraction::~RecordingInteraction()
{
    // Goes back to the Qt dialogs, even if another replacement was in force before this one.
    setInteraction(nullptr);
}

int RecordingInteraction::runAlert(QWidget*, const AlertSpec& alert)
{
    const OpenModal open(openModal_);
    alerts.append(alert);
    // Runs after the recording and before the queue is read, so the hook can inspect the alert in
    // the list and still queue its answer.
    if (onAlert)
        onAlert(alert);
    if (answers.empty())
        return 0;
    const QString title = answers.front();
    answers.pop_front();
    const qsizetype index = alert.buttons.indexOf(title);
    // A title the alert does not have is used up all the same and answers the first button.
    return index < 0 ? 0 : static_cast<int>(index);
}

FormAnswer RecordingInteraction::runForm(QWidget*, const FormSpec& form)
{
    const OpenModal open(openModal_);
    forms.append(form);
    if (onForm)
        onForm(form);
    FormAnswer answer;
    answer.button = 0;
    answer.fields = form.fields;
    if (formAnswers.empty())
        return answer;
    const FormReply reply = formAnswers.front();
    formAnswers.pop_front();
    const qsizetype index = form.buttons.indexOf(reply.button);
    answer.button = index < 0 ? 0 : static_cast<int>(index);
    // Texts and choices are counted separately: for fields Text, Choice, Text, the texts a, b and
    // the choice 2 give a, 2, b. Fields beyond the reply keep their initial values, and surplus
    // replies are ignored.
    qsizetype text = 0;
    qsizetype choice = 0;
    for (FormField& field : answer.fields) {
        if (field.kind == FormField::Kind::Text && text < reply.texts.size())
            field.text = reply.texts[text++];
        else if (field.kind == FormField::Kind::Choice && choice < reply.choices.size())
            field.choiceIndex = reply.choices[choice++];
    }
    return answer;
}

std::optional<std::filesystem::path> RecordingInteraction::nextFile()
{
    if (fileAnswers.empty())
        return std::nullopt;
    // A queued none is consumed too and acts as a cancelled dialog.
    auto path = fileAnswers.front();
    fileAnswers.pop_front();
    // As a real dialog does, an answered file becomes the folder last used.
    if (path && !path->empty())
        FileDialogFolders::noteChosenFile(*path);
    return path;
}

std::optional<std::filesystem::path> RecordingInteraction::chooseFileToOpen(QWidget*, const FileDialogSpec& dialog)
{
    const OpenModal open(openModal_);
    openDialogs.append(dialog);
    return nextFile();
}

std::optional<std::filesystem::path> RecordingInteraction::chooseFileToSave(QWidget*, const FileDialogSpec& dialog)
{
    const OpenModal open(openModal_);
    saveDialogs.append(dialog);
    return nextFile();
}

bool RecordingInteraction::chooseFileToOpenLater(const FileDialogSpec& dialog,
    std::function<void(std::optional<std::filesystem::path>)> answer)
{
    // The stored callback itself marks a dialog as shown. The refused request is not recorded in
    // openDialogs and takes no queued file.
    if (heldOpenAnswer_) {
        ++raisedOpenDialogs;
        return false;
    }
    openDialogs.append(dialog);
    if (holdOpenLaterDialogs) {
        heldOpenAnswer_ = std::move(answer);
        return true;
    }
    // Answered at once: the double has no event loop of its own.
    answer(nextFile());
    return true;
}

void RecordingInteraction::answerHeldOpenDialog(std::optional<std::filesystem::path> path)
{
    // Moved out before it is called, so the callback can request another dialog and have that one
    // held.
    auto answer = std::move(heldOpenAnswer_);
    // A moved-from std::function has an unspecified state, and the test for a shown dialog relies
    // on it being empty.
    heldOpenAnswer_ = nullptr;
    if (path && !path->empty())
        FileDialogFolders::noteChosenFile(*path);
    if (answer)
        answer(std::move(path));
}

QStringList RecordingInteraction::alertTitles() const
{
    QStringList titles;
    for (const AlertSpec& alert : alerts)
        titles.append(alert.messageText);
    return titles;
}

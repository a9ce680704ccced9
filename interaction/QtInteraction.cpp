/*
 * Runs the editor's dialogs with Qt widgets. Each modal call builds its dialog on the stack,
 * counts itself in openModal_ while it runs, and turns Qt's result into a button index, a
 * filled-in form or a path. The file choosers share configure() for the setup and chosenFile() for
 * the result, which also records the folder for later dialogs. The one non-modal chooser lives on
 * the heap, answers through a callback and is left out of the count.
 */
#include "interaction/QtInteraction.h"

#include "interaction/FileDialogFolders.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include <limits>
#include <memory>

namespace {

const QString cancelTitle = QStringLiteral("Cancel");

// The narrowest an alert's text area gets.
constexpr int minimumAlertContentWidth = 400;

// Counts a modal run for openModalCount(), also when it unwinds.
class ModalScope {
public:
    explicit ModalScope(int& count) : count_(count) { ++count_; }
    ~ModalScope() { --count_; }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    // A reference to the caller's counter, which has to outlive the scope; nested runs add up.
    int& count_;
};

QStringList buttonTitles(const QStringList& titles)
{
    // Guarantees at least one title, which dismissIndex() and the escape button of runAlert()
    // depend on.
    return titles.isEmpty() ? QStringList{QStringLiteral("OK")} : titles;
}

// Escape and the close button answer "Cancel" when there is one, else the last button.
int dismissIndex(const QStringList& titles)
{
    // Save, Cancel, Discard gives 1 because of the match; Yes, No has no match and gives 2 - 1 =
    // 1. An empty list would give -1, so callers pass the result of buttonTitles().
    const qsizetype cancel = titles.indexOf(cancelTitle);
    return static_cast<int>(cancel >= 0 ? cancel : titles.size() - 1);
}

QMessageBox::Icon iconFor(AlertSpec::Style style)
{
    switch (style) {
    case AlertSpec::Style::Warning: return QMessageBox::Warning;
    case AlertSpec::Style::Informational: return QMessageBox::Information;
    case AlertSpec::Style::Critical: return QMessageBox::Critical;
    }
    // Reached only by a value outside the enumerators.
    return QMessageBox::NoIcon;
}

std::filesystem::path localPath(const QString& file)
{
    // Linux names are bytes: go back through the file-name codec, not through UTF-8.
    return std::filesystem::path(QFile::encodeName(file).toStdString());
}

void configure(QFileDialog& dialog, const FileDialogSpec& spec)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (!spec.title.isEmpty())
        dialog.setWindowTitle(spec.title);
    if (!spec.directory.isEmpty())
        dialog.setDirectory(spec.directory);
    if (!spec.nameFilters.isEmpty())
        dialog.setNameFilters(spec.nameFilters);
}

// Meant for an accepted dialog: it takes the first selected file and notes its folder, so a
// cancelled dialog leaves the remembered folder alone.
std::optional<std::filesystem::path> chosenFile(const QFileDialog& dialog)
{
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return std::nullopt;
    std::optional<std::filesystem::path> chosen = localPath(files.front());
    if (chosen)
        FileDialogFolders::noteChosenFile(*chosen);
    return chosen;
}

} // namespace

bool QtInteraction::openWithDesktop(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void QtInteraction::beep()
{
    QApplication::beep();
}

int QtInteraction::runAlert(QWidget* parent, const AlertSpec& alert)
{
    QMessageBox box(parent);
    box.setIcon(iconFor(alert.style));
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.messageText);
    // Set before the loop below, because the box creates the label for this text only when it is
    // given one.
    box.setInformativeText(alert.informativeText);
    // The box's own format setting covers only the main text; a file name in the explanation must
    // never read as markup either.
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    const QStringList titles = buttonTitles(alert.buttons);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // The role tells Qt how to place the button, so the order on screen can differ from the
        // order of the titles.
        const auto role = titles[i] == cancelTitle ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        QPushButton* button = box.addButton(titles[i], role);
        if (i == alert.defaultButton)
            box.setDefaultButton(button);
        // Kept in title order, so a button's position in this list is the index to answer,
        // wherever Qt placed it.
        buttons.append(button);
    }
    box.setEscapeButton(buttons[dismissIndex(titles)]);
    // Qt sizes a box to its widest unbreakable part, so a short message wraps its
    // explanation word by word; a floor as wide as the prompts keeps it readable.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(minimumAlertContentWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    {
        // The inner block ends the count as soon as exec() returns, before the answer is worked
        // out.
        ModalScope scope(openModal_);
        box.exec();
    }
    const qsizetype index = buttons.indexOf(box.clickedButton());
    // A clicked button that is not in the list, or none, counts as dismissing the alert.
    return index < 0 ? dismissIndex(titles) : static_cast<int>(index);
}

FormAnswer QtInteraction::runForm(QWidget* parent, const FormSpec& form)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QString());
    auto* layout = new QVBoxLayout(&dialog);

    auto* message = new QLabel(form.messageText, &dialog);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    if (!form.informativeText.isEmpty()) {
        auto* informative = new QLabel(form.informativeText, &dialog);
        informative->setTextFormat(Qt::PlainText);
        informative->setWordWrap(true);
        layout->addWidget(informative);
    }

    // One row per field: a right-aligned label 96 wide, then the control filling the rest.
    auto* rows = new QWidget(&dialog);
    rows->setFixedWidth(form.width);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(8);
    // Both lists run parallel to form.fields: each field adds its control to one and nullptr to
    // the other, so the same index finds the field and its control when the answer is read back.
    QList<QLineEdit*> edits;
    QList<QComboBox*> combos;
    for (const FormField& field : form.fields) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* label = new QLabel(field.label, rows);
        label->setTextFormat(Qt::PlainText);
        // With the default form width of 420, the label's 96 and the spacing of 10 leave 314 for
        // the control.
        label->setFixedWidth(96);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(label);
        if (field.kind == FormField::Kind::Text) {
            auto* edit = new QLineEdit(field.text, rows);
            // Qt keeps only 32,767 characters by default and cuts the rest silently.
            edit->setMaxLength(std::numeric_limits<int>::max());
            edit->setPlaceholderText(field.placeholder);
            edit->setFixedHeight(28);
            row->addWidget(edit, 1);
            edits.append(edit);
            combos.append(nullptr);
        } else {
            auto* combo = new QComboBox(rows);
            combo->addItems(field.choices);
            // Must follow addItems(), since an index without an item selects nothing. The answer
            // then carries -1, as it does for an empty choice list.
            combo->setCurrentIndex(field.choiceIndex);
            combo->setFixedHeight(28);
            row->addWidget(combo, 1);
            edits.append(nullptr);
            combos.append(combo);
        }
        rowsLayout->addLayout(row);
    }
    layout->addWidget(rows);

    const QStringList titles = buttonTitles(form.buttons);
    int chosen = dismissIndex(titles);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        auto* button = new QPushButton(titles[i], &dialog);
        // Buttons in a QDialog are auto-default, so Return would follow the focus from button to
        // button. With this off, Return in a text field or on another button goes to the first
        // one.
        button->setAutoDefault(false);
        if (i == 0)
            button->setDefault(true);
        // The index is captured by value because it changes with the loop; dialog and chosen are
        // captured by reference, which holds because exec() returns before either goes out of
        // scope.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, i] {
            chosen = static_cast<int>(i);
            // Every button ends with Accepted, even Cancel. The result code only separates a
            // click, which has set chosen, from Escape or closing, which has not.
            dialog.done(QDialog::Accepted);
        });
        buttonRow->addWidget(button);
    }
    layout->addLayout(buttonRow);
    // The front entry is nullptr when the first field is a choice list; the focus is then left to
    // Qt.
    if (!edits.isEmpty() && edits.front())
        edits.front()->setFocus();

    {
        ModalScope scope(openModal_);
        if (dialog.exec() != QDialog::Accepted)
            chosen = dismissIndex(titles);
    }

    FormAnswer answer;
    answer.button = chosen;
    // Starting from a copy keeps the labels, placeholders and choices; only the typed text or the
    // selected index is overwritten. This happens whichever button was chosen, so callers must
    // check the button before using the fields.
    answer.fields = form.fields;
    for (qsizetype i = 0; i < answer.fields.size(); ++i) {
        if (edits[i])
            answer.fields[i].text = edits[i]->text();
        if (combos[i])
            answer.fields[i].choiceIndex = combos[i]->currentIndex();
    }
    return answer;
}

std::optional<std::filesystem::path> QtInteraction::chooseFileToOpen(QWidget* parent, const FileDialogSpec& spec)
{
    QFileDialog dialog(parent);
    configure(dialog, spec);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    ModalScope scope(openModal_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return chosenFile(dialog);
}

std::optional<std::filesystem::path> QtInteraction::chooseFileToSave(QWidget* parent, const FileDialogSpec& spec)
{
    QFileDialog dialog(parent);
    configure(dialog, spec);
    // Accepts a name that does not exist yet, unlike ExistingFile in the open dialogs.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Comes after configure() has set the directory, so that a bare name is taken relative to that
    // folder.
    if (!spec.suggestedName.isEmpty())
        dialog.selectFile(spec.suggestedName);
    ModalScope scope(openModal_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return chosenFile(dialog);
}

bool QtInteraction::chooseFileToOpenLater(const FileDialogSpec& spec,
    std::function<void(std::optional<std::filesystem::path>)> answer)
{
    // The visibility test matters because a closed dialog is deleted only later by the event loop:
    // until then the pointer is still set, but a new request must get a new dialog.
    if (openLater_ && openLater_->isVisible()) {
        openLater_->raise();
        openLater_->activateWindow();
        return false;
    }
    auto* dialog = new QFileDialog(nullptr);
    openLater_ = dialog;
    // Nobody else owns this parentless dialog, so closing it has to free it. The deletion is
    // deferred, which keeps it readable in the finished handler.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    configure(*dialog, spec);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Exactly one answer, whichever way the dialog ends.
    auto pending = std::make_shared<std::function<void(std::optional<std::filesystem::path>)>>(std::move(answer));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, pending](int result) {
        // Also covers a caller that passed an empty function.
        if (!*pending)
            return;
        // Moved out and cleared before the call, so a finished signal arriving during the callback
        // finds nothing left to call.
        auto callback = std::move(*pending);
        *pending = nullptr;
        callback(result == QDialog::Accepted ? chosenFile(*dialog) : std::nullopt);
    });
    dialog->show();
    return true;
}

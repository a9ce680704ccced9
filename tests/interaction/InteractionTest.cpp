/*
 * Opens real Qt forms, alerts and file dialogs, answers them from code while they block, and
 * checks the values that come back. Since a modal call returns only after its dialog closes, a
 * test first schedules its action with whenModal and then makes the blocking call; the action runs
 * inside that call and closes the dialog. The recorder tests need no such timing: answers are
 * queued beforehand, and the requests are read back from its lists. The last test checks the start
 * folder rules on plain paths, along with the remembered folder that they share across calls.
 */
#include "interaction/FileDialogFolders.h"
#include "interaction/QtInteraction.h"
#include "interaction/RecordingInteraction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <vector>

namespace {

// Runs `act` on the modal dialog as soon as it is up.
void whenModal(std::function<void(QWidget*)> act)
{
    // The timer has no parent and lives until it has found a modal widget, so call this right
    // before the blocking call. Scheduled after it, the action would come too late to close the
    // dialog.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopping comes before act, because act may run an event loop of its own and another
            // tick would then act twice. Deletion is deferred because this lambda, with its
            // captured act, belongs to the timer's own connection and is still running.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

QPushButton* buttonTitled(QWidget* dialog, const QString& title)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == title)
            return button;
    // The tests call click() on the result directly, so the title they pass must match the
    // button's text exactly.
    return nullptr;
}

} // namespace

TEST(QtInteraction, FormFieldsTakeLongTextAndAnswerByButton)
{
    QtInteraction qt;
    FormSpec form;
    form.messageText = "Go To Offset";
    form.fields = {FormField::textField("Value:", {}, "0x1000"), FormField::choice("Input:", {"Auto", "Hex-values", "Text UTF-8"}, 0)};
    const QString longText(40000, QLatin1Char('a'));
    int modalDuringRun = -1;
    // Capturing by reference works because the action runs inside runForm below, while these
    // locals are still alive.
    whenModal([&](QWidget* dialog) {
        modalDuringRun = qt.openModalCount();
        // findChild returns the first match, which is enough here as the form has one text field
        // and one choice.
        dialog->findChild<QLineEdit*>()->setText(longText);
        dialog->findChild<QComboBox*>()->setCurrentIndex(2);
        buttonTitled(dialog, "OK")->click();
    });
    const FormAnswer answer = qt.runForm(nullptr, form);
    EXPECT_EQ(modalDuringRun, 1);
    EXPECT_EQ(qt.openModalCount(), 0);
    EXPECT_EQ(answer.button, 0);
    EXPECT_EQ(answer.text(0).size(), longText.size()); // not cut at 32,767
    // Answers are addressed by the field's position in the whole form, so the choice is number 1
    // although it is the first of its kind.
    EXPECT_EQ(answer.choiceIndex(1), 2);

    // reject() is the path QDialog takes on Escape. The form names no buttons, so the answers 0
    // and 1 rest on the default pair.
    whenModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    EXPECT_EQ(qt.runForm(nullptr, form).button, 1); // Escape answers "Cancel"
}

TEST(QtInteraction, AlertEscapeAnswersCancel)
{
    QtInteraction qt;
    AlertSpec question;
    question.messageText = "Replace Current Document?";
    // The order sets the numbers that runAlert returns: "Don't Save" is 1. ask returns the title
    // instead.
    question.buttons = {"Save", "Don't Save", "Cancel"};
    whenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(qt.ask(nullptr, question), "Cancel");

    whenModal([](QWidget* dialog) { buttonTitled(dialog, "Don't Save")->click(); });
    EXPECT_EQ(qt.runAlert(nullptr, question), 1);
}

TEST(QtInteraction, ShortAlertsAreWideEnoughToReadOnOneLine)
{
    // A short message and a short explanation: Qt alone would wrap the
    // explanation at its longest word into a narrow column.
    QtInteraction qt;
    AlertSpec alert;
    alert.messageText = "Open Failed";
    alert.informativeText = "Directories cannot be opened as binary files.";
    int width = 0;
    bool explanationFitsOneLine = false;
    // The sizes are read while the dialog is up, once its layout has given the labels their real
    // widths.
    whenModal([&](QWidget* dialog) {
        width = dialog->width();
        // If no label carries the explanation, the flag stays false and the test fails, so a
        // missing text can't pass as a fitting one.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == alert.informativeText)
                explanationFitsOneLine = label->width() >= label->fontMetrics().horizontalAdvance(label->text());
        buttonTitled(dialog, "OK")->click();
    });
    qt.runAlert(nullptr, alert);
    EXPECT_GE(width, 400);
    EXPECT_TRUE(explanationFitsOneLine);
}

TEST(RecordingInteraction, RecordsAndAnswersEveryKind)
{
    // Constructing the recorder makes it the object that interaction() returns, so the calls below
    // reach it without being handed it.
    RecordingInteraction recording;
    EXPECT_EQ(&interaction(), &recording);

    // Each alert and form counts as open while it is answered, and only then.
    std::vector<int> openDuring;
    recording.onAlert = [&](const AlertSpec&) { openDuring.push_back(recording.openModalCount()); };
    recording.onForm = [&](const FormSpec&) { openDuring.push_back(recording.openModalCount()); };
    interaction().showError(nullptr, "Save Failed", QuorvaneError::posix(ENOSPC));
    interaction().showMessage(nullptr, "Title", "");
    // ASSERT rather than EXPECT, since the lines below index both entries.
    ASSERT_EQ(recording.alerts.size(), 2);
    EXPECT_EQ(recording.alerts[0].informativeText, "No space left on device");
    EXPECT_EQ(recording.alerts[1].buttons, QStringList{"OK"});
    EXPECT_EQ(recording.alertTitles(), (QStringList{"Save Failed", "Title"}));
    // A plain message is a notice, not a warning sign; errors keep the warning.
    EXPECT_EQ(recording.alerts[0].style, AlertSpec::Style::Warning);
    EXPECT_EQ(recording.alerts[1].style, AlertSpec::Style::Informational);

    FormSpec form;
    form.fields = {FormField::textField("Start:"), FormField::choice("Type:", {"a", "b"}), FormField::textField("Length:")};
    // Texts and choices are queued as separate lists and dealt out to the fields of their kind in
    // order: "1" goes to field 0, choice 1 to field 1 and "2" to field 2. "Cancel" comes back as
    // its button number, 1.
    recording.answerNextForm({"Cancel", {"1", "2"}, {1}});
    const FormAnswer answer = interaction().runForm(nullptr, form);
    EXPECT_EQ(answer.button, 1);
    EXPECT_EQ(answer.text(0), "1");
    EXPECT_EQ(answer.choiceIndex(1), 1);
    EXPECT_EQ(answer.text(2), "2");

    // Two alerts and one form each saw a count of 1 from inside their callback.
    EXPECT_EQ(openDuring, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(recording.openModalCount(), 0);

    // One answer is queued for two file requests: the save dialog uses it up, and the open dialog
    // after it gets nothing, which reads as a cancel.
    recording.answerNextFile(std::filesystem::path("/home/user/x"));
    EXPECT_EQ(interaction().chooseFileToSave(nullptr, {"Export", {}, "ASCII-Strings.txt", {}}), std::filesystem::path("/home/user/x"));
    EXPECT_EQ(interaction().chooseFileToOpen(nullptr, {}), std::nullopt);
    EXPECT_EQ(recording.saveDialogs.front().suggestedName, "ASCII-Strings.txt");
    interaction().beep();
    EXPECT_EQ(recording.beeps, 1);
}

TEST(QtInteraction, FileDialogsAreNonNativeAndAnswerTheChosenPath)
{
    QtInteraction qt;
    QTemporaryDir folder;
    const QString target = folder.filePath("ASCII-Strings.txt");
    bool nonNative = false;
    QString proposed;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_TRUE(dialog);
        nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        proposed = dialog->selectedFiles().value(0);
        // The target is never created, so accepting it raises no question about overwriting, which
        // would be a second modal dialog.
        dialog->selectFile(target);
        // QFileDialog makes accept() protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const auto chosen = qt.chooseFileToSave(nullptr, {"Export ASCII Strings", folder.path(), "ASCII-Strings.txt", {}});
    EXPECT_TRUE(nonNative);
    EXPECT_TRUE(proposed.endsWith("ASCII-Strings.txt"));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, std::filesystem::path(target.toStdString()));

    whenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(qt.chooseFileToOpen(nullptr, {}), std::nullopt);
}

// Whatever a file name or an error holds, an alert shows it as it stands, never as markup.
TEST(QtInteraction, AlertTextsAreShownAsPlainText)
{
    QtInteraction qt;
    // The name mixes tags, a link and an entity, so a label left to detect its own format could
    // take it for rich text.
    const QString name = QStringLiteral("Saved: a<b>x</b> <a href=\"http://x\">y</a> &amp;.bin");
    AlertSpec alert;
    alert.messageText = name;
    alert.informativeText = name;
    QStringList shown;
    bool allPlain = true;
    whenModal([&](QWidget* dialog) {
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // Labels without text, such as one that only shows an icon, have no format worth
            // checking.
            if (label->text().isEmpty())
                continue;
            shown << label->text();
            // text() returns the source string even when a label renders it as markup, so the
            // format has to be checked as well.
            allPlain = allPlain && label->textFormat() == Qt::PlainText;
        }
        buttonTitled(dialog, "OK")->click();
    });
    qt.runAlert(nullptr, alert);
    EXPECT_EQ(shown, (QStringList{name, name}));
    EXPECT_TRUE(allPlain);
}

// Dialogs that write start at the document; dialogs that read start at the last choice.
TEST(FileDialogFolders, StartFolders)
{
    using FileDialogFolders::openingFolder;
    using FileDialogFolders::savingFolder;
    const std::filesystem::path doc = "/home/user/firmware/rom.bin";
    const std::filesystem::path last = "/home/user/downloads";
    const std::filesystem::path home = "/home/user";
    const std::filesystem::path working = "/home/user/src";
    // For saving, the document's folder wins, then the last used one, then home. An empty path
    // stands for a document without a file.
    EXPECT_EQ(savingFolder(doc, last, home), "/home/user/firmware");
    EXPECT_EQ(savingFolder(doc, std::nullopt, home), "/home/user/firmware");
    EXPECT_EQ(savingFolder({}, last, home), last);
    EXPECT_EQ(savingFolder({}, std::nullopt, home), home);
    // For opening, the first two swap places: the last used folder beats the document's, and the
    // working folder is the final fallback.
    EXPECT_EQ(openingFolder(doc, last, working), last);
    EXPECT_EQ(openingFolder(doc, std::nullopt, working), "/home/user/firmware");
    EXPECT_EQ(openingFolder({}, std::nullopt, working), working);

    // The last used folder outlives a single call, so it is cleared before and after to keep this
    // test and others independent.
    FileDialogFolders::forgetLastUsedFolder();
    // The parent folder of the chosen file is what gets remembered, not the file.
    FileDialogFolders::noteChosenFile("/home/user/downloads/other.bin");
    EXPECT_EQ(FileDialogFolders::lastUsedFolder(), std::optional<std::filesystem::path>(last));
    EXPECT_EQ(FileDialogFolders::forSaving({}), QStringLiteral("/home/user/downloads"));
    EXPECT_EQ(FileDialogFolders::forSaving(doc), QStringLiteral("/home/user/firmware"));
    FileDialogFolders::forgetLastUsedFolder();
}

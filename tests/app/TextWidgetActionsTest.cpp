/*
 * Runs the menu editing commands against real text widgets: which widgets count as text widgets,
 * what state they report, and what each command changes. The fixture builds one active window with
 * editable fields, a read-only report, a fixed combo box and a label. The tests pass a widget and
 * a command name to TextWidgetActions, then read back the widget, the clipboard and the beep count
 * in the recorder.
 */
#include "app/TextWidgetActions.h"

#include "interaction/RecordingInteraction.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class TextWidgetActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        lineEdit = new QLineEdit(QStringLiteral("hello world"), &window);
        combo = new QComboBox(&window);
        // Has to come before setEditText(), which does nothing on a combo box without an edit
        // field.
        combo->setEditable(true);
        combo->setEditText(QStringLiteral("pattern"));
        fixedCombo = new QComboBox(&window);
        fixedCombo->addItem(QStringLiteral("UTF-8"));
        spin = new QSpinBox(&window);
        report = new QPlainTextEdit(&window);
        report->setPlainText(QStringLiteral("report line"));
        report->setReadOnly(true);
        rich = new QTextEdit(&window);
        label = new QLabel(QStringLiteral("label"), &window);
        for (QWidget* w : std::initializer_list<QWidget*>{lineEdit, combo, fixedCombo, spin, report, rich, label})
            layout->addWidget(w);
        window.show();
        QApplication::setActiveWindow(&window);
        // Keyboard focus follows setFocus() only in an active window, so the focus checks depend
        // on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Parent of the widgets below and of the layout. It deletes them with itself, so the raw
    // pointers are never deleted here.
    QWidget window;
    QLineEdit* lineEdit = nullptr;
    QComboBox* combo = nullptr;
    QComboBox* fixedCombo = nullptr;
    QSpinBox* spin = nullptr;
    QPlainTextEdit* report = nullptr;
    QTextEdit* rich = nullptr;
    QLabel* label = nullptr;
    RecordingInteraction recorder;
};

TEST_F(TextWidgetActionsTest, WhichWidgetsAreTextWidgets)
{
    using TextWidgetActions::isTextWidget;
    EXPECT_TRUE(isTextWidget(lineEdit));
    EXPECT_TRUE(isTextWidget(combo));
    EXPECT_FALSE(isTextWidget(fixedCombo));
    EXPECT_TRUE(isTextWidget(spin));
    EXPECT_TRUE(isTextWidget(report));
    EXPECT_TRUE(isTextWidget(rich));
    EXPECT_FALSE(isTextWidget(label));
    EXPECT_FALSE(isTextWidget(&window));
    EXPECT_FALSE(isTextWidget(nullptr));

    combo->setFocus();
    QApplication::processEvents();
    // Compared with focusWidget() instead of combo, so it holds whether the combo box or its inner
    // field has the focus. The next check rules out that both are null.
    EXPECT_EQ(TextWidgetActions::focusedTextWidget(), QApplication::focusWidget());
    EXPECT_NE(TextWidgetActions::focusedTextWidget(), nullptr);
    fixedCombo->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(TextWidgetActions::focusedTextWidget(), nullptr);
}

TEST_F(TextWidgetActionsTest, StatesFollowTheWidgets)
{
    auto s = TextWidgetActions::state(lineEdit);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->editable);
    EXPECT_FALSE(s->hasSelection);
    EXPECT_FALSE(s->textEmpty);
    lineEdit->setSelection(0, 5);
    EXPECT_TRUE(TextWidgetActions::state(lineEdit)->hasSelection);

    s = TextWidgetActions::state(report);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->editable);
    EXPECT_FALSE(s->textEmpty);
    // setPlainText() clears the undo history, so the text from SetUp() leaves nothing to undo.
    EXPECT_FALSE(s->canUndo);

    s = TextWidgetActions::state(rich);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->textEmpty);
    // Goes in through the text cursor, unlike setPlainText(), and so leaves an undo step.
    rich->insertPlainText(QStringLiteral("typed"));
    s = TextWidgetActions::state(rich);
    EXPECT_FALSE(s->textEmpty);
    EXPECT_TRUE(s->canUndo);

    spin->setReadOnly(true);
    EXPECT_FALSE(TextWidgetActions::state(spin)->editable);
    // A widget that is not a text widget gives an empty result, so test it before reading a field.
    EXPECT_FALSE(TextWidgetActions::state(label));
}

// Delete takes the selection only: never the character after the cursor.
TEST_F(TextWidgetActionsTest, DeleteRemovesOnlyTheSelection)
{
    lineEdit->setCursorPosition(0);
    TextWidgetActions::perform(lineEdit, "forwardDeleteSelection");
    EXPECT_EQ(lineEdit->text(), QStringLiteral("hello world"));
    // Six characters from position 5 are " world", up to the end at 11, which leaves "hello".
    lineEdit->setSelection(5, 6);
    TextWidgetActions::perform(lineEdit, "forwardDeleteSelection");
    EXPECT_EQ(lineEdit->text(), QStringLiteral("hello"));

    rich->setPlainText(QStringLiteral("abc"));
    // The cursor is at the start with nothing selected, where a plain Delete key would take the
    // "a".
    TextWidgetActions::perform(rich, "forwardDeleteSelection");
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("abc"));
    TextWidgetActions::perform(rich, "forwardSelectAll");
    TextWidgetActions::perform(rich, "forwardDeleteSelection");
    EXPECT_TRUE(rich->toPlainText().isEmpty());
    EXPECT_EQ(recorder.beeps, 0);
}

TEST_F(TextWidgetActionsTest, ReadOnlyReportCopiesAndSelectsButBeepsOnChanges)
{
    TextWidgetActions::perform(report, "forwardSelectAll");
    EXPECT_TRUE(report->textCursor().hasSelection());
    TextWidgetActions::perform(report, "forwardCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("report line"));
    EXPECT_EQ(recorder.beeps, 0);

    // The whole text is still selected and the clipboard is filled, so only the read-only state
    // can refuse these. One beep for each of the five.
    for (const char* action : {"forwardCut", "forwardPaste", "forwardDeleteSelection", "forwardUndo", "forwardRedo"})
        TextWidgetActions::perform(report, action);
    EXPECT_EQ(recorder.beeps, 5);
    EXPECT_EQ(report->toPlainText(), QStringLiteral("report line"));
}

TEST_F(TextWidgetActionsTest, UndoAndRedoOnTheFieldBeepWhenThereIsNothing)
{
    TextWidgetActions::perform(lineEdit, "forwardUndo");
    EXPECT_EQ(recorder.beeps, 1);
    lineEdit->selectAll();
    // Replacing the selection is a single undo step: one Undo brings back the whole old text.
    lineEdit->insert(QStringLiteral("x"));
    TextWidgetActions::perform(lineEdit, "forwardUndo");
    EXPECT_EQ(lineEdit->text(), QStringLiteral("hello world"));
    TextWidgetActions::perform(lineEdit, "forwardRedo");
    EXPECT_EQ(lineEdit->text(), QStringLiteral("x"));
    // Still the one beep from the empty Undo at the start.
    EXPECT_EQ(recorder.beeps, 1);

    // Cut and paste through the combo box's field.
    combo->lineEdit()->selectAll();
    TextWidgetActions::perform(combo, "forwardCut");
    EXPECT_TRUE(combo->currentText().isEmpty());
    TextWidgetActions::perform(combo, "forwardPaste");
    EXPECT_EQ(combo->currentText(), QStringLiteral("pattern"));
}

} // namespace

/*
 * Reads the editing state of text widgets and runs editing commands on them, hiding that Qt
 * spreads text over several classes. QTextEdit and QPlainTextEdit share method names but no common
 * text base, so templates serve both; combo boxes, spin boxes and line edits are reduced to one
 * QLineEdit by lineEditOf(). state() and perform() first pass isTextWidget(), which is what lets
 * them use that line edit without a null test.
 */
#include "app/TextWidgetActions.h"

#include "interaction/Interaction.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

namespace TextWidgetActions {

namespace {

// The line edit that holds the text of a line-edit-like widget.
QLineEdit* lineEditOf(const QWidget* widget)
{
    // A combo box that isn't editable has no line edit; the null result makes isTextWidget()
    // reject it.
    if (auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    // QAbstractSpinBox keeps its lineEdit() accessor protected, so the edit is found as a child.
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return spin->findChild<QLineEdit*>();
    return qobject_cast<QLineEdit*>(const_cast<QWidget*>(widget));
}

bool lineEditLikeReadOnly(const QWidget* widget, const QLineEdit* edit)
{
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return spin->isReadOnly();
    return edit->isReadOnly();
}

void beep()
{
    interaction().beep();
}

template <typename TextView>
void performOnTextView(TextView* view, std::string_view action)
{
    QTextDocument* document = view->document();
    // A name that matches no branch does nothing, not even beep.
    if (action == "forwardUndo") {
        if (!view->isReadOnly() && document->isUndoAvailable())
            view->undo();
        else
            beep();
    } else if (action == "forwardRedo") {
        if (!view->isReadOnly() && document->isRedoAvailable())
            view->redo();
        else
            beep();
    } else if (action == "forwardCut") {
        if (view->isReadOnly())
            beep();
        else
            view->cut();
    } else if (action == "forwardCopy") {
        // Copy changes no text, so it needs no read-only test.
        view->copy();
    } else if (action == "forwardPaste") {
        if (view->isReadOnly())
            beep();
        else
            view->paste();
    } else if (action == "forwardDeleteSelection") {
        if (view->isReadOnly()) {
            beep();
        } else {
            // textCursor() returns a copy. Removing through it edits the document, and setting it
            // back gives the view the collapsed cursor: "abcdef" with "cd" selected becomes "abef"
            // with the cursor after "b". Without a selection nothing is removed.
            QTextCursor cursor = view->textCursor();
            cursor.removeSelectedText();
            view->setTextCursor(cursor);
        }
    } else if (action == "forwardSelectAll") {
        view->selectAll();
    }
}

template <typename TextView>
TextWidgetState textViewState(const TextView* view)
{
    const QTextDocument* document = view->document();
    // A read-only view keeps its text even when its document has a history.
    const bool editable = !view->isReadOnly();
    // The values are positional: editable, has a selection, is empty, can undo, can redo. state()
    // fills the same order for line edits.
    return TextWidgetState{editable, view->textCursor().hasSelection(), document->isEmpty(),
        editable && document->isUndoAvailable(), editable && document->isRedoAvailable()};
}

} // namespace

bool isTextWidget(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget))
        return true;
    if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QLineEdit*>(widget))
        return lineEditOf(widget) != nullptr;
    return false;
}

QWidget* focusedTextWidget()
{
    if (!QApplication::activeWindow())
        return nullptr;
    QWidget* focus = QApplication::focusWidget();
    // The focus widget may be null; isTextWidget() answers false for that too.
    return isTextWidget(focus) ? focus : nullptr;
}

std::optional<TextWidgetState> state(const QWidget* widget)
{
    if (!isTextWidget(widget))
        return std::nullopt;
    if (auto* edit = qobject_cast<const QTextEdit*>(widget))
        return textViewState(edit);
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return textViewState(plain);
    const QLineEdit* edit = lineEditOf(widget);
    return TextWidgetState{!lineEditLikeReadOnly(widget, edit), edit->hasSelectedText(), edit->text().isEmpty(),
        edit->isUndoAvailable(), edit->isRedoAvailable()};
}

void perform(QWidget* widget, std::string_view action)
{
    if (!isTextWidget(widget))
        return;
    // Text views must leave here, because lineEditOf() returns null for them and the code below
    // uses its result unchecked.
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        return performOnTextView(edit, action);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        return performOnTextView(plain, action);

    QLineEdit* edit = lineEditOf(widget);
    const bool readOnly = lineEditLikeReadOnly(widget, edit);
    if (action == "forwardUndo") {
        // Undo and redo beep both when the history is empty and when the widget is read-only.
        if (edit->isUndoAvailable() && !readOnly)
            edit->undo();
        else
            beep();
    } else if (action == "forwardRedo") {
        if (edit->isRedoAvailable() && !readOnly)
            edit->redo();
        else
            beep();
    } else if (action == "forwardCut") {
        if (readOnly)
            beep();
        else
            edit->cut();
    } else if (action == "forwardCopy") {
        edit->copy();
    } else if (action == "forwardPaste") {
        if (readOnly)
            beep();
        else
            edit->paste();
    } else if (action == "forwardDeleteSelection") {
        // del() without a selection would delete the character after the cursor.
        if (readOnly)
            beep();
        else if (edit->hasSelectedText())
            edit->del();
    } else if (action == "forwardSelectAll") {
        edit->selectAll();
    }
}

} // namespace TextWidgetActions

#pragma once

#include <QString>

#include <cstdint>

class HexEditorView;

// What the editor view tells its window. Called synchronously on the main
// thread; the view holds its delegate weakly (see HexEditorView::setDelegate).
class HexEditorViewDelegate {
public:
    virtual ~HexEditorViewDelegate() = default;

    // Once per edit, after the size check and before any byte changes. The bytes
    // change as soon as this returns, so whatever undo needs (the removedCount
    // bytes at start) must be copied here. actionName is always "Edit".
    virtual void hexEditorWillEdit(HexEditorView& view, int64_t start, int64_t removedCount,
                                   int64_t insertedCount, const QString& actionName) = 0;

    // After the bytes, caret, selection and layout have their new values. The
    // second digit of a typed hex byte reports an edit without an announcement
    // of its own: the first digit's announcement covers the whole byte.
    virtual void hexEditorDidEdit(HexEditorView& view) = 0;

    // On every selection assignment, and when a keystroke or paste only moves
    // the caret because the bytes already hold the typed value.
    virtual void hexEditorSelectionDidChange(HexEditorView& view) = 0;
};

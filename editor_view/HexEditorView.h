#pragma once

#include "core/HexSelection.h"
#include "editor_view/FileDrop.h"
#include "editor_view/HexEditorLayout.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>

class HexStorage;
class HexEditorViewDelegate;
class QPainter;
struct HexEditorViewText;

// The document view of a window: offset, hex and ASCII columns of one
// HexStorage, with caret and selection, typed and pasted edits announced to the
// delegate before the bytes change. The view is itself the scroll area; its
// vertical scroll value is the first visible layout row (0 is the header band),
// so documents far taller than an int pixel range scroll. Main thread only.
class HexEditorView final : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(qint64 caretOffset READ caretOffset)
    Q_PROPERTY(qint64 bytesPerRow READ bytesPerRow)
    Q_PROPERTY(bool insertMode READ insertMode)
    Q_PROPERTY(bool isEditingEnabled READ isEditingEnabled)
    Q_PROPERTY(bool editingHighNibble READ editingHighNibble)
    Q_PROPERTY(bool pendingLowNibbleEditAnnouncement READ pendingLowNibbleEditAnnouncement)
    Q_PROPERTY(double charWidth READ charWidth)
    Q_PROPERTY(double rowHeight READ rowHeight)
    Q_PROPERTY(double offsetWidth READ offsetWidth)
    Q_PROPERTY(double hexStart READ hexStart)
    Q_PROPERTY(double asciiStart READ asciiStart)
    Q_PROPERTY(QSizeF desiredDocumentSize READ desiredDocumentSize)

public:
    enum class EditingArea { Hex, Ascii };

    explicit HexEditorView(QWidget* parent = nullptr);
    ~HexEditorView() override;

    // Held weakly: when the delegate is (also) a QObject, its destruction clears
    // it here; otherwise the owner must clear it before it goes away.
    HexEditorViewDelegate* delegate() const;
    void setDelegate(HexEditorViewDelegate* delegate);

    // The same object as the document's storage; edited in place. Assigning
    // re-lays out and redraws. Never null (null installs an empty storage).
    const std::shared_ptr<HexStorage>& storage() const { return storage_; }
    void setStorage(std::shared_ptr<HexStorage> storage);

    // Clamped to 8...32; an unchanged value does nothing, otherwise re-layout and redraw.
    int64_t bytesPerRow() const { return bytesPerRow_; }
    void setBytesPerRow(int64_t value);

    // No side effects: the window redraws after changing it.
    bool insertMode() const { return insertMode_; }
    void setInsertMode(bool on) { insertMode_ = on; }

    // Every assignment (an equal value too): clamp to 0...count, reset the
    // two-digit entry to the high digit, forget the selection anchor, scroll the
    // caret into view, redraw. Does not call the delegate.
    int64_t caretOffset() const { return caretOffset_; }
    void setCaretOffset(int64_t offset);

    // Stored as assigned (normalized wherever it is read). Every assignment
    // (an equal value too) calls hexEditorSelectionDidChange, then redraws.
    HexSelection selection() const { return selection_; }
    void setSelection(HexSelection selection);

    // Off while the window is busy: keys and edits beep, the mouse does nothing,
    // the caret is hidden. No side effects: the busy code redraws.
    bool isEditingEnabled() const { return editingEnabled_; }
    void setEditingEnabled(bool enabled) { editingEnabled_ = enabled; }

    // The largest byte count an edit may produce.
    int64_t maximumByteCount() const { return maximumByteCount_; }
    void setMaximumByteCount(int64_t count) { maximumByteCount_ = count; }

    const FileDropHandler& fileDropHandler() const { return fileDropHandler_; }
    void setFileDropHandler(FileDropHandler handler) { fileDropHandler_ = std::move(handler); }

    // Layout for the current byte count, row width and viewport; cheap when
    // nothing changed. Call it after changing bytes outside the view, before
    // placing caret and selection.
    void recalcMetrics();
    // Marks the visible part for repainting.
    void redrawVisibleArea();

    // Replaces the selection by bytes (or, without one, inserts them in insert
    // mode / overwrites from the caret, appending past the end); leaves them
    // selected with the caret after them. Equal bytes still count as an edit.
    void replaceSelection(std::span<const uint8_t> bytes);
    // Like replaceSelection, but bytes equal to those they would replace change
    // nothing (the caret moves past them), and the selection ends empty.
    void paste(std::span<const uint8_t> bytes);
    // The selection, else the byte before (backward) or at the caret.
    void deleteSelectionOrByte(bool backward);

    // Read-only state, for the window's status line and for tests.
    EditingArea editingArea() const { return editingArea_; }
    bool editingHighNibble() const { return editingHighNibble_; }
    bool pendingLowNibbleEditAnnouncement() const { return pendingLowNibbleEditAnnouncement_; }
    double charWidth() const { return layout_.charWidth; }
    double rowHeight() const { return layout_.rowHeight; }
    double offsetWidth() const { return layout_.offsetWidth; }
    double hexStart() const { return layout_.hexStart; }
    double asciiStart() const { return layout_.asciiStart; }
    QSizeF desiredDocumentSize() const { return layout_.desiredDocumentSize; }
    // The column geometry (QWidget::layout() is the widget layout, unrelated).
    const HexEditorLayout& hexLayout() const { return layout_; }
    // Viewport point of a document point and back (the scroll offsets applied).
    QPointF viewportPointForDocumentPoint(QPointF documentPoint) const;
    QPointF documentPointForViewportPoint(QPointF viewportPoint) const;
    // The first visible layout row (the vertical scroll value).
    int64_t firstVisibleRow() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int64_t byteCount() const;
    bool acceptsFileDrops() const;
    HexSelection normalizedSelection() const;
    QRectF caretDrawingRect() const;
    bool showsCaret() const;
    void updateScrollRanges();
    void scrollCaretIntoView();

    void moveCaret(int64_t delta, bool extending);
    void handleTextInput(const QString& text);
    int64_t clampedOffset(int64_t offset, int64_t delta) const;
    void editHexNibble(uint8_t value);
    void editByte(uint8_t value);
    bool canApplyEdit(int64_t removedCount, int64_t insertedCount);
    void announceEdit(int64_t start, int64_t removedCount, int64_t insertedCount);
    void reportEdit();
    void reportSelectionChange();
    // Makes room for newCount bytes before anything is announced, so that the
    // write that follows an announcement cannot fail; beeps when it cannot.
    bool prepareCapacity(int64_t newCount);
    // Replaces removedCount bytes at start by bytes, in place (room prepared).
    void replaceBytes(int64_t start, int64_t removedCount, std::span<const uint8_t> bytes);

    void paintDocument(QPainter& painter, const QRectF& dirty);
    void drawHeader(QPainter& painter, double boundsWidth, QPointF origin);
    void drawRows(QPainter& painter, const QRectF& dirty, double boundsWidth, QPointF origin);

    HexEditorViewDelegate* delegate_ = nullptr;
    QPointer<QObject> delegateObject_;
    bool delegateIsObject_ = false;

    std::shared_ptr<HexStorage> storage_;
    int64_t bytesPerRow_ = 16;
    bool insertMode_ = false;
    int64_t caretOffset_ = 0;
    HexSelection selection_{0, 0};
    bool editingEnabled_ = true;
    int64_t maximumByteCount_ = std::numeric_limits<int64_t>::max();
    FileDropHandler fileDropHandler_;

    QFont font_;
    std::unique_ptr<HexEditorViewText> text_; // the 256-entry cell texts, laid out once
    double fontAscent_ = 0;
    bool metricsInitialized_ = false;
    int64_t lastMetricStorageCount_ = -1;
    int64_t lastMetricBytesPerRow_ = -1;
    QSizeF lastMetricViewportSize_{-1, -1};
    HexEditorLayout layout_;

    EditingArea editingArea_ = EditingArea::Hex;
    bool editingHighNibble_ = true;
    bool pendingLowNibbleEditAnnouncement_ = false;
    std::optional<int64_t> trackingDragStart_;
    std::optional<int64_t> selectionAnchor_;
#ifndef NDEBUG
    // The byte that the last announced high digit covers; its low digit must
    // write there.
    std::optional<int64_t> announcedHighDigitOffset_;
#endif
};

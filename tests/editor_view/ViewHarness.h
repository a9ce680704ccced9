#pragma once

#include "core/HexStorage.h"
#include "editor_view/HexEditorView.h"
#include "editor_view/HexEditorViewDelegate.h"
#include "interaction/RecordingInteraction.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Records the view's delegate calls as a compact log ("W(5,1,1) D S") and what
// the bytes were when each announcement arrived.
class RecordingDelegate final : public QObject, public HexEditorViewDelegate {
public:
    void hexEditorWillEdit(HexEditorView& view, int64_t start, int64_t removed, int64_t inserted,
                           const QString& actionName) override
    {
        calls.push_back("W(" + std::to_string(start) + "," + std::to_string(removed) + ","
                        + std::to_string(inserted) + (actionName == QStringLiteral("Edit") ? ")" : ",?)"));
        auto bytes = view.storage()->bytes();
        bytesAtAnnouncements.emplace_back(bytes.begin(), bytes.end());
        announcements.push_back({start, removed, inserted});
    }
    void hexEditorDidEdit(HexEditorView&) override { calls.push_back("D"); }
    void hexEditorSelectionDidChange(HexEditorView&) override { calls.push_back("S"); }

    std::string log() const
    {
        std::string out;
        for (const auto& c : calls)
            out += (out.empty() ? "" : " ") + c;
        return out;
    }
    void clear()
    {
        calls.clear();
        bytesAtAnnouncements.clear();
        announcements.clear();
    }

    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> bytesAtAnnouncements;
    struct Announcement {
        int64_t start, removed, inserted;
    };
    std::vector<Announcement> announcements;
};

// A plain window hosting the view the way the document window will: shown
// offscreen at the window's default content size, with the view focused.
class ViewHarness {
public:
    explicit ViewHarness(std::vector<uint8_t> bytes = {}, QSize size = QSize(1120, 760))
        : storage(std::make_shared<HexStorage>(std::move(bytes)))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new HexEditorView;
        layout->addWidget(view);
        view->setStorage(storage);
        view->setDelegate(&delegate);
        window.resize(size);
        window.show();
        QApplication::setActiveWindow(&window);
        view->setFocus();
        QApplication::processEvents();
    }

    std::vector<uint8_t> bytes() const
    {
        auto b = storage->bytes();
        return {b.begin(), b.end()};
    }

    // The viewport point over a document point.
    QPoint viewportPoint(QPointF documentPoint) const
    {
        return view->viewportPointForDocumentPoint(documentPoint).toPoint();
    }
    double rowMiddle(int64_t offset) const
    {
        return view->hexLayout().rowTop(offset / view->bytesPerRow()) + view->rowHeight() / 2;
    }
    // Over the first digit (or the second) of the hex cell of offset.
    QPoint hexDigitPoint(int64_t offset, bool second = false) const
    {
        const int64_t column = offset % view->bytesPerRow();
        const double x = view->hexLayout().hexCellX(column) + view->charWidth() * (second ? 1.5 : 0.5);
        return viewportPoint({x, rowMiddle(offset)});
    }
    QPoint asciiPoint(int64_t offset) const
    {
        const int64_t column = offset % view->bytesPerRow();
        return viewportPoint({view->hexLayout().asciiCellX(column) + view->charWidth() * 0.5, rowMiddle(offset)});
    }

    void click(QPoint p)
    {
        halfTypedByte.reset();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    }
    void press(QPoint p) { QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, p); }
    void release(QPoint p) { QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, p); }
    void dragTo(QPoint p)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view->viewport()->mapToGlobal(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }

    // The byte whose high digit was announced by the last key, while its low
    // digit may still follow without an announcement of its own (see typeKeys).
    std::optional<int64_t> halfTypedByte;

    RecordingInteraction interaction;
    RecordingDelegate delegate;
    std::shared_ptr<HexStorage> storage;
    QWidget window;
    HexEditorView* view = nullptr;
};

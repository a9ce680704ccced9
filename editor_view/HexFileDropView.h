#pragma once

#include "editor_view/FileDrop.h"

#include <QWidget>

// The document window's central widget: a drop anywhere in the window (toolbar,
// labels, scroll bars) hands the first dropped file to the handler, by the same
// rules as the editor view. It draws nothing of its own.
class HexFileDropView final : public QWidget {
    Q_OBJECT

public:
    explicit HexFileDropView(QWidget* parent = nullptr);

    const FileDropHandler& fileDropHandler() const { return fileDropHandler_; }
    void setFileDropHandler(FileDropHandler handler) { fileDropHandler_ = std::move(handler); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    FileDropHandler fileDropHandler_;
};

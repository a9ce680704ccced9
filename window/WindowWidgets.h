#pragma once

#include <QLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QPointer>
#include <QWidget>

#include <functional>

// Small widgets of the document and report windows.

// A fixed-pitch font of this pixel size. The system's fixed font can be
// proportional on some desktops; then the generic "monospace" family is used.
QFont fixedPitchFont(int pixelSize);

// A one-line label that keeps its full text and elides only when painting, so
// that a long line never widens or pins the window. setText leaves the tool tip alone.
class ElidedLabel final : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // The width the full text needs.
    int naturalWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Qt::TextElideMode mode_;
};

// A compact push button for the toolbar strip: as wide as its title plus a small
// padding (the style's minimum button width would make the strip far too wide).
class ToolbarButton final : public QPushButton {
    Q_OBJECT
public:
    ToolbarButton(const QString& title, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// The document window. Its close requests go to the handler, which accepts or
// ignores the event; without a handler the window closes.
class HexDocumentWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit HexDocumentWindow(QWidget* parent = nullptr) : QMainWindow(parent) {}

    std::function<void(QCloseEvent*)> closeHandler;
    // True while the window is inside its own close event (it must not be deleted then).
    bool isHandlingClose() const { return handlingClose_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool handlingClose_ = false;
};

// Places the window's content: the toolbar strip on top, the editor below it,
// and the status (left) and inspector (right) lines at the bottom. The inspector
// never starts left of the centre + 8 and gives way first; the status line may
// pass the centre when the inspector text is short.
class WindowContentLayout final : public QLayout {
public:
    static constexpr int toolbarHeight = 44;

    WindowContentLayout(QWidget* toolbar, QWidget* editor, ElidedLabel* status, ElidedLabel* inspector,
                        QWidget* parent);
    ~WindowContentLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> items_;
    QPointer<QWidget> toolbar_;
    QPointer<QWidget> editor_;
    QPointer<ElidedLabel> status_;
    QPointer<ElidedLabel> inspector_;
};

/*
 * Shows a text report in a top-level window of its own. The constructor builds and centres the
 * window around a read-only text view, and show() presents it later. The controller and the window
 * point at each other through guarded pointers, since either can go first: a closing window emits
 * the controller's closed signal, and a controller destroyed first cuts the link before disposing
 * of the window.
 */
#include "window/FrequencyWindowController.h"

#include "base/MainThread.h"
#include "window/WindowWidgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextDocument>
#include <QVBoxLayout>


// The top-level widget; it tells its controller when it closes.
class ReportWindow final : public QWidget {
public:
    // CustomizeWindowHint drops the default title bar hints, so only the listed ones remain:
    // title, close and maximize, but no minimize.
    explicit ReportWindow(FrequencyWindowController* owner)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                               | Qt::WindowMaximizeButtonHint)
        , owner_(owner)
    {
    }

    bool isHandlingClose() const { return handlingClose_; }
    // Set when the controller goes first; the window then closes quietly.
    void forgetOwner() { owner_ = nullptr; }

protected:
    // A slot on closed may destroy the controller during the emit. Its destructor then sees
    // handlingClose_ and defers the deletion, so this window still exists when the flag is reset
    // on the last line.
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        handlingClose_ = true;
        if (QPointer<FrequencyWindowController> owner = owner_.data())
            Q_EMIT owner->closed(owner);
        handlingClose_ = false;
    }

private:
    QPointer<FrequencyWindowController> owner_;
    bool handlingClose_ = false;
};

FrequencyWindowController::FrequencyWindowController(const QString& report, const QWidget* opener)
{
    assertMainThread();
    window_ = new ReportWindow(this);
    window_->setObjectName(QStringLiteral("reportWindow"));
    window_->setWindowTitle(QStringLiteral("Byte Frequency"));
    window_->resize(640, 420);
    window_->setMinimumSize(440, 260);

    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    textView_ = new QPlainTextEdit(window_);
    textView_->setObjectName(QStringLiteral("reportTextView"));
    // Read-only alone allows selecting with the mouse only; the report is also
    // selectable and copyable from the keyboard.
    textView_->setReadOnly(true);
    textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without wrapping, each report line stays on one row and its fixed-pitch columns stay
    // aligned.
    textView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setUndoRedoEnabled(false);
    textView_->document()->setDocumentMargin(10);
    textView_->setFont(fixedPitchFont(12));
    QPalette palette = textView_->palette();
    palette.setColor(QPalette::Base, QColor::fromRgbF(0.06, 0.06, 0.06));
    palette.setColor(QPalette::Text, QApplication::palette().color(QPalette::WindowText));
    textView_->setPalette(palette);
    textView_->setPlainText(report);
    layout->addWidget(textView_);

    // Without an opener or its screen the primary screen is used; with no screen at all the window
    // keeps its position.
    const QScreen* screen = opener && opener->screen() ? opener->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    textView_->setFocus();
}

// The back pointer is cleared first, so a close event arriving later emits nothing through a
// controller that is going away.
FrequencyWindowController::~FrequencyWindowController()
{
    if (!window_)
        return;
    window_->forgetOwner();
    // Never delete a widget inside its own close event.
    if (window_->isHandlingClose()) {
        window_->hide();
        window_->deleteLater();
    } else {
        delete window_.data();
    }
}

QWidget* FrequencyWindowController::window() const
{
    return window_.data();
}

void FrequencyWindowController::setTitle(const QString& title)
{
    if (window_)
        window_->setWindowTitle(title);
}

void FrequencyWindowController::show()
{
    assertMainThread();
    if (!window_)
        return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// The emitted signal may lead to this object's destruction, so nothing may touch a member after
// the window's close().
void FrequencyWindowController::close()
{
    assertMainThread();
    if (window_)
        window_->close();
}

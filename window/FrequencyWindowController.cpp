#include "window/FrequencyWindowController.h"

#include "core/NumberText.h"

#include "base/MainThread.h"
#include "tools/ByteCounts.h"
#include "window/WindowWidgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

// The top-level widget; it tells its controller when it closes.
class ReportWindow final : public QWidget {
public:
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

    const QScreen* screen = opener && opener->screen() ? opener->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    textView_->setFocus();
}

QString FrequencyWindowController::frequencyReport(std::span<const uint8_t> bytes)
{
    return frequencyReport(ByteCounts::count(bytes), static_cast<int64_t>(bytes.size()));
}

QString FrequencyWindowController::frequencyReport(const std::array<int64_t, 256>& counts, int64_t total)
{
    QString report = QStringLiteral("Byte  Count      Percent\n---------------------------\n");
    report.reserve(report.size() + 256 * 32);
    for (int value = 0; value < 256; ++value) {
        const int64_t count = counts[size_t(value)];
        QString countText = QString::number(count);
        // Left-justified in 11 columns, and never touching the percent.
        countText = countText.leftJustified(std::max<qsizetype>(11, countText.size() + 1), QLatin1Char(' '));
        const double percent = total > 0 ? 100.0 * double(count) / double(total) : 0.0;
        report += QString::asprintf("0x%02X  ", value) + countText + NumberText::fixed(percent, 3, 6) + QStringLiteral("%\n");
    }
    return report;
}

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

void FrequencyWindowController::close()
{
    assertMainThread();
    if (window_)
        window_->close();
}

#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QPlainTextEdit;
class QWidget;
class ReportWindow;

// The read-only window of a text report (byte frequency and every other report
// of a document window). It is built, not shown: the opener sets the title,
// keeps the controller and shows it. Its window has no parent, so it neither
// stays above nor dies with the document window. Main thread only.
class FrequencyWindowController final : public QObject {
    Q_OBJECT
public:
    // Centred on the available area of the opener's screen (else the primary screen).
    explicit FrequencyWindowController(const QString& report, const QWidget* opener = nullptr);
    ~FrequencyWindowController() override;

    FrequencyWindowController(const FrequencyWindowController&) = delete;
    FrequencyWindowController& operator=(const FrequencyWindowController&) = delete;

    QWidget* window() const;
    QPlainTextEdit* textView() const { return textView_; }
    void setTitle(const QString& title);
    void show();
    // Closes the window (emitting closed unless disconnected first).
    void close();

Q_SIGNALS:
    // The window is closing (the user's close button, or close()).
    void closed(FrequencyWindowController* controller);

private:
    QPointer<ReportWindow> window_;
    QPlainTextEdit* textView_ = nullptr;
};

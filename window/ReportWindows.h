#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class FrequencyWindowController;
class QWidget;

// The report windows a document window opened and keeps until each closes.
// Main thread only.
class ReportWindows final : public QObject {
    Q_OBJECT
public:
    // opener: the document window the reports are placed by.
    explicit ReportWindows(std::function<QWidget*()> opener);
    ~ReportWindows() override;

    // Keeps the report window until it closes, and shows it.
    void show(std::unique_ptr<FrequencyWindowController> report);
    // Opens a report window with the text, cut after ReportViewerText::maxCharacters scalars.
    void showText(const QString& title, const QString& report);
    // Whether the window is one of the kept report windows.
    bool owns(const QWidget* window) const;
    std::size_t count() const { return windows_.size(); }
    const std::vector<std::unique_ptr<FrequencyWindowController>>& windows() const { return windows_; }
    // Closes every kept report window, each exactly once.
    void closeAll();

private:
    void didClose(FrequencyWindowController* report);

    std::function<QWidget*()> opener_;
    std::vector<std::unique_ptr<FrequencyWindowController>> windows_;
};

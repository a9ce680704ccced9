/*
 * Keeps report windows alive from the moment they are shown until they close. Each is owned by one
 * list, and its closed signal leads to didClose, which takes it out and destroys it. Where the
 * list is torn down as a whole, the signal is disconnected first, so didClose cannot change it
 * meanwhile.
 */
#include "window/ReportWindows.h"

#include "base/MainThread.h"
#include "window/FrequencyWindowController.h"
#include "core/ReportViewerText.h"

#include <utility>

ReportWindows::ReportWindows(std::function<QWidget*()> opener) : opener_(std::move(opener)) {}

ReportWindows::~ReportWindows()
{
    for (const auto& report : windows_)
        disconnect(report.get(), nullptr, this, nullptr);
    windows_.clear();
}

void ReportWindows::show(std::unique_ptr<FrequencyWindowController> report)
{
    assertMainThread();
    if (!report)
        return;
    // The raw pointer is taken before the move empties report, and stays valid because the list
    // then owns the window.
    FrequencyWindowController* shown = report.get();
    connect(shown, &FrequencyWindowController::closed, this, &ReportWindows::didClose);
    windows_.push_back(std::move(report));
    shown->show();
}

void ReportWindows::showText(const QString& title, const QString& report)
{
    assertMainThread();
    auto controller = std::make_unique<FrequencyWindowController>(
        ReportViewerText::viewerText(report), opener_ ? opener_() : nullptr);
    controller->setTitle(title);
    show(std::move(controller));
}

bool ReportWindows::owns(const QWidget* window) const
{
    // Compares addresses only; the window passed in is not dereferenced.
    for (const auto& report : windows_)
        if (report->window() == window)
            return true;
    return false;
}

void ReportWindows::closeAll()
{
    assertMainThread();
    // Disconnected before closing, so that no close re-enters while the list is
    // walked; each report window closes exactly once.
    std::vector<std::unique_ptr<FrequencyWindowController>> reports = std::move(windows_);
    windows_.clear();
    for (const auto& report : reports) {
        disconnect(report.get(), nullptr, this, nullptr);
        report->close();
    }
}

void ReportWindows::didClose(FrequencyWindowController* report)
{
    assertMainThread();
    // Taken out before it is destroyed, so the list is never changed while it is walked.
    std::vector<std::unique_ptr<FrequencyWindowController>> closing;
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (it->get() == report) {
            // Ownership moves to closing, so the window is destroyed when this function returns.
            closing.push_back(std::move(*it));
            it = windows_.erase(it);
        } else {
            ++it;
        }
    }
}

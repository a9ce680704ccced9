/*
 * Stands in for a real window by writing what the document asks of it into a shared Log. Show,
 * title, close, confirm and reload calls are appended in order, tagged with the controller's name,
 * so several controllers can share one log and still be told apart. Title, path and edited state
 * keep just the latest value, and the answer to the changed-file question is read from the same
 * Log.
 */
#pragma once

#include "document/DocumentWindowController.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A window controller without a window: records what the document asks of it
// into a log shared with the test (so the log outlives the controller).
class RecordingWindowController : public DocumentWindowController {
public:
    struct Log {
        std::vector<std::string> calls;
        QString title;
        QString filePath;
        bool edited = false;
        bool replaceChangedFile = true;
        // Runs while the changed-on-disk question is open.
        std::function<void()> whileAskingAboutChangedFile;
        int destroyed = 0;
    };

    explicit RecordingWindowController(std::shared_ptr<Log> log, bool hasWindow = true, std::string name = "w")
        : log_(std::move(log)), hasWindow_(hasWindow), name_(std::move(name))
    {
    }
    ~RecordingWindowController() override { ++log_->destroyed; }

    bool hasWindow() const override { return hasWindow_; }
    void showWindow() override { log_->calls.push_back("show " + name_); }
    void setWindowTitleAndFilePath(const QString& title, const QString& filePath) override
    {
        log_->title = title;
        log_->filePath = filePath;
        log_->calls.push_back("title " + name_);
    }
    // Leaves no entry in calls, so a test of call order does not see changes of the edited state.
    void setWindowEdited(bool edited) override { log_->edited = edited; }
    void closeWindow() override { log_->calls.push_back("close " + name_); }
    bool confirmSavingOverChangedFile() override
    {
        log_->calls.push_back("confirm " + name_);
        // The callback runs before the answer is read, so it may still change replaceChangedFile
        // or act on the document in the middle of the question. An empty function must be skipped,
        // since calling it would throw.
        if (log_->whileAskingAboutChangedFile)
            log_->whileAskingAboutChangedFile();
        return log_->replaceChangedFile;
    }
    void documentStorageDidReload() override { log_->calls.push_back("reload " + name_); }

private:
    std::shared_ptr<Log> log_;
    bool hasWindow_;
    std::string name_;
};

#pragma once

#include "app/UnsavedDocumentsReview.h"

#include <QObject>

class AppDelegate;
class OpenRouter;
class QSessionManager;

// The quit path: refused while an operation runs or a file is still read for
// a new window; otherwise the review of unsaved documents decides. The
// application ends without closing its windows (their close steps would ask
// again about documents already reviewed). Also the last-window rule and the
// log-out request. Main thread only.
class QuitController : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { cancel = 0, now = 1, later = 2 };

    QuitController(AppDelegate& shell, OpenRouter& router);
    ~QuitController() override;

    // A pending new-window load, or any window of an open document busy.
    bool isQuitBlocked() const;
    // The Quit action.
    void requestQuit();
    // The termination question; a second one during the review is ignored (cancel).
    TerminateReply terminate();
    void showQuitBlockedAlert();
    bool isReviewing() const { return review_.isRunning(); }

    // A document window has closed, or a load or open request ended: with no
    // document window left the application ends, unless a load is still pending.
    void scheduleLastWindowCheck();
    void lastWindowCheck();

    // Log-out (X11 session management): never exits from here.
    void commitDataRequest(QSessionManager& manager);

protected:
    // A document window hidden by its close: the rule runs (also while other
    // windows, such as About, keep Qt from reporting the last window closed).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool hasDocumentWindow();
    void exitNow();
    static void settleUnsavedChanges(bool settled);

    AppDelegate& shell_;
    OpenRouter& router_;
    UnsavedDocumentsReview review_;
    bool checkScheduled_ = false;
};

/*
 * Decides when the application may end, whether the wish comes from the Quit action, from the last
 * document window going away or from a session manager's log-out. The first two meet in
 * terminate(), which refuses while something is busy, exits at once when no document is edited,
 * and otherwise starts the review, whose callback finishes the job. The log-out path asks the same
 * questions but must answer before it returns, so it waits in a local event loop and leaves the
 * exit to the session. review_ is the shared guard: while it runs, no path starts a second review.
 */
#include "app/QuitController.h"

#include "app/AppDelegate.h"
#include "app/OpenRouter.h"
#include "base/MainThread.h"
#include "document/DocumentController.h"
#include "document/HexDocument.h"
#include "interaction/Interaction.h"
#include "window/HexWindowController.h"
#include "window/WindowWidgets.h"

#include <QApplication>
#include <QEventLoop>
#include <QSessionManager>

#include <memory>

QuitController::QuitController(AppDelegate& shell, OpenRouter& router)
    : shell_(shell), router_(router)
{
    // lastWindowCheck() gives up while the router has work pending, so it has to run again once
    // that work has settled.
    connect(&router_, &OpenRouter::openingSettled, this, &QuitController::scheduleLastWindowCheck);
    if (qApp)
        qApp->installEventFilter(this);
#ifndef QT_NO_SESSIONMANAGER
    // Direct, since the session manager takes its answer when the signal returns; a queued call
    // would come too late.
    if (qApp)
        connect(qApp, &QGuiApplication::commitDataRequest, this, &QuitController::commitDataRequest,
                Qt::DirectConnection);
#endif
}

QuitController::~QuitController()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool QuitController::eventFilter(QObject* watched, QEvent* event)
{
    // On the application object the filter sees the events of other objects too, so the cheap type
    // test comes first. The event itself is passed on untouched.
    if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()
        && qobject_cast<HexDocumentWindow*>(watched))
        scheduleLastWindowCheck();
    return QObject::eventFilter(watched, event);
}

bool QuitController::isQuitBlocked() const
{
    if (router_.hasPendingLoads())
        return true;
    for (const std::shared_ptr<Document>& document : DocumentController::shared().documents()) {
        for (const auto& controller : document->windowControllers()) {
            if (const auto* hex = dynamic_cast<const HexWindowController*>(controller.get()); hex && hex->isBusy())
                return true;
        }
    }
    return false;
}

void QuitController::showQuitBlockedAlert()
{
    AlertSpec alert;
    alert.messageText = QStringLiteral("Operation in Progress");
    alert.informativeText = QStringLiteral("Wait for the current operation to finish before quitting Quorvane Pro.");
    alert.style = AlertSpec::Style::Warning;
    interaction().runAlert(QApplication::activeWindow(), alert);
}

void QuitController::requestQuit()
{
    assertMainThread();
    if (review_.isRunning())
        return;
    if (isQuitBlocked()) {
        showQuitBlockedAlert();
        return;
    }
    terminate();
}

QuitController::TerminateReply QuitController::terminate()
{
    assertMainThread();
    // Cancel answers this call only; the review already running goes on.
    if (review_.isRunning())
        return TerminateReply::cancel;
    if (isQuitBlocked()) {
        showQuitBlockedAlert();
        return TerminateReply::cancel;
    }
    if (!UnsavedDocumentsReview::hasEditedDocuments()) {
        exitNow();
        return TerminateReply::now;
    }
    // A review answered at once (Cancel at the first question) ends here too:
    // the reply says whether the application is really ending.
    auto exiting = std::make_shared<bool>(false);
    // The callback may run inside start() or long after this function has returned, hence the
    // shared flag instead of a captured local.
    review_.start([this, exiting](bool didReviewAll) {
        if (!didReviewAll)
            return;
        // The saves ran with the application interactive: something may have
        // started meanwhile.
        if (isQuitBlocked()) {
            showQuitBlockedAlert();
            return;
        }
        *exiting = true;
        // Every answer of the review stands: the windows that the termination closes ask nothing more.
        settleUnsavedChanges(true);
        exitNow();
        // Should the termination return with windows still open, their next close must ask about
        // unsaved changes again.
        settleUnsavedChanges(false);
    });
    // Still running means the answer comes later. Otherwise the callback has already run: now if
    // it reached the exit, cancel if the user declined or an operation had started.
    if (review_.isRunning())
        return TerminateReply::later;
    return *exiting ? TerminateReply::now : TerminateReply::cancel;
}

void QuitController::settleUnsavedChanges(bool settled)
{
    for (const std::shared_ptr<Document>& document : DocumentController::shared().documents()) {
        for (const auto& controller : document->windowControllers()) {
            if (auto* hex = dynamic_cast<HexWindowController*>(controller.get()))
                hex->setUnsavedChangesReviewed(settled);
        }
    }
}

void QuitController::exitNow()
{
    shell_.terminateApplication();
}

bool QuitController::hasDocumentWindow()
{
    for (const std::shared_ptr<Document>& document : DocumentController::shared().documents()) {
        for (const auto& controller : document->windowControllers()) {
            if (controller->hasWindow())
                return true;
        }
    }
    return false;
}

void QuitController::scheduleLastWindowCheck()
{
    // Several triggers before the queued call share one check: three windows hidden in a row lead
    // to a single lastWindowCheck().
    if (checkScheduled_)
        return;
    checkScheduled_ = true;
    // After the closing document has left the list (its close is queued too).
    QMetaObject::invokeMethod(this, &QuitController::lastWindowCheck, Qt::QueuedConnection);
}

void QuitController::lastWindowCheck()
{
    assertMainThread();
    // Cleared before anything else, so a window hidden during the alert or review below can
    // schedule a fresh check.
    checkScheduled_ = false;
    if (!shell_.hasFinishedLaunching() || review_.isRunning() || hasDocumentWindow())
        return;
    if (router_.hasPendingLoads() || router_.hasPendingExternalOpenRequests())
        return;
    terminate();
}

void QuitController::commitDataRequest(QSessionManager& manager)
{
#ifndef QT_NO_SESSIONMANAGER
    if (review_.isRunning()) {
        manager.cancel();
        return;
    }
    if (isQuitBlocked()) {
        if (manager.allowsInteraction()) {
            showQuitBlockedAlert();
            manager.release();
        }
        manager.cancel();
        return;
    }
    // Returning without cancel() lets the log-out go ahead.
    if (!UnsavedDocumentsReview::hasEditedDocuments())
        return;
    if (!manager.allowsInteraction()) {
        manager.cancel();
        return;
    }
    QEventLoop loop;
    bool reviewed = false;
    review_.start([&](bool didReviewAll) {
        reviewed = didReviewAll;
        loop.quit();
    });
    // A review answered inside start() has already called quit(), which has no effect on a loop
    // not yet running; exec() would then wait with nothing left to end it.
    if (review_.isRunning())
        loop.exec();
    manager.release();
    if (!reviewed)
        manager.cancel();
#else
    Q_UNUSED(manager);
#endif
}

/*
 * Launches the shell and gives tests document windows with known bytes, so that they can dispatch
 * a menu action and see which window it reaches. openWindow() fills an untitled document and ends
 * in activate(), which tests also call directly to make another window or a dialog the current
 * one.
 */
#pragma once

#include "app/AppDelegate.h"
#include "app/WindowOrder.h"
#include "document/DocumentController.h"
#include "document/HexDocument.h"
#include "interaction/RecordingInteraction.h"
#include "window/HexWindowController.h"
#include "window/WindowWidgets.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// The shell with shown untitled document windows, for tests that dispatch menu actions.
class RelayFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Before the first QSettings use of this process.
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        // Closing the last document can ask for termination, which must not end the test process.
        shell.setTerminateHandler([] {});
        shell.didFinishLaunching(false);
    }
    void TearDown() override
    {
        const auto documents = DocumentController::shared().documents();
        for (const auto& document : documents)
            document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A shown, active document window holding the bytes.
    HexWindowController* openWindow(const QByteArray& bytes)
    {
        // Opened without display, so that the bytes are in place before the window is made.
        auto document = std::static_pointer_cast<HexDocument>(
            DocumentController::shared().openUntitledDocumentAndDisplay(false));
        document->read(bytes);
        document->makeWindowControllers();
        document->showWindows();
        auto* controller = dynamic_cast<HexWindowController*>(document->windowControllers().front().get());
        activate(controller->window());
        return controller;
    }

    void activate(QWidget* window)
    {
        window->show();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        // Noted directly, so the shell's window order does not depend on Qt's activation having
        // reached it.
        shell.windowOrder()->noteActivated(window);
    }

    QTemporaryDir configHome;
    RecordingInteraction recorder;
    AppDelegate shell;
};

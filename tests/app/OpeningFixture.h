/*
 * Runs the application shell inside the test process with real windows, so that tests can open
 * files and look at the outcome. SetUp launches the shell with a handler that counts terminations
 * instead of ending the process. openInNewWindow() goes through the router and runs the event loop
 * until the completion arrives. Documents live in the shared DocumentController, not in the
 * fixture, so TearDown has to close them or they would reach the next test.
 */
#pragma once

#include "app/AppDelegate.h"
#include "app/OpenRouter.h"
#include "document/DocumentController.h"
#include "document/HexDocument.h"
#include "interaction/RecordingInteraction.h"
#include "support/TempDir.h"
#include "window/HexWindowController.h"
#include "window/WindowWidgets.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

// The shell with real editor windows, files in a temporary folder, and the
// answers of open requests and the completions recorded.
class OpeningFixture : public ::testing::Test {
protected:
    using Reply = OpenRouter::OpenRequestReply;
    using Result = OpenRouter::OpenCurrentResult;

    void SetUp() override
    {
        // Before the first QSettings use of this process.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        shell.setTerminateHandler([this] { ++terminations; });
        shell.didFinishLaunching(false);
        QObject::connect(&router(), &OpenRouter::openRequestAnswered, [this](Reply reply) { replies.push_back(reply); });
        DocumentController::shared().clearRecentDocuments();
    }
    void TearDown() override
    {
        // Pending reads end before the documents go.
        (void)QTest::qWaitFor([this] { return !router().hasPendingLoads(); }, 5000);
        // close() takes a document out of the controller's list, so the loop walks a copy.
        const auto documents = DocumentController::shared().documents();
        for (const auto& document : documents)
            document->close();
        // Runs pending deleteLater() deletions now, while the shell and the recorder still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    OpenRouter& router() { return shell.openRouter(); }

    // The same size and seed give the same bytes, so a test can rebuild the expected content with
    // randomBytes().
    std::filesystem::path file(const std::string& name, size_t size = 4096, uint32_t seed = 1)
    {
        return dir.write(name, randomBytes(size, seed));
    }

    static std::vector<std::shared_ptr<HexDocument>> documents()
    {
        std::vector<std::shared_ptr<HexDocument>> result;
        for (const auto& document : DocumentController::shared().documents())
            if (auto hex = std::dynamic_pointer_cast<HexDocument>(document))
                result.push_back(hex);
        return result;
    }
    // Null when the document has no window controller, or when its first one is of another type.
    static HexWindowController* controllerOf(const std::shared_ptr<HexDocument>& document)
    {
        if (document->windowControllers().empty())
            return nullptr;
        return dynamic_cast<HexWindowController*>(document->windowControllers().front().get());
    }

    // Opens the file in a new window and waits for it.
    std::shared_ptr<HexDocument> openInNewWindow(const std::filesystem::path& path)
    {
        // The outer optional tells whether the completion ran, the inner one holds its error: an
        // outer value holding nullopt means success.
        std::optional<std::optional<QuorvaneError>> result;
        router().openURLInNewWindow(path, [&](std::optional<QuorvaneError> r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        EXPECT_TRUE(result && !*result);
        return HexDocument::documentShowingFile(path);
    }

    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

    // Members are destroyed from the bottom up, so the shell goes before the recorder and the
    // settings folder above it.
    QTemporaryDir config;
    RecordingInteraction recorder;
    AppDelegate shell;
    TempDir dir;
    std::vector<Reply> replies;
    int terminations = 0;
};

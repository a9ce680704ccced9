/*
 * Gives window tests a controller over an in-memory document, with short helpers to drive and read
 * it. A test calls open() first, because the accessors dereference the controller or document it
 * creates. Calling open() again starts afresh with a new document, but the recorded forms and
 * alerts carry over.
 */
#pragma once

#include "core/HexStorage.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/RecordingInteraction.h"
#include "window/HexWindowController.h"
#include "window/WindowWidgets.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A window over a small document, its prompts and alerts answered by a
// RecordingInteraction, its settings in a folder of its own.
class EditingCommandsTest : public ::testing::Test {
protected:
    using Bytes = std::vector<uint8_t>;

    static void SetUpTestSuite()
    {
        // Static, so the folder outlives the tests of the suite that keep their settings in it.
        static QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }

    void open(const Bytes& bytes)
    {
        // Destroys the old controller before its replacement is built, so two never exist
        // together.
        controller.reset();
        document = HexDocument::create();
        document->read(std::span<const uint8_t>(bytes));
        controller = std::make_unique<HexWindowController>(document);
    }

    void TearDown() override
    {
        waitUntilIdle();
        controller.reset();
    }

    Bytes bytes() const
    {
        const auto span = controller->storage().bytes();
        return Bytes(span.begin(), span.end());
    }
    HexEditorView& view() const { return *controller->editor(); }
    void select(int64_t start, int64_t length)
    {
        // The selection is set last, so it holds whatever moving the caret does to it.
        view().setCaretOffset(start);
        view().setSelection({start, length});
    }
    HexSelection selection() const { return view().selection(); }
    int64_t caret() const { return view().caretOffset(); }
    UndoManager& undoManager() const { return document->undoManager(); }

    void answerForm(const QString& button, QStringList texts = {}, QList<int> choices = {})
    {
        recording.answerNextForm({button, std::move(texts), std::move(choices)});
    }

    // Runs queued completions until the window is no longer busy.
    void waitUntilIdle()
    {
        // The controller is null if a test never called open(). A wait of over 20 seconds fails
        // the test.
        if (controller && controller->isBusy()) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->isBusy(); }, 20000));
        }
        QCoreApplication::processEvents();
    }

    QString lastAlertText() const { return recording.alerts.isEmpty() ? QString() : recording.alerts.last().informativeText; }

    // Declared first and so destroyed last, after the controller.
    RecordingInteraction recording;
    std::shared_ptr<HexDocument> document;
    std::unique_ptr<HexWindowController> controller;
};

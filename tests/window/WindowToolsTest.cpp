/*
 * Runs the window controller's file comparison and string export from command to final alert, with
 * a recorder answering the dialogs. Answers are queued before a command is called, and the
 * recorded alerts, forms and save dialogs are inspected afterwards. The results arrive after the
 * call returns, so the tests keep the event loop turning with qWaitFor until the alert appears.
 */
#include "window/HexWindowController.h"

#include "core/HexStorage.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/RecordingInteraction.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;
}

TEST(WindowTools, CompareWithFileSelectsTheFirstDifference)
{
    QTemporaryDir config;
    // Set before the controller is built, so that configuration looked up from here on lands in
    // the temporary directory and not in the user's own.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    RecordingInteraction recording;
    TempDir folder;
    auto document = HexDocument::create();
    document->storage()->setBytes(Bytes{0x41, 0x42});
    HexWindowController c(document);

    // The shared bytes are equal, so the one difference is the extra byte at offset 2, which is
    // also the end of the open document.
    recording.answerNextFile(folder.write("longer.bin", Bytes{0x41, 0x42, 0x43}));
    c.compareWithFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recording.alerts.isEmpty(); }, 10000));
    EXPECT_EQ(recording.alerts[0].messageText, "Compare With File");
    EXPECT_TRUE(recording.alerts[0].informativeText.endsWith("Difference count: 1\nFirst difference: 0x00000002"));
    EXPECT_EQ(c.editor()->caretOffset(), 2);
    // No byte of this document lies at offset 2, so the selection there is empty.
    EXPECT_EQ(c.editor()->selection(), (HexSelection{2, 0}));

    recording.answerNextFile(folder.file("missing.bin"));
    c.compareWithFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.alerts.size() == 2; }, 10000));
    EXPECT_EQ(recording.alerts[1].messageText, "Compare With File Failed");

    // Cancelling the dialog does nothing.
    c.compareWithFile();
    EXPECT_FALSE(c.isBusy());
    EXPECT_EQ(recording.alerts.size(), 2);
}

TEST(WindowTools, ExportASCIIStringsWritesTheReport)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    RecordingInteraction recording;
    TempDir folder;
    auto document = HexDocument::create();
    // The explicit length of 12 covers runs of 2, 5 and 3 letters parted by control bytes.
    document->storage()->setBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("ab\x01hello\x02xyz"), 12));
    HexWindowController c(document);

    const auto destination = folder.file("ASCII-Strings.txt");
    // Typing 3 over the offered 4 matters: "xyz" appears in the report only if the typed minimum
    // is used, while "ab" stays too short.
    recording.answerNextForm({"OK", {"3"}, {}});
    recording.answerNextFile(destination);
    c.exportASCIIStrings();
    ASSERT_EQ(recording.forms.size(), 1);
    EXPECT_EQ(recording.forms[0].messageText, "Export ASCII Strings");
    EXPECT_EQ(recording.forms[0].fields[0].text, "4");
    EXPECT_EQ(recording.saveDialogs.front().suggestedName, "ASCII-Strings.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recording.alerts.isEmpty(); }, 10000));
    EXPECT_EQ(recording.alerts[0].messageText, "Export ASCII Strings");
    EXPECT_EQ(recording.alerts[0].informativeText, "Saved: " + QString::fromStdString(destination.string()));
    std::ifstream in(destination);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("hello"), std::string::npos);
    EXPECT_NE(report.find("xyz"), std::string::npos);
    EXPECT_EQ(report.find("ab"), std::string::npos);

    // Cancelling the prompt writes nothing and asks for no file.
    recording.answerNextForm({"Cancel", {}, {}});
    c.exportASCIIStrings();
    EXPECT_EQ(recording.saveDialogs.size(), 1);
}

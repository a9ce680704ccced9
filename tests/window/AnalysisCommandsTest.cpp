// The analysis reports driven through the window with the recording interaction:
// each action's question, status, runner and where its text goes.
#include "window/HexWindowController.h"
#include "window/EditRules.h"

#include "document/HexDocument.h"
#include "core/HexStorage.h"
#include "editor_view/HexEditorView.h"
#include "interaction/RecordingInteraction.h"
#include "support/TempDir.h"
#include "window/FrequencyWindowController.h"
#include "window/ReportWindows.h"
#include "window/WindowContext.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Bytes = std::vector<uint8_t>;

// Each test drives one HexWindowController whose dialogs and alerts are captured by the recording
// member. Reports and some alerts arrive after the command has returned, so tests wait for a count
// to be reached before they read the newest entry.
class AnalysisCommandsTest : public ::testing::Test {
protected:
    // The settings folder is a fresh temporary one for each test and has to be in the environment
    // before open() builds a controller.
    void SetUp() override { qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); }

    // The controller is kept in a single slot, so a second call in the same test would destroy the
    // first window and leave its reference dangling. The document has bytes but no file path,
    // which is why file information calls it Untitled.
    HexWindowController& open(const Bytes& bytes)
    {
        auto document = HexDocument::create();
        document->storage()->setBytes(bytes);
        controller = std::make_unique<HexWindowController>(document);
        return *controller;
    }
    // The text and title of the newest report window.
    std::pair<QString, QString> lastReport()
    {
        // Windows are kept in opening order, so back() is the newest. The pair holds the title
        // first and the text second, and both are empty when no report is open.
        const auto& windows = controller->context().reports().windows();
        if (windows.empty())
            return {};
        return {windows.back()->window()->windowTitle(), windows.back()->textView()->toPlainText()};
    }
    size_t reportCount() { return controller->context().reports().count(); }
    bool waitForReports(size_t n)
    {
        // qWaitFor keeps the event loop running, which lets a finished background job open its
        // window. It gives up after ten seconds and returns false, so callers wrap it in
        // ASSERT_TRUE before reading a report.
        return QTest::qWaitFor([&] { return reportCount() >= n; }, 10000);
    }
    bool waitForAlerts(qsizetype n)
    {
        return QTest::qWaitFor([&] { return recording.alerts.size() >= n; }, 10000);
    }

    QTemporaryDir config;
    RecordingInteraction recording;
    // Declared last so that it is destroyed first, while the recording interaction and the
    // settings folder still exist.
    std::unique_ptr<HexWindowController> controller;
};

} // namespace

TEST_F(AnalysisCommandsTest, ReportWindowsOfTheWholeDocument)
{
    // Nine bytes with one repeated value, 'l'. Entropy is log2(9) - 2/9 = 3.1699 - 0.2222 =
    // 2.9477. The string starts at offset 1 because 0x7F is not printable, and "ELF" and "hello"
    // join into one run of 8.
    HexWindowController& c = open(Bytes{0x7F, 'E', 'L', 'F', 'h', 'e', 'l', 'l', 'o'});
    const struct {
        void (HexWindowController::*action)();
        const char* title;
        const char* text;
    } rows[] = {
        {&HexWindowController::showEntropyMap, "Entropy Map",
         "Offset      Length  Entropy\n------------------------------\n0x00000000       9  2.9477\n"},
        {&HexWindowController::detectFileStructure, "File Structure Detector",
         "Detected structures:\n- ELF executable"},
        {&HexWindowController::stringsViewer, "Strings Viewer",
         "Offset      Length  String\n0x00000001  8  ELFhello\n"},
    };
    // Earlier reports stay open, so the row's own window is the one that raises the count to n,
    // and lastReport() then reads that window.
    size_t n = 0;
    for (const auto& row : rows) {
        (c.*row.action)();
        ASSERT_TRUE(waitForReports(++n)) << row.title;
        EXPECT_EQ(lastReport().first, row.title);
        EXPECT_EQ(lastReport().second, row.text);
    }
    EXPECT_TRUE(recording.alerts.isEmpty());
    EXPECT_FALSE(c.isBusy());
}

TEST_F(AnalysisCommandsTest, ChecksumRangePromptsAtTheCaretAndClamps)
{
    HexWindowController& c = open(Bytes(1000, 0x5A));
    c.editor()->setCaretOffset(900);
    // The answer must be queued before the command asks. The start is hexadecimal and the length
    // decimal, so both notations are covered: 0x3E0 is 992, and 992 + 100 passes the end at 1000,
    // which leaves 8 bytes, 992 to 999 (0x3E7).
    recording.answerNextForm({"OK", {"0x3E0", "100"}, {}});
    c.checksumRange();
    ASSERT_EQ(recording.forms.size(), 1);
    EXPECT_EQ(recording.forms[0].messageText, "Checksum Range");
    // The proposed start is the caret, 900 = 0x384.
    EXPECT_EQ(recording.forms[0].fields[0].text, "0x384");
    EXPECT_EQ(recording.forms[0].fields[1].text, "100");
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(lastReport().first, "Checksum Range");
    EXPECT_TRUE(lastReport().second.startsWith("Range: 0x000003E0 - 0x000003E7\nLength: 8 bytes\n"));
    // All bytes are 0x5A, and a single repeated value has no entropy.
    EXPECT_TRUE(lastReport().second.endsWith("Entropy: 0.0000\n"));

    // Past the end: an empty range at the end, not a refusal.
    recording.answerNextForm({"OK", {"5000", "10"}, {}});
    // Start 5000 is pulled back to the document size, 1000 = 0x3E8, where no bytes remain for the
    // length of 10.
    c.checksumRange();
    ASSERT_TRUE(waitForReports(2));
    EXPECT_TRUE(lastReport().second.startsWith("Range: empty at 0x000003E8\nLength: 0 bytes\n"));

    // Cancel, an unparsable field: nothing; a negative value: its own alert.
    recording.answerNextForm({"Cancel", {}, {}});
    c.checksumRange();
    recording.answerNextForm({"OK", {"zz", "1"}, {}});
    c.checksumRange();
    recording.answerNextForm({"OK", {"-1", "1"}, {}});
    c.checksumRange();
    // The count is still 2 from the two accepted ranges, and the one alert belongs to the negative
    // start. The cancelled form and the "zz" field leave no trace.
    EXPECT_EQ(reportCount(), 2u);
    ASSERT_EQ(recording.alerts.size(), 1);
    EXPECT_EQ(recording.alerts[0].informativeText, "Start offset and length must be non-negative values.");
}

TEST_F(AnalysisCommandsTest, StatisticsAndFileInformationAlerts)
{
    HexWindowController& c = open(Bytes{0x41, 0x00, 0xFF, 0x41});
    // The three selected bytes 41 00 FF are all different, so the entropy is log2(3) = 1.5850.
    c.editor()->setSelection({0, 3});
    c.showSelectionStatistics();
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_EQ(recording.alerts[0].messageText, "Selection Statistics");
    EXPECT_TRUE(recording.alerts[0].informativeText.startsWith("Scope: Selection\nLength: 3 bytes\nEntropy: 1.5850 bits/byte"));

    // A selection of length 0 counts as no selection, and the scope falls back to the whole
    // document even though its offset is 1.
    c.editor()->setSelection({1, 0});
    c.showSelectionStatistics();
    ASSERT_TRUE(waitForAlerts(2));
    EXPECT_TRUE(recording.alerts[1].informativeText.startsWith("Scope: Document\nLength: 4 bytes\n"));

    // The caret goes to 4 before the selection is set, and the report still gives offset 4:
    // selecting does not move the caret. The range end is inclusive, so {1, 2} reads as 1 to 2.
    // Entropy is 1.0 for 00 FF and 1.5 for the file, where 0x41 makes up half.
    c.editor()->setCaretOffset(4);
    c.editor()->setSelection({1, 2});
    c.showFileInformation();
    ASSERT_TRUE(waitForAlerts(3));
    EXPECT_EQ(recording.alerts[2].messageText, "File Information");
    EXPECT_EQ(recording.alerts[2].informativeText,
              "Name: Untitled\nSize: 4 bytes\nOffset: 0x00000004\nBytes per row: 16\nEdit mode: Overwrite\n"
              "Selection: 0x00000001 - 0x00000002 (2 bytes)\nSelection entropy: 1.0000 bits/byte\n"
              "File entropy: 1.5000 bits/byte");
}

TEST_F(AnalysisCommandsTest, DataInspectorAtTheCaretOrEOF)
{
    // Read as little endian these bytes are 0x3F800000, the float 1.0. The report is checked
    // without waiting, because this command opens its window before it returns.
    HexWindowController& c = open(Bytes{0x00, 0x00, 0x80, 0x3F});
    c.showDataInspectorDetail();
    ASSERT_EQ(reportCount(), 1u);
    EXPECT_EQ(lastReport().first, "Data Inspector");
    EXPECT_TRUE(lastReport().second.endsWith("Float32 LE: 1.0"));
    // Offset 4 equals the size, a valid caret position with no byte to inspect, so an alert
    // replaces the report.
    c.editor()->setCaretOffset(4);
    c.showDataInspectorDetail();
    ASSERT_EQ(recording.alerts.size(), 1);
    EXPECT_EQ(recording.alerts[0].messageText, "Data Inspector");
    EXPECT_EQ(recording.alerts[0].informativeText, "Caret is at EOF.");
    EXPECT_EQ(reportCount(), 1u);
}

TEST_F(AnalysisCommandsTest, CompareWindowListsDifferencesAndLeavesTheEditorAlone)
{
    TempDir folder;
    HexWindowController& c = open(Bytes{1, 2, 3});
    c.editor()->setCaretOffset(1);
    // The other file differs at offset 1 (2 against 7) and is one byte longer, so both a changed
    // byte and a size difference are reported.
    recording.answerNextFile(folder.write("other.bin", Bytes{1, 7, 3, 4}));
    c.openCompareWindow();
    ASSERT_EQ(recording.openDialogs.size(), 1);
    EXPECT_EQ(recording.openDialogs[0].title, "Compare Window");
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(lastReport().first, "Compare");
    EXPECT_TRUE(lastReport().second.startsWith("Compared file: other.bin\nCurrent size: 3\nOther size: 4\n"));
    EXPECT_TRUE(lastReport().second.contains("0x00000001  0x02     0x07\n"));
    EXPECT_EQ(c.editor()->caretOffset(), 1);

    recording.answerNextFile(folder.file("missing.bin"));
    c.openCompareWindow();
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_EQ(recording.alerts[0].messageText, "Compare Failed");

    // Busy: the refusal comes before the dialog.
    ASSERT_TRUE(c.beginBusyStatus("Working"));
    c.openCompareWindow();
    // Still 2, from the successful and the failed comparison: the busy command opened no third
    // dialog.
    EXPECT_EQ(recording.openDialogs.size(), 2);
    ASSERT_EQ(recording.alerts.size(), 2);
    EXPECT_EQ(recording.alerts[1].messageText, "Compare Window");
    EXPECT_EQ(recording.alerts[1].informativeText, EditRules::busyEditingText);
    c.endBusyStatus();
}

TEST_F(AnalysisCommandsTest, BusyRunnersRefuseWithTheirFailureTitle)
{
    HexWindowController& c = open(Bytes(10, 1));
    // The busy state is held over the whole loop, so every action meets a running operation.
    ASSERT_TRUE(c.beginBusyStatus("Working"));
    const struct {
        void (HexWindowController::*action)();
        const char* failure;
    } rows[] = {
        {&HexWindowController::showEntropyMap, "Entropy Map Failed"},
        {&HexWindowController::showSelectionStatistics, "Selection Statistics Failed"},
        {&HexWindowController::showFileInformation, "File Information Failed"},
        {&HexWindowController::stringsViewer, "Strings Viewer Failed"},
        {&HexWindowController::detectFileStructure, "File Structure Detector Failed"},
    };
    for (const auto& row : rows) {
        // Cleared for each row so that the indexes below refer to this action alone. A refusal
        // gives two alerts in a fixed order: the runner's general one, then the action's own
        // failure title.
        recording.alerts.clear();
        (c.*row.action)();
        ASSERT_EQ(recording.alerts.size(), 2) << row.failure;
        EXPECT_EQ(recording.alerts[0].messageText, "Operation Busy");
        EXPECT_EQ(recording.alerts[1].messageText, row.failure);
        EXPECT_EQ(recording.alerts[1].informativeText, "Another operation is already running.");
    }
    c.endBusyStatus();
}

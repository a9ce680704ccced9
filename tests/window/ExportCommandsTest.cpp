// The five exports driven through the window with the recording interaction:
// their dialogs, status texts, the files they write (read back) and their refusals.
#include "window/HexWindowController.h"

#include "document/HexDocument.h"
#include "core/HexDumpExporter.h"
#include "core/HexStorage.h"
#include "editor_view/HexEditorView.h"
#include "interaction/RecordingInteraction.h"
#include "support/TempDir.h"
#include "window/WindowWidgets.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <sstream>

namespace {

using Bytes = std::vector<uint8_t>;

// A path that cannot be opened gives an empty string, and binary mode keeps line ends as they were
// written, so comparisons see the exact bytes.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Reads an Intel HEX file back: every record's checksum, the extended linear
// addresses and the data records placed at their addresses; none on any fault.
std::optional<Bytes> readIntelHex(const std::string& text)
{
    Bytes out;
    uint32_t base = 0;
    bool ended = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The shortest record has 11 characters: the colon, then two digits for each of the count,
        // the two address bytes, the type and the checksum. A whole record has an odd length, so a
        // trailing carriage return is refused too, as is a line after the end record.
        if (ended || line.size() < 11 || line[0] != ':' || line.size() % 2 == 0)
            return std::nullopt;
        Bytes record;
        for (size_t i = 1; i < line.size(); i += 2)
            record.push_back(uint8_t(std::stoul(line.substr(i, 2), nullptr, 16)));
        uint8_t sum = 0;
        for (const uint8_t b : record)
            sum = uint8_t(sum + b);
        // The checksum byte brings the record to 0 modulo 256, and the count covers the data
        // alone, leaving five other bytes. For :00000001FF the sum is 0x01 + 0xFF = 0x100, cut to
        // 0, and 0 + 5 matches its five bytes.
        if (sum != 0 || record[0] + 5u != record.size())
            return std::nullopt;
        const uint32_t address = base + (uint32_t(record[1]) << 8 | record[2]);
        if (record[3] == 0x00) {
            // Data must go on exactly where the last record stopped, starting from 0; a gap, an
            // overlap or a wrong order fails here.
            if (address != out.size())
                return std::nullopt;
            out.insert(out.end(), record.begin() + 4, record.end() - 1);
        } else if (record[3] == 0x04) {
            // The two data bytes are the upper half of the address: 00 01 gives the base 0x10000,
            // needed for the bytes from offset 65,536 on.
            base = (uint32_t(record[4]) << 8 | record[5]) << 16;
        } else if (record[3] == 0x01) {
            ended = true;
        } else {
            return std::nullopt;
        }
    }
    // A file cut off before its end record counts as unreadable, however complete its data is.
    return ended ? std::optional<Bytes>(out) : std::nullopt;
}

std::string dumpOf(std::span<const uint8_t> bytes)
{
    std::string text;
    // The last line takes what is left: 40 bytes give lines of 16, 16 and 8 at offsets 0, 16 and
    // 32.
    for (size_t offset = 0; offset < bytes.size(); offset += 16)
        text += HexDumpExporter::line(bytes.subspan(offset, std::min<size_t>(16, bytes.size() - offset)), int64_t(offset));
    return text;
}

// Holds one window at a time over known bytes. The controller is declared last and so destroyed
// first, while the recording interaction and both temporary folders still exist.
class ExportCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before a controller exists, so that settings stored under the configuration
        // directory land in the temporary folder instead of the user's own.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        // More than 65,536 bytes, so the Intel HEX file needs an extended address. i * 7 alone
        // repeats after 256 bytes; adding i / 256 shifts the next block by one, so byte 0 is 0 and
        // byte 256 is 1.
        for (int i = 0; i < 70'000; ++i)
            bytes.push_back(uint8_t(i * 7 + i / 256));
    }
    // The bytes, untitled or as the document of a file of that name.
    HexWindowController& open(const std::string& fileName = {})
    {
        std::shared_ptr<HexDocument> document = HexDocument::create();
        document->storage()->setBytes(bytes);
        if (!fileName.empty())
            document->setFilePath(folder.write(fileName, bytes));
        controller = std::make_unique<HexWindowController>(document);
        return *controller;
    }
    bool waitForAlerts(qsizetype n)
    {
        // The result alert arrives through the event loop, which qWaitFor keeps running; the wait
        // gives false if fewer than n alerts have come after 20 seconds.
        return QTest::qWaitFor([&] { return recording.alerts.size() >= n; }, 20000);
    }

    QTemporaryDir config;
    RecordingInteraction recording;
    TempDir folder;
    Bytes bytes;
    std::unique_ptr<HexWindowController> controller;
};

} // namespace

TEST_F(ExportCommandsTest, EachExportWritesItsFile)
{
    const std::filesystem::path other = folder.write("other.bin", Bytes(bytes.begin(), bytes.begin() + 100));
    // A view into the fixture's vector, which must not change while the rows use it. It spans
    // offsets 16 to 55, matching the selection set below.
    const std::span<const uint8_t> selected = std::span<const uint8_t>(bytes).subspan(16, 40);
    const struct {
        void (HexWindowController::*action)();
        const char* title;
        const char* suggestedName;
        const char* status;
        // True where the command asks for a file to compare before it asks where to save.
        bool opensFirst;
        std::function<void(const std::string&)> check;
    } rows[] = {
        {&HexWindowController::exportSelection, "Export Selection", "Selection.bin", "Exporting selection…", false,
         [&](const std::string& file) { EXPECT_EQ(file, std::string(selected.begin(), selected.end())); }},
        // The selection's dump counts offsets from 0.
        {&HexWindowController::exportSelectionHexDump, "Export Selection Hex Dump", "Selection-HexDump.txt",
         "Exporting selection hex dump…", false, [&](const std::string& file) { EXPECT_EQ(file, dumpOf(selected)); }},
        {&HexWindowController::exportIntelHex, "Export Intel HEX", "Export.hex", "Exporting Intel HEX…", false,
         [&](const std::string& file) { EXPECT_EQ(readIntelHex(file), bytes); }},
        {&HexWindowController::exportHexDump, "Export Hex Dump", "HexDump.txt", "Exporting hex dump…", false,
         [&](const std::string& file) { EXPECT_EQ(file, dumpOf(bytes)); }},
        {&HexWindowController::exportDifferenceReport, "Export Difference Report", "Difference-Report.txt",
         "Exporting difference report…", true,
         [&](const std::string& file) { EXPECT_NE(file.find("other.bin"), std::string::npos); }},
    };
    HexWindowController& c = open();
    c.editor()->setSelection({16, 40});
    qsizetype alerts = 0;
    for (const auto& row : rows) {
        const auto destination = folder.file(std::string("out-") + row.suggestedName);
        // Answers are used in the order they are queued, so the compared file has to go in before
        // the destination.
        if (row.opensFirst)
            recording.answerNextFile(other);
        recording.answerNextFile(destination);
        recording.saveDialogs.clear();
        (c.*row.action)();
        ASSERT_EQ(recording.saveDialogs.size(), 1) << row.title;
        EXPECT_EQ(recording.saveDialogs[0].title, row.title);
        EXPECT_EQ(recording.saveDialogs[0].suggestedName, row.suggestedName);
        // Read before the event loop runs again, while the status still names the export in
        // progress.
        EXPECT_EQ(c.statusLabel()->text(), row.status);
        // Alerts pile up over the rows, so the third row waits for three. The file is read back
        // after this point because the alert marks the end of the export.
        ASSERT_TRUE(waitForAlerts(++alerts)) << row.title;
        EXPECT_EQ(recording.alerts.back().messageText, row.title);
        EXPECT_EQ(recording.alerts.back().informativeText, "Saved: " + QString::fromStdString(destination.string()));
        row.check(readText(destination));
    }
    EXPECT_EQ(c.storage().count(), int64_t(bytes.size()));
    EXPECT_FALSE(c.window()->isWindowModified());
}

TEST_F(ExportCommandsTest, ProtectedDestinationsAndRefusals)
{
    HexWindowController& c = open("own.bin");
    const auto own = folder.file("own.bin");
    // The window's own file: 1206, unchanged.
    recording.answerNextFile(own);
    c.exportIntelHex();
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_EQ(recording.alerts[0].messageText, "Intel HEX Export Failed");
    EXPECT_TRUE(recording.alerts[0].informativeText.startsWith("Choose a different output destination.")) << recording.alerts[0].informativeText.toStdString();
    EXPECT_EQ(TempDir::read(own), bytes);

    // The compared file of the difference report is protected too.
    const auto other = folder.write("other.bin", Bytes{1, 2, 3});
    // The first answer serves the open dialog and the second the save dialog, so the report would
    // overwrite its own input.
    recording.answerNextFile(other);
    recording.answerNextFile(other);
    c.exportDifferenceReport();
    ASSERT_TRUE(waitForAlerts(2));
    EXPECT_EQ(recording.alerts[1].messageText, "Export Difference Report Failed");
    EXPECT_TRUE(recording.alerts[1].informativeText.startsWith("Choose a different output destination."));
    EXPECT_EQ(TempDir::read(other), (Bytes{1, 2, 3}));

    // Cancelling the open dialog ends it before the save dialog.
    recording.saveDialogs.clear();
    // No answer is queued for this call, which the recording interaction treats as a cancelled
    // dialog.
    c.exportDifferenceReport();
    EXPECT_TRUE(recording.saveDialogs.isEmpty());

    // No selection and the caret after the last byte: refused before any dialog.
    c.editor()->setCaretOffset(int64_t(bytes.size()));
    for (auto [action, title] : {std::pair{&HexWindowController::exportSelection, "Export Selection"},
                                 std::pair{&HexWindowController::exportSelectionHexDump, "Export Selection Hex Dump"}}) {
        recording.alerts.clear();
        (c.*action)();
        // There is no wait before this check: the refusal has to come within the call itself.
        ASSERT_EQ(recording.alerts.size(), 1);
        EXPECT_EQ(recording.alerts[0].messageText, title);
        EXPECT_EQ(recording.alerts[0].informativeText, "There is no byte at the current offset to export.");
    }
    EXPECT_TRUE(recording.saveDialogs.isEmpty());

    // The caret on the last byte exports exactly that byte.
    c.editor()->setCaretOffset(int64_t(bytes.size()) - 1);
    recording.alerts.clear();
    recording.answerNextFile(folder.file("last.bin"));
    c.exportSelection();
    ASSERT_TRUE(waitForAlerts(1));
    // Without a selection the export takes the byte at the caret. Offset 69,999 holds 489,993 +
    // 273 = 490,266, which is 26 modulo 256.
    EXPECT_EQ(TempDir::read(folder.file("last.bin")), Bytes{bytes.back()});
}

#include "window/FileComparison.h"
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
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

// A plain oracle: every offset of both, one by one.
FileComparison::Summary oracle(const Bytes& current, const Bytes& other)
{
    FileComparison::Summary s{int64_t(current.size()), int64_t(other.size()), std::nullopt, 0};
    const size_t common = std::min(current.size(), other.size());
    for (size_t i = 0; i < common; ++i)
        if (current[i] != other[i]) {
            ++s.mismatchCount;
            if (!s.firstMismatch)
                s.firstMismatch = int64_t(i);
        }
    if (current.size() != other.size()) {
        s.mismatchCount += int64_t(std::max(current.size(), other.size()) - common);
        if (!s.firstMismatch)
            s.firstMismatch = int64_t(common);
    }
    return s;
}

} // namespace

TEST(FileComparison, AgreesWithAnOracleOverChunks)
{
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        Bytes current(random() % 10000), other(random() % 3 == 0 ? current.size() : random() % 10000);
        for (auto& b : current)
            b = uint8_t(random() % 4);
        for (size_t i = 0; i < other.size(); ++i)
            other[i] = i < current.size() && random() % 50 ? current[i] : uint8_t(random() % 4);
        FileComparison::State state{int64_t(other.size()), std::nullopt, 0};
        const size_t chunk = 1 + random() % 5000;
        for (size_t offset = 0; offset < other.size(); offset += chunk)
            FileComparison::compareChunk(state, current,
                                         std::span<const uint8_t>(other).subspan(offset, std::min(chunk, other.size() - offset)),
                                         int64_t(offset));
        EXPECT_EQ(FileComparison::finish(state, int64_t(current.size())), oracle(current, other));
    }
}

TEST(FileComparison, DesignedCasesThroughTheFile)
{
    TempDir folder;
    const struct {
        Bytes current, other;
        const char* text;
    } cases[] = {
        {{0x41, 0x42, 0x43}, {0x41, 0x42, 0x43}, "Files are identical.\n\nCompared file: other.bin\nSize: 3 bytes"},
        {{0x41, 0x42, 0x43}, {0x41, 0x58, 0x43},
         "Files are different.\n\nCompared file: other.bin\nCurrent size: 3 bytes\nOther size: 3 bytes\n"
         "Difference count: 1\nFirst difference: 0x00000001"},
        {{0x41, 0x42, 0x43}, {0x41, 0x42},
         "Files are different.\n\nCompared file: other.bin\nCurrent size: 3 bytes\nOther size: 2 bytes\n"
         "Difference count: 1\nFirst difference: 0x00000002"},
        {{}, {}, "Files are identical.\n\nCompared file: other.bin\nSize: 0 bytes"},
    };
    for (const auto& row : cases) {
        const auto path = folder.write("other.bin", row.other);
        EXPECT_EQ(FileComparison::summaryText(FileComparison::compareWithFile(row.current, path), "other.bin"), row.text);
    }
    EXPECT_THROW(FileComparison::compareWithFile({}, folder.file("missing.bin")), QuorvaneError);
}

TEST(WindowTools, CompareWithFileSelectsTheFirstDifference)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    RecordingInteraction recording;
    TempDir folder;
    auto document = HexDocument::create();
    document->storage()->setBytes(Bytes{0x41, 0x42});
    HexWindowController c(document);

    recording.answerNextFile(folder.write("longer.bin", Bytes{0x41, 0x42, 0x43}));
    c.compareWithFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recording.alerts.isEmpty(); }, 10000));
    EXPECT_EQ(recording.alerts[0].messageText, "Compare With File");
    EXPECT_TRUE(recording.alerts[0].informativeText.endsWith("Difference count: 1\nFirst difference: 0x00000002"));
    EXPECT_EQ(c.editor->caretOffset(), 2);
    EXPECT_EQ(c.editor->selection(), (HexSelection{2, 0}));

    recording.answerNextFile(folder.file("missing.bin"));
    c.compareWithFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.alerts.size() == 2; }, 10000));
    EXPECT_EQ(recording.alerts[1].messageText, "Compare With File Failed");

    // Cancelling the dialog does nothing.
    c.compareWithFile();
    EXPECT_FALSE(c.isBusy);
    EXPECT_EQ(recording.alerts.size(), 2);
}

TEST(WindowTools, ExportASCIIStringsWritesTheReport)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    RecordingInteraction recording;
    TempDir folder;
    auto document = HexDocument::create();
    document->storage()->setBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("ab\x01hello\x02xyz"), 12));
    HexWindowController c(document);

    const auto destination = folder.file("ASCII-Strings.txt");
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

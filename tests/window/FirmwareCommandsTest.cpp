/*
 * Runs the firmware commands of a document window on images built in memory and checks the alerts,
 * bytes, selection and undo steps they leave. The PCI ROM report and the ACPI commands are
 * followed by a wait until the window is idle, while the Polaris and RX580 commands ask a question
 * and finish before they return. The builders give an image a correct checksum first, and tests
 * damage it afterwards where a fix needs work to do. A question with no queued answer goes ahead
 * with the edit, so cancelling has to be queued explicitly.
 */
#include "EditingCommandsFixture.h"
#include "window/EditRules.h"

#include "../tools/RomFixtures.h"
#include "core/HexText.h"
#include "support/TempDir.h"
#include "window/FrequencyWindowController.h"
#include "window/ReportWindows.h"
#include "window/WindowContext.h"

#include <QPlainTextEdit>

#include <numeric>

namespace {

class FirmwareCommands : public EditingCommandsTest {
protected:
    // A 1,024-byte AMD legacy image holding one match of each RX580 rule, whose
    // checksum byte makes the image sum to 0, followed by 512 bytes of another image.
    static Bytes polarisImage(bool valid = true)
    {
        // The buffer has 1,536 bytes, but byte 2 gives the image length in units of 512, and 2 ×
        // 512 = 1,024 sets where the checksummed image ends.
        RomImage rom = RomImage::legacy(1536, 0x40, 2, 0);
        // The words are stored low byte first: 0x0FE6FDF0 becomes F0 FD E6 0F, and 0x6FDF1002
        // becomes 02 10 DF 6F, the vendor 0x1002 followed by the device 0x6FDF.
        rom.u8(2, 2).u32(0x100, 0x0FE6FDF0).u32(0x200, 0x6FDF1002);
        setChecksum(rom.bytes);
        // Written after the checksum was set and inside the first 1,024 bytes, so the sum no
        // longer comes to 0.
        if (!valid)
            rom.u8(0x300, 0x42);
        return rom.bytes;
    }
    // Clears the byte first so that its old value does not count, then stores what is missing to a
    // multiple of 256. If the other bytes sum to 0x1234, it becomes 0xCC, since 0x34 + 0xCC =
    // 0x100. The 512 bytes after the image stay out of the sum.
    static void setChecksum(Bytes& bytes)
    {
        bytes[0x21] = 0;
        bytes[0x21] = uint8_t(0 - std::accumulate(bytes.begin(), bytes.begin() + 1024, 0u));
    }
    static uint8_t imageSum(const Bytes& bytes) { return uint8_t(std::accumulate(bytes.begin(), bytes.begin() + 1024, 0u)); }

    // Builds a table that declares 44 bytes inside a 48-byte buffer, so the last four bytes lie
    // outside the checksum. Byte 9 is filled in last, because the sum has to be taken over the
    // finished header.
    static Bytes acpiTable()
    {
        RomImage t(48);
        t.text(0, "SSDT").u32(4, 44).u8(8, 2).text(10, "VENDOR");
        unsigned sum = std::accumulate(t.bytes.begin(), t.bytes.begin() + 44, 0u);
        t.u8(9, uint8_t(0 - sum));
        return t.bytes;
    }

    QStringList titles() const { return recording.alertTitles(); }
};

TEST_F(FirmwareCommands, PCIRomInfoOpensItsReportWindow)
{
    open(RomImage::efi().bytes);
    controller->showPCIRomInfo();
    // The report is produced by work that ends after the call returns, so its window can be looked
    // for only once the controller is idle.
    waitUntilIdle();
    auto& reports = controller->context().reports();
    // Stops the test here if there is no report, since front() on an empty list is undefined.
    ASSERT_EQ(reports.count(), 1u);
    EXPECT_EQ(reports.windows().front()->window()->windowTitle(), QStringLiteral("PCI ROM Info"));
    EXPECT_TRUE(reports.windows().front()->textView()->toPlainText().startsWith(QStringLiteral("PCI Option ROM\n")));
    EXPECT_TRUE(recording.alerts.isEmpty());

    // Busy: the runner's refusal, then the failure under the command's title.
    ASSERT_TRUE(controller->beginBusyStatus(QStringLiteral("Working")));
    controller->showPCIRomInfo();
    // Both alerts are raised within the call, so no wait is needed, and none would end while the
    // window is still marked busy.
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Operation Busy"), QStringLiteral("PCI ROM Info Failed")}));
    EXPECT_EQ(lastAlertText(), QStringLiteral("Another operation is already running."));
    controller->endBusyStatus();
}

TEST_F(FirmwareCommands, ACPIValidateAndFix)
{
    Bytes table = acpiTable();
    open(table);
    controller->validateACPIChecksum();
    waitUntilIdle();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("ACPI Checksum")});
    EXPECT_TRUE(lastAlertText().startsWith(QStringLiteral("Checksum is valid.\n\nSignature: SSDT\n")));

    // Already valid: nothing changes, the caret and selection stay.
    select(3, 2);
    controller->fixACPIChecksum();
    waitUntilIdle();
    // Even with nothing to fix the command reports the checksum byte, here the one the builder
    // computed.
    EXPECT_EQ(lastAlertText(), QStringLiteral("Checksum is already valid: 0x") + uppercaseHex(table[9], 2));
    EXPECT_FALSE(document->isEdited());
    EXPECT_EQ(selection(), (HexSelection{3, 2}));

    const uint8_t good = table[9];
    // Raising one byte by 1 makes the sum 1 instead of 0, so the right checksum is one less than
    // before. The cast makes a checksum of 0 wrap to 0xFF.
    table[20] = uint8_t(table[20] + 1);
    open(table);
    // The address is kept to show later that the edit reused this buffer. A view still sharing it
    // at the time of the write would force a copy, and the address would differ.
    const uint8_t* buffer = controller->storage().bytes().data();
    controller->fixACPIChecksum();
    waitUntilIdle();
    EXPECT_EQ(titles().last(), QStringLiteral("ACPI Checksum"));
    EXPECT_EQ(lastAlertText(), QStringLiteral("Checksum byte updated: 0x%1 -> 0x%2")
                                   .arg(uppercaseHex(good, 2), uppercaseHex(uint8_t(good - 1), 2)));
    EXPECT_EQ(bytes()[9], uint8_t(good - 1));
    // Written in place: the work's view of the buffer was gone before the write.
    EXPECT_EQ(controller->storage().bytes().data(), buffer);
    // The caret was elsewhere before the fix; the command moves the selection to the byte it
    // changed.
    EXPECT_EQ(selection(), (HexSelection{9, 1}));
    EXPECT_TRUE(document->isEdited());
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Fix ACPI Checksum"));
    undoManager().undo();
    // Undo brings back the damaged table, not the valid one, and with it the unedited state.
    EXPECT_EQ(bytes(), table);
    EXPECT_FALSE(document->isEdited());

    ASSERT_TRUE(controller->beginBusyStatus(QStringLiteral("Working")));
    recording.alerts.clear();
    controller->fixACPIChecksum();
    // An edit refused as busy gives one alert under the command's own title, unlike the report
    // command above, which gives two.
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Fix ACPI Checksum")});
    EXPECT_EQ(lastAlertText(), EditRules::busyEditingText);
    controller->endBusyStatus();
}

TEST_F(FirmwareCommands, ACPIRefusals)
{
    const struct {
        Bytes bytes;
        QString validate, fix;
    } cases[] = {
        {{'F', 'A', 'C', 'S', 0, 0}, QStringLiteral("FACS uses the Firmware ACPI Control Structure layout and does not define the standard ACPI System Description Table checksum byte."),
            QStringLiteral("FACS does not have the standard ACPI System Description Table checksum byte. No data was modified.")},
        {Bytes(40, 'A'), QStringLiteral("This does not look like a valid ACPI System Description Table header."),
            QStringLiteral("This does not look like a valid ACPI System Description Table header.")},
    };
    for (const auto& c : cases) {
        open(c.bytes);
        recording.alerts.clear();
        controller->validateACPIChecksum();
        waitUntilIdle();
        controller->fixACPIChecksum();
        waitUntilIdle();
        // The fix reports a refused table under the same title as the validation, not under its
        // own name.
        EXPECT_EQ(titles(), (QStringList{QStringLiteral("ACPI Checksum Failed"), QStringLiteral("ACPI Checksum Failed")}));
        ASSERT_EQ(recording.alerts.size(), 2);
        EXPECT_EQ(recording.alerts[0].informativeText, c.validate);
        EXPECT_EQ(recording.alerts[1].informativeText, c.fix);
        EXPECT_FALSE(document->isEdited());
    }
}

TEST_F(FirmwareCommands, PolarisValidateAndFix)
{
    open(polarisImage(false));
    controller->validatePolarisChecksum();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Validate Polaris Checksum")});
    EXPECT_TRUE(lastAlertText().startsWith(QStringLiteral("Checksum is invalid. Use Presets > Fix Polaris Checksum")));

    // Cancel changes nothing and shows nothing more.
    recording.alerts.clear();
    // Queued for the next question alone; the second call below gets no answer and carries out the
    // fix.
    recording.answerNext(QStringLiteral("Cancel"));
    controller->fixPolarisChecksum();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Fix Polaris Checksum")});
    EXPECT_EQ(recording.alerts.front().buttons, (QStringList{QStringLiteral("Fix"), QStringLiteral("Cancel")}));
    EXPECT_FALSE(document->isEdited());

    const Bytes before = bytes();
    recording.alerts.clear();
    controller->fixPolarisChecksum();
    // The first alert is the question and the second the result, both under the same title.
    ASSERT_EQ(titles(), (QStringList{QStringLiteral("Fix Polaris Checksum"), QStringLiteral("Fix Polaris Checksum")}));
    EXPECT_TRUE(lastAlertText().startsWith(QStringLiteral("Polaris checksum: Checksum fixed.\nROM image size: 1024 bytes\n"
                                                          "Checksum offset: 0x00000021\n")));
    EXPECT_TRUE(lastAlertText().endsWith(QStringLiteral("\nSum after: 0x00")));
    EXPECT_EQ(imageSum(bytes()), 0);
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Fix Polaris Checksum"));
    undoManager().undo();
    EXPECT_EQ(bytes(), before);

    // Already valid: no write and no edited mark, but the byte is shown selected.
    open(polarisImage());
    // Puts the caret away from the checksum byte, so that its move to 0x21 can be seen.
    select(5, 0);
    controller->fixPolarisChecksum();
    EXPECT_TRUE(lastAlertText().startsWith(
        QStringLiteral("Polaris checksum: Checksum already valid; no byte change was needed.")));
    EXPECT_FALSE(document->isEdited());
    EXPECT_FALSE(undoManager().canUndo());
    EXPECT_EQ(selection(), (HexSelection{0x21, 1}));
    EXPECT_EQ(caret(), 0x21);

    // A validation failure is shown under the command's title; nothing changes.
    Bytes notAMD = polarisImage();
    // Changes the low byte of the vendor from 0x02 to 0xDE, turning 0x1002 into 0x10DE. The
    // checksum is not recomputed and is now wrong as well, yet the vendor is what the command must
    // report.
    notAMD[0x44] = 0xDE;
    open(notAMD);
    recording.alerts.clear();
    controller->fixPolarisChecksum();
    EXPECT_EQ(lastAlertText(), QStringLiteral("The first PCI ROM image belongs to vendor 0x10DE, not AMD (0x1002). The Polaris preset was not applied."));
    EXPECT_EQ(bytes(), notAMD);
}

TEST_F(FirmwareCommands, Rx580PresetReplacesBothRulesAsOneStep)
{
    const Bytes original = polarisImage();
    open(original);
    controller->applyRx580MacOSPreset();
    ASSERT_EQ(titles(), (QStringList{QStringLiteral("Apply Preset: Rx580 macOS"), QStringLiteral("Apply Preset: Rx580 macOS")}));
    EXPECT_EQ(lastAlertText(),
        QStringLiteral("RX580 2048SP signature to RX580: 1 replacement(s)\nDevice ID 0x6FDF to 0x67DF: 1 replacement(s)\n\n"
                       "Total: 2 replacement(s)\n\nPost-step: run Presets > Fix Polaris Checksum before any flash "
                       "attempt, or validate/fix the VBIOS checksum with a proper Polaris BIOS tool."));
    const Bytes patched = bytes();
    // Read low byte first, 0x0FE6FDF0 has become 0x07E67DF0, and the second word has gone from
    // 0x6FDF1002 to 0x67DF1002, which changes the device and keeps the vendor.
    EXPECT_EQ((Bytes(patched.begin() + 0x100, patched.begin() + 0x104)), (Bytes{0xF0, 0x7D, 0xE6, 0x07}));
    EXPECT_EQ((Bytes(patched.begin() + 0x200, patched.begin() + 0x204)), (Bytes{0x02, 0x10, 0xDF, 0x67}));
    // The selection goes to the first replacement, not to the last one made.
    EXPECT_EQ(selection(), (HexSelection{0x100, 4}));
    EXPECT_EQ(recording.beeps, 0);
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Rx580 macOS Preset"));
    undoManager().undo();
    EXPECT_EQ(bytes(), original);
    // Both replacements were one undo step, so nothing is left to undo after it.
    EXPECT_FALSE(undoManager().canUndo());

    // Nothing to replace: the same report with a total of 0, and a beep.
    open(patched);
    // The patched image still has its old checksum, so the preset has to accept an image whose sum
    // is not 0.
    controller->applyRx580MacOSPreset();
    EXPECT_EQ(recording.beeps, 1);
    EXPECT_FALSE(document->isEdited());
}

TEST_F(FirmwareCommands, Rx580PresetWithTheChecksumFixKeepsTwoUndoSteps)
{
    const Bytes original = polarisImage();
    open(original);
    controller->applyRx580MacOSPresetAndFixChecksum();
    // The question and one combined report; the two parts show no reports of their own when they
    // succeed.
    ASSERT_EQ(titles().size(), 2);
    EXPECT_EQ(titles().last(), QStringLiteral("Apply Preset: Rx580 macOS + Fix Checksum"));
    EXPECT_TRUE(lastAlertText().contains(QStringLiteral("Total: 2 replacement(s)\n\nPolaris checksum: Checksum fixed.")));
    EXPECT_EQ(imageSum(bytes()), 0);
    EXPECT_EQ(recording.beeps, 0);
    // One undo leaves the patched image with its checksum unfixed; the second restores the original.
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Fix Polaris Checksum"));
    undoManager().undo();
    // The preset lowers three bytes by 0x80, 8 and 8, together 0x90, so the valid sum of 0 becomes
    // 0x70 until the checksum is fixed.
    EXPECT_NE(imageSum(bytes()), 0);
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Rx580 macOS Preset"));
    undoManager().undo();
    EXPECT_EQ(bytes(), original);

    // A failed validation: the plain preset's title, the fix's, then the report.
    Bytes small(20, 0);
    open(small);
    recording.alerts.clear();
    controller->applyRx580MacOSPresetAndFixChecksum();
    const QString tooSmall = QStringLiteral("The file is too small to contain a valid PCI option ROM header.");
    // Index 0 is the question. The checksum fix is still tried after the preset has failed, which
    // adds its own refusal before the closing report.
    ASSERT_EQ(recording.alerts.size(), 4);
    EXPECT_EQ(recording.alerts[1].messageText, QStringLiteral("Apply Preset: Rx580 macOS"));
    EXPECT_EQ(recording.alerts[1].informativeText, tooSmall);
    EXPECT_EQ(recording.alerts[2].messageText, QStringLiteral("Fix Polaris Checksum"));
    EXPECT_EQ(recording.alerts[2].informativeText, tooSmall);
    EXPECT_EQ(recording.alerts[3].messageText, QStringLiteral("Apply Preset: Rx580 macOS + Fix Checksum"));
    EXPECT_EQ(recording.alerts[3].informativeText, QStringLiteral("Preset validation failed.\n\nTotal: 0 replacement(s)"));
    // A total of 0 beeps in the plain preset when there is nothing to replace, but not here, where
    // validation failed.
    EXPECT_EQ(recording.beeps, 0);
    EXPECT_FALSE(document->isEdited());
}

// The synchronous firmware edits test busy again after their question: a load
// started from its event loop wins, and the edit is refused.
TEST_F(FirmwareCommands, EditAnsweredAfterALoadStartedIsRefused)
{
    // Lives for the whole test because the loads read the file after the commands have returned.
    const TempDir dir;
    const auto other = dir.write("other.bin", std::string("other file"));
    const struct {
        void (HexWindowController::*action)();
        QString title;
    } cases[] = {
        {&HexWindowController::fixPolarisChecksum, QStringLiteral("Fix Polaris Checksum")},
        {&HexWindowController::applyRx580MacOSPreset, QStringLiteral("Apply Preset")},
        {&HexWindowController::applyRx580MacOSPresetAndFixChecksum, QStringLiteral("Apply Preset")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The wrong checksum gives the Polaris fix something to change, so an edit that slipped
        // through would show in the bytes.
        const Bytes original = polarisImage(false);
        open(original);
        bool loading = false;
        recording.onAlert = [&](const AlertSpec&) {
            // The handler runs for the refusal alert too; the flag keeps that one from starting a
            // second load.
            if (!loading) {
                loading = true;
                controller->beginLoadFileInCurrentWindow(other, false, [](std::optional<QuorvaneError>) {});
            }
        };
        (controller.get()->*c.action)();
        // Proves that the question was shown and the handler ran; without it the refusal below
        // would have another cause.
        ASSERT_TRUE(loading);
        // The load has started but not finished, so the document must still hold the original
        // bytes, with neither the edit nor the new file.
        EXPECT_EQ(bytes(), original);
        EXPECT_EQ(recording.alerts.last().messageText, c.title);
        EXPECT_EQ(lastAlertText(), EditRules::busyEditingText);
        // The handler refers to a variable of this loop pass, so it has to go before the pass ends
        // and before the wait can raise further alerts.
        recording.onAlert = nullptr;
        waitUntilIdle();
        // The refused edit must not disturb the load, which replaces the document once the event
        // loop has run.
        EXPECT_EQ(bytes(), TempDir::read(other));
        recording.alerts.clear();
    }
}

} // namespace

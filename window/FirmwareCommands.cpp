/*
 * Checks and repairs firmware checksums in a window's document and applies the RX580 byte preset.
 * The ROM report and both ACPI commands give the context's runner a function over the document
 * bytes and finish in a completion, which shows the result or, for the ACPI fix, first writes one
 * byte. The Polaris and RX580 commands work on the storage directly and share validatePolaris()
 * and applyPolarisChecksumFix(). Commands that ask a question test the busy state before and after
 * it. Checksum bytes are written through the edit route, while the preset writes to the storage
 * itself between registering the undo step and marking the edit.
 */
#include "window/FirmwareCommands.h"

#include "core/HexStorage.h"
#include "core/HexText.h"
#include "interaction/Interaction.h"
#include "tools/AcpiChecksum.h"
#include "tools/PciRomInfo.h"
#include "tools/Rx580Preset.h"
#include "window/EditRoute.h"
#include "window/ReportWindows.h"
#include "window/WindowContext.h"

using namespace Qt::StringLiterals;

namespace {

// Serves as the dialog title, the title of the busy refusal and the name passed with the edit, so
// the three stay the same.
const QString fixPolarisTitle = u"Fix Polaris Checksum"_s;
const QString rx580Title = u"Apply Preset: Rx580 macOS"_s;
const QString rx580FixTitle = u"Apply Preset: Rx580 macOS + Fix Checksum"_s;

QString hex2(int64_t value) { return uppercaseHex(value, 2); }

} // namespace

FirmwareCommands::FirmwareCommands(WindowContext& context) : context_(context) {}

void FirmwareCommands::showPCIRomInfo()
{
    assertMainThread();
    WindowContext* context = &context_;
    context_.runBackgroundSnapshotTask(
        u"Inspecting PCI ROM…"_s, std::nullopt, [](ByteView bytes) { return pciRomInfo(bytes.span()); },
        [context, guard = QPointer<QObject>(context_.lifetime())](BackgroundResult<QString> result) {
            // The lambda holds a plain pointer to the context, usable only while the lifetime
            // object exists. The guard is therefore tested before the first use, and a late result
            // is dropped.
            if (!guard)
                return;
            // The result holds either an error or the text, so std::get below is reached only once
            // the error case is ruled out.
            if (const auto* error = std::get_if<QuorvaneError>(&result))
                context->showError(u"PCI ROM Info Failed"_s, *error);
            else
                context->reports().showText(u"PCI ROM Info"_s, std::get<QString>(result));
        });
}

void FirmwareCommands::validateACPIChecksum()
{
    assertMainThread();
    // No busy test of its own: the runner refuses, and the refusal shows as the failure.
    WindowContext* context = &context_;
    context_.runBackgroundSnapshotTask(
        u"Validating ACPI checksum…"_s, std::nullopt,
        [](ByteView bytes) { return AcpiChecksum::validationText(bytes.span()); },
        [context, guard = QPointer<QObject>(context_.lifetime())](BackgroundResult<QString> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result))
                context->showError(u"ACPI Checksum Failed"_s, *error);
            else
                context->showMessage(u"ACPI Checksum"_s, std::get<QString>(result));
        });
}

// Works in two stages: the background function computes the old and the new checksum byte, then
// the completion compares them and writes at most one byte.
void FirmwareCommands::fixACPIChecksum()
{
    assertMainThread();
    const QString title = u"Fix ACPI Checksum"_s;
    if (context_.refuseWhileBusy(title))
        return;
    WindowContext* context = &context_;
    // The work answers two bytes, never a view of the document, so the one-byte
    // write below finds the buffer unshared and changes it in place.
    context_.runBackgroundSnapshotTask(
        u"Fixing ACPI checksum…"_s, std::nullopt, [](ByteView bytes) { return AcpiChecksum::fix(bytes.span()); },
        [context, title, guard = QPointer<QObject>(context_.lifetime())](BackgroundResult<AcpiChecksum::Fix> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                context->showError(u"ACPI Checksum Failed"_s, *error);
                return;
            }
            const AcpiChecksum::Fix fix = std::get<AcpiChecksum::Fix>(result);
            const QString done = u"ACPI Checksum"_s;
            // The byte at checksumOffset exists only when the count is greater than the offset; a
            // count equal to it is still one byte short. The test uses the storage as it is now,
            // just before the write.
            if (context->storage().count() <= AcpiChecksum::checksumOffset) {
                context->showMessage(done, u"The document is too small to update the checksum byte."_s);
                return;
            }
            // Equal bytes end here without a write, so a valid table gains no undo step and the
            // document is not marked edited.
            if (fix.oldChecksum == fix.newChecksum) {
                context->showMessage(done, u"Checksum is already valid: 0x"_s + hex2(fix.oldChecksum));
                return;
            }
            const uint8_t byte[1] = {fix.newChecksum};
            const int64_t at = AcpiChecksum::checksumOffset;
            // One byte is removed and one inserted at the same offset, so the document keeps its
            // length. The success message depends on the edit being accepted.
            if (context->edits().replace(at, 1, byte, title, at, {at, 1}))
                context->showMessage(done, u"Checksum byte updated: 0x"_s + hex2(fix.oldChecksum) + u" -> 0x"_s
                        + hex2(fix.newChecksum));
        });
}

// Turns the two-way outcome, a failure text or a validation, into an optional. The failure has
// already been shown when none is returned, so callers just stop.
std::optional<PolarisChecksum::PCIRomValidation> FirmwareCommands::validatePolaris(const QString& title)
{
    auto outcome = PolarisChecksum::validatePCIRomForPolarisPreset(context_.storage().bytes());
    if (const auto* failure = std::get_if<QString>(&outcome)) {
        context_.showMessage(title, *failure);
        return std::nullopt;
    }
    return std::get<PolarisChecksum::PCIRomValidation>(outcome);
}

void FirmwareCommands::validatePolarisChecksum()
{
    assertMainThread();
    const QString title = u"Validate Polaris Checksum"_s;
    // The report reads the same bytes that were just validated, with no event loop between the two
    // calls on the success path.
    if (const auto validation = validatePolaris(title))
        context_.showMessage(title, PolarisChecksum::validationReport(context_.storage().bytes(), *validation));
}

void FirmwareCommands::fixPolarisChecksum()
{
    assertMainThread();
    if (context_.refuseWhileBusy(fixPolarisTitle))
        return;
    AlertSpec question;
    question.messageText = fixPolarisTitle;
    question.informativeText = u"This updates the AMD/Polaris PCI option ROM checksum byte at offset 0x21 so the first ROM image checksum becomes valid."_s
        + u"\n\n"_s
        + u"It only changes the opened document buffer and does not flash anything. Save a backup before saving or flashing any edited ROM."_s;
    question.buttons = {u"Fix"_s, u"Cancel"_s};
    // Any answer other than Fix leaves the document untouched.
    if (context_.ask(question) != u"Fix"_s)
        return;
    // The question's event loop may have started a load into this window.
    if (context_.refuseWhileBusy(fixPolarisTitle))
        return;
    if (const auto result = applyPolarisChecksumFix())
        context_.showMessage(fixPolarisTitle, PolarisChecksum::fixReport(*result));
}

// Validates, plans, writes if needed, then measures again. None means that validation failed or
// the edit was not made, and the callers then add no report.
std::optional<PolarisChecksum::PolarisChecksumResult> FirmwareCommands::applyPolarisChecksumFix()
{
    const auto validation = validatePolaris(fixPolarisTitle);
    if (!validation)
        return std::nullopt;
    // The plan is made before the write because it carries the old byte and the old sum, which the
    // report still needs afterwards.
    const PolarisChecksum::ChecksumPlan plan = PolarisChecksum::planFix(context_.storage().bytes(), *validation);
    const int64_t at = PolarisChecksum::checksumOffset;
    if (plan.changes()) {
        const uint8_t byte[1] = {plan.newChecksum};
        if (!context_.edits().replace(at, 1, byte, fixPolarisTitle, at, {at, 1}))
            return std::nullopt;
    } else {
        // Already valid: the byte is shown selected, and the document is not marked edited.
        context_.edits().placeEditorState(at, {at, 1});
    }
    PolarisChecksum::PolarisChecksumResult result;
    result.imageSize = validation->imageSize;
    result.oldChecksum = plan.oldChecksum;
    result.newChecksum = plan.newChecksum;
    result.sumBefore = plan.sumBefore;
    // The sum is taken from the buffer as it stands after the edit, not copied from the plan, so
    // the report shows what the document really holds.
    result.sumAfter = PolarisChecksum::imageSum(context_.storage().bytes(), validation->imageSize);
    result.checksumChanged = plan.changes();
    return result;
}

void FirmwareCommands::applyRx580MacOSPresetInternal(bool fixChecksum)
{
    assertMainThread();
    const QString busyTitle = u"Apply Preset"_s;
    if (context_.refuseWhileBusy(busyTitle))
        return;
    const QString title = fixChecksum ? rx580FixTitle : rx580Title;
    AlertSpec question;
    question.messageText = title;
    question.informativeText = fixChecksum
        ? u"This preset applies the RX580 2048SP to RX580 macOS VBIOS byte changes and then fixes the AMD/Polaris checksum byte at offset 0x21."_s
            + u"\n\n"_s
            + u"It only changes the current document buffer and does not flash the GPU BIOS. Save a backup before saving or flashing any edited ROM."_s
        : u"This preset applies the RX580 2048SP to RX580 macOS VBIOS byte changes to the current document only."_s
            + u"\n\n"_s
            + u"It does not flash the GPU BIOS. Use Presets > Fix Polaris Checksum after this step if you want the checksum fix inside Quorvane Pro. Save a backup before saving or flashing any edited ROM."_s;
    question.buttons = {u"Apply"_s, u"Cancel"_s};
    if (context_.ask(question) != u"Apply"_s)
        return;
    if (context_.refuseWhileBusy(busyTitle))
        return;

    // Both entries validate under the plain preset's title.
    std::vector<Rx580Preset::Replacement> made;
    const auto validation = validatePolaris(rx580Title);
    if (validation) {
        HexStorage& storage = context_.storage();
        // Only the first image is searched. It starts at document offset 0, so the offsets found
        // can be used as document offsets without conversion. The list is complete before the
        // first write, so no match can come from bytes written by an earlier replacement.
        made = Rx580Preset::replacements(storage.bytes().first(size_t(validation->imageSize)));
        if (!made.empty()) {
            // One undo step for the whole run, recorded before the first replacement is written.
            const bool undo =
                context_.edits().registerUndoEdit(0, validation->imageSize, validation->imageSize, u"Rx580 macOS Preset"_s);
            // Each replacement takes out 4 bytes, and the undo step was registered with equal
            // lengths before and after. A rule's new bytes must therefore number 4 as well, or the
            // later offsets and the undo range would no longer fit.
            for (const auto& replacement : made)
                storage.replace(replacement.offset, 4, Rx580Preset::rules[size_t(replacement.rule)].replace);
            // The first replaced group of 4 bytes becomes the selection; front() is valid because
            // the list is not empty here.
            const int64_t first = made.front().offset;
            context_.edits().markManualEdit(first, {first, 4}, undo);
        }
    }
    // The list is empty both when validation failed and when nothing matched, so the second
    // argument tells the two cases apart.
    QString text = Rx580Preset::passText(made, validation.has_value());
    // The fix validates and plans anew over bytes that already contain the preset, so it has to
    // follow the replacements: they may change the image sum.
    if (fixChecksum) {
        // A second undo step, "Fix Polaris Checksum", when the byte changes.
        if (const auto result = applyPolarisChecksumFix())
            text += u"\n\n"_s + PolarisChecksum::fixReport(*result);
    } else {
        text += u"\n\nPost-step: run Presets > Fix Polaris Checksum before any flash attempt, or validate/fix the VBIOS checksum with a proper Polaris BIOS tool."_s;
        if (made.empty())
            context_.interaction().beep();
    }
    context_.showMessage(title, text);
}

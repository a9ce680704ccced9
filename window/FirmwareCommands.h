#pragma once

#include "tools/PolarisChecksum.h"

#include <QString>

#include <optional>

class WindowContext;

// The firmware tools of a window: the PCI option ROM report, the ACPI table
// checksum, the Polaris video BIOS checksum and the RX580 preset. The report
// and the ACPI commands run over the document's shared buffer in the
// background; the Polaris and RX580 commands read at most the first ROM image
// and edit it on the main thread. Every edit is one undoable step (the RX580
// preset with the checksum fix makes two). Main thread only.
class FirmwareCommands {
public:
    explicit FirmwareCommands(WindowContext& context);
    FirmwareCommands(const FirmwareCommands&) = delete;
    FirmwareCommands& operator=(const FirmwareCommands&) = delete;

    void showPCIRomInfo();
    void validateACPIChecksum();
    // No confirmation: the fix changes one byte and can be undone.
    void fixACPIChecksum();
    void validatePolarisChecksum();
    void fixPolarisChecksum();
    void applyRx580MacOSPreset() { applyRx580MacOSPresetInternal(false); }
    void applyRx580MacOSPresetAndFixChecksum() { applyRx580MacOSPresetInternal(true); }

private:
    void applyRx580MacOSPresetInternal(bool fixChecksum);
    // The validation of the first image; a failure is shown under the title.
    std::optional<PolarisChecksum::PCIRomValidation> validatePolaris(const QString& title);
    // Validates under "Fix Polaris Checksum" and writes the checksum byte when the
    // image sum is not 0; asks nothing and tests no busy state (its callers do).
    std::optional<PolarisChecksum::PolarisChecksumResult> applyPolarisChecksumFix();

    WindowContext& context_;
};

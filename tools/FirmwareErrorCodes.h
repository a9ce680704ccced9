/*
 * Gives names to the numeric codes for patch, preset and ACPI failures, so that code raising an
 * error and code matching it agree on the value. Being inline constexpr, they can be included by
 * many sources without duplicate definitions.
 */
#pragma once

#include <cstdint>

namespace ErrorCode {
inline constexpr int64_t fileTooLarge = 1205;
inline constexpr int64_t patchNotUTF8 = 2000;
inline constexpr int64_t patchInvalid = 2001;
inline constexpr int64_t patchFileTooLarge = 2002;
inline constexpr int64_t presetNotObject = 2100;
inline constexpr int64_t presetMissingRules = 2101;
inline constexpr int64_t presetRuleInvalid = 2102;
inline constexpr int64_t presetOutputTooLarge = 2103;
inline constexpr int64_t presetFileTooLarge = 2104;
inline constexpr int64_t presetTooManyRules = 2105;
inline constexpr int64_t presetNameTooLong = 2106;
inline constexpr int64_t presetRuleNameTooLong = 2107;
inline constexpr int64_t presetInvalidJSON = 2108;
inline constexpr int64_t acpiFixNoHeader = 2200;
inline constexpr int64_t acpiValidateNoHeader = 2202;
inline constexpr int64_t acpiFACSHasNoChecksum = 2203;
}

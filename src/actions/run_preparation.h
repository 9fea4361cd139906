#pragma once
// What the station writes into the chip data before each run: the firmware
// settings block, the three identification entries and the voice setting.
// Byte-level work on the library's records, free of any platform call.
#include <cstdint>
#include <string>

namespace tesvar {

// Fills the block for conversion mode 2 (first writer model, label "332") or
// 3 (second model, label "100", package and label one byte later) and sets
// the check flag to 1. False, with nothing written, when the 8-bit package
// name does not fit its 1000-byte field.
[[nodiscard]] bool FillFirmwareBlock(unsigned char* block, int32_t conversionMode, const std::string& package,
                                     uint8_t buzzerIndex);
void SetFirmwareCheckFlag(unsigned char* block, int32_t value);

// The code's low and high 32 bits and the serial number's low 32 bits; the
// serial entry is kind 4 with flag 1 when auto-increment is on, else kind 6
// with flag 0.
void PatchIdentificationEntries(unsigned char* record, uint64_t code, uint64_t serial, bool autoIncrement);

// "0,-1,-1" / "1,-1,-1" / "2,-1,-1" for each set flag, joined by commas.
std::string VoiceSettingText(bool flag0, bool flag1, bool flag2);

// Copies the voice text into the record when the options entry allows it:
// its name is not "VOICE" (any case) and its type is 1 or 2.
void PatchVoiceSetting(unsigned char* record);

}  // namespace tesvar

#pragma once
// The three simulated libraries loaded from one folder and bound by their
// exact export names, the way the station binds the maker's libraries, plus
// the station's side of the calls that the driver and the tests repeat.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "devices/cipher_abi.h"
#include "devices/writer_abi.h"

namespace sim {

struct OrdalisExports {
  tesvar::devices::KPX_InitialOrdalis_t InitialOrdalis = nullptr;
  tesvar::devices::KPX_NewFile_t NewFile = nullptr;
  tesvar::devices::KPX_GetSupportWriters_t GetSupportWriters = nullptr;
  tesvar::devices::KPX_UpdateCoverData_t UpdateCoverData = nullptr;
  tesvar::devices::KPX_ReleaseData_t ReleaseData = nullptr;
  tesvar::devices::KPX_GetMCU_Count_t GetMCU_Count = nullptr;
  tesvar::devices::KPX_GetMCU_Name_t GetMCU_Name = nullptr;
  tesvar::devices::KPX_LoadFile_t LoadFile = nullptr;
  tesvar::devices::KPX_SaveFile_t SaveFile = nullptr;
  tesvar::devices::KPX_CovertData_t CovertData = nullptr;
};

struct BrevantExports {
  tesvar::devices::ZVQ_InitialBrevant_t InitialBrevant = nullptr;
  tesvar::devices::ZVQ_GetWriterInformation_t GetWriterInformation = nullptr;
  tesvar::devices::ZVQ_UpdateFirmware_t UpdateFirmware = nullptr;
  tesvar::devices::ZVQ_ExecuteWriterAction_t ExecuteWriterAction = nullptr;
  tesvar::devices::ZVQ_GetMessage_t GetMessage = nullptr;
  tesvar::devices::ZVQ_UpdateFirmwareEx_t UpdateFirmwareEx = nullptr;
};

struct OlvoExports {
  tesvar::devices::Olvo_Init_t Init = nullptr;
  tesvar::devices::Olvo_DoAes_t DoAes = nullptr;
  tesvar::devices::Olvo_DeAes_t DeAes = nullptr;
};

class SimLibraries {
 public:
  SimLibraries() = default;
  SimLibraries(const SimLibraries&) = delete;
  SimLibraries& operator=(const SimLibraries&) = delete;
  ~SimLibraries();

  // Loads Ordalis.dll, Brevant.dll and Olvo.dll from `folder` (ending in a
  // backslash) and binds every export; false, with `error` naming what is
  // missing, when a file or an export is not there.
  bool Load(const std::wstring& folder, std::string& error);

  OrdalisExports ordalis;
  BrevantExports brevant;
  OlvoExports olvo;

 private:
  HMODULE modules_[3] = {};
};

// Writes the three identification entries as the station does before a run.
void WriteIdentification(unsigned char* record, uint64_t code, uint32_t serial, bool autoIncrement);
// Fills the firmware-settings block for writer kind 1 (mode 2) or 512
// (mode 3) with the check flag set, as the station does before
// ZVQ_UpdateFirmware.
void WriteFirmwareBlock(unsigned char* record, int32_t kind, uint8_t buzzer, std::string_view package);

// Encryption and decryption as the station calls the cipher library: Init,
// then a zeroed buffer of Init's size for DoAes or DeAes. Nothing on failure.
std::optional<std::string> CipherEncrypt(const OlvoExports& olvo, std::u16string_view plain, const char16_t* key);
std::optional<std::string> CipherDecrypt(const OlvoExports& olvo, std::u16string_view cipherText,
                                         const char16_t* key);

}  // namespace sim

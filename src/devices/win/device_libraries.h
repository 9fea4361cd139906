#pragma once
// The two device libraries, loaded by full path from the System folder and
// bound once for the life of the process. Every export must bind, or the
// library is refused.
#include "common/text.h"
#include "devices/writer_abi.h"

namespace tesvar {

struct ChipDataLibrary {
  devices::KPX_InitialOrdalis_t initialOrdalis = nullptr;
  devices::KPX_NewFile_t newFile = nullptr;
  devices::KPX_GetSupportWriters_t getSupportWriters = nullptr;
  devices::KPX_UpdateCoverData_t updateCoverData = nullptr;
  devices::KPX_ReleaseData_t releaseData = nullptr;
  devices::KPX_GetMCU_Count_t getMcuCount = nullptr;
  devices::KPX_GetMCU_Name_t getMcuName = nullptr;
  devices::KPX_LoadFile_t loadFile = nullptr;
  devices::KPX_SaveFile_t saveFile = nullptr;
  devices::KPX_CovertData_t covertData = nullptr;
};

struct WriterLibrary {
  devices::ZVQ_InitialBrevant_t initialBrevant = nullptr;
  devices::ZVQ_GetWriterInformation_t getWriterInformation = nullptr;
  devices::ZVQ_UpdateFirmware_t updateFirmware = nullptr;
  devices::ZVQ_ExecuteWriterAction_t executeWriterAction = nullptr;
  devices::ZVQ_GetMessage_t getMessage = nullptr;
  devices::ZVQ_UpdateFirmwareEx_t updateFirmwareEx = nullptr;
};

enum class LibraryLoad { Loaded, WriterLibraryRefused, ChipDataLibraryRefused };

// Loads Brevant.dll, then Ordalis.dll (only when the first one bound).
[[nodiscard]] LibraryLoad LoadDeviceLibraryFiles(const Text& systemFolder);

// Valid once LoadDeviceLibraryFiles returned Loaded.
const ChipDataLibrary& ChipData();
const WriterLibrary& Writer();

}  // namespace tesvar

/*
 * Holds the export names of the three libraries in one place, so that binding and checking cannot
 * drift apart in spelling. LoadDeviceLibraryFiles takes the single constants to bind the writer
 * and chip-data exports, while the arrays become the lists that library_image.cpp hands out. A new
 * export needs its constant, its place in the array and, to be callable, a Bind line in
 * LoadDeviceLibraryFiles.
 */
#pragma once
// The names of the exports the station binds, once for the loaders and for
// the installation check that reads them from the files.
#include <array>

namespace tesvar::devices::exports {

inline constexpr char kInitialBrevant[] = "ZVQ_InitialBrevant";
inline constexpr char kGetWriterInformation[] = "ZVQ_GetWriterInformation";
inline constexpr char kUpdateFirmware[] = "ZVQ_UpdateFirmware";
inline constexpr char kExecuteWriterAction[] = "ZVQ_ExecuteWriterAction";
inline constexpr char kGetMessage[] = "ZVQ_GetMessage";
inline constexpr char kUpdateFirmwareEx[] = "ZVQ_UpdateFirmwareEx";
// The size is written out, so a seventh name does not compile until the 6 is raised. A size larger
// than the list would leave a null pointer, from which WriterLibraryExports cannot build a string.
inline constexpr std::array<const char*, 6> kWriterLibrary = {kInitialBrevant,      kGetWriterInformation,
                                                              kUpdateFirmware,      kExecuteWriterAction,
                                                              kGetMessage,          kUpdateFirmwareEx};

inline constexpr char kInitialOrdalis[] = "KPX_InitialOrdalis";
inline constexpr char kNewFile[] = "KPX_NewFile";
inline constexpr char kGetSupportWriters[] = "KPX_GetSupportWriters";
inline constexpr char kUpdateCoverData[] = "KPX_UpdateCoverData";
inline constexpr char kReleaseData[] = "KPX_ReleaseData";
inline constexpr char kGetMcuCount[] = "KPX_GetMCU_Count";
inline constexpr char kGetMcuName[] = "KPX_GetMCU_Name";
inline constexpr char kLoadFile[] = "KPX_LoadFile";
inline constexpr char kSaveFile[] = "KPX_SaveFile";
inline constexpr char kCovertData[] = "KPX_CovertData";
inline constexpr std::array<const char*, 10> kChipDataLibrary = {
    kInitialOrdalis, kNewFile, kGetSupportWriters, kUpdateCoverData, kReleaseData,
    kGetMcuCount,    kGetMcuName, kLoadFile,       kSaveFile,        kCovertData};

inline constexpr char kCipherInit[] = "Init";
inline constexpr char kCipherEncrypt[] = "DoAes";
inline constexpr char kCipherDecrypt[] = "DeAes";
inline constexpr std::array<const char*, 3> kCipherLibrary = {kCipherInit, kCipherEncrypt, kCipherDecrypt};

}  // namespace tesvar::devices::exports

// Ordalis.dll stand-in: creates chip-data records with the layout the station
// reads and writes, scripted by the [Ordalis] section of the world file.
#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "common/module_path.h"
#include "common/sim_codes.h"
#include "common/sim_export.h"
#include "common/sim_record.h"
#include "common/world_file.h"
#include "devices/chip_data_abi.h"

using namespace tesvar::devices;
namespace code = sim::ordalis_code;

// The functions are declared ahead of their definitions so that the checks below can compare their
// types with the ABI header.
SIM_EXPORT int32_t TESVAR_DEVCALL KPX_InitialOrdalis(const char16_t* accessString, int32_t initValue);
SIM_EXPORT int32_t TESVAR_DEVCALL KPX_NewFile(int32_t* preset, const char16_t* mcuName, ChipDataHandle* handle);
SIM_EXPORT int32_t TESVAR_DEVCALL KPX_GetSupportWriters(const char16_t* mcuName, int32_t* kindMask);
SIM_EXPORT int32_t TESVAR_DEVCALL KPX_UpdateCoverData(int32_t dataHandle, ChipDataHandle* handle);
SIM_EXPORT int32_t TESVAR_DEVCALL KPX_ReleaseData(int32_t dataHandle, ChipDataHandle* handle);
SIM_EXPORT int32_t TESVAR_DEVCALL KPX_GetMCU_Count(int32_t* count);
SIM_EXPORT int32_t TESVAR_DEVCALL KPX_GetMCU_Name(int32_t index, char16_t* name, int32_t capacity);
SIM_EXPORT int32_t TESVAR_DEVCALL KPX_LoadFile(const char16_t* path, ChipDataHandle* handle);
SIM_EXPORT int32_t TESVAR_DEVCALL KPX_SaveFile(const char16_t* path, ChipDataHandle* handle);
SIM_EXPORT int32_t TESVAR_DEVCALL KPX_CovertData(int32_t dataHandle, ChipDataHandle* handle);

// The station binds these through the ABI header's types: keep both in step.
static_assert(std::is_same_v<decltype(&KPX_InitialOrdalis), KPX_InitialOrdalis_t>);
static_assert(std::is_same_v<decltype(&KPX_NewFile), KPX_NewFile_t>);
static_assert(std::is_same_v<decltype(&KPX_GetSupportWriters), KPX_GetSupportWriters_t>);
static_assert(std::is_same_v<decltype(&KPX_UpdateCoverData), KPX_UpdateCoverData_t>);
static_assert(std::is_same_v<decltype(&KPX_ReleaseData), KPX_ReleaseData_t>);
static_assert(std::is_same_v<decltype(&KPX_GetMCU_Count), KPX_GetMCU_Count_t>);
static_assert(std::is_same_v<decltype(&KPX_GetMCU_Name), KPX_GetMCU_Name_t>);
static_assert(std::is_same_v<decltype(&KPX_LoadFile), KPX_LoadFile_t>);
static_assert(std::is_same_v<decltype(&KPX_SaveFile), KPX_SaveFile_t>);
static_assert(std::is_same_v<decltype(&KPX_CovertData), KPX_CovertData_t>);

namespace {

constexpr wchar_t kSection[] = L"Ordalis";
// 521, the mask used when the world file has no SupportedWriters entry.
constexpr int32_t kAllWriterKinds = 1 | 8 | 512;
constexpr size_t kAccessStringLength = 16;

// The scripted behaviour read from the world file. KPX_InitialOrdalis replaces it as a whole, so
// the other calls do not see a half-read one.
struct Config {
  std::wstring accessString;
  std::vector<std::wstring> mcuNames;
  std::string packages;
  int32_t supportedWriters = kAllWriterKinds;
  std::wstring optionName;
  uint16_t optionType = 0;
  int32_t optionFlags[3] = {};
  std::map<int32_t, int32_t> initialResults;  // by init value
  int32_t newFileResult = 0;
  int32_t updateResult = 0;
  // The first call of KPX_UpdateCoverData, counted from 1, that returns updateResult; the default
  // makes it apply from the first call on.
  int32_t updateResultFrom = 1;
};

// The zero-filled memory behind one handle. The record stores raw pointers to the other two
// buffers, so none of the three may be resized while the record is in use.
struct ChipData {
  std::vector<unsigned char> record = std::vector<unsigned char>(sim::record::kRecordSize);
  std::vector<unsigned char> options = std::vector<unsigned char>(sim::record::kOptionsAreaSize);
  std::vector<unsigned char> block = std::vector<unsigned char>(sim::record::kFirmwareBlockSize);
};

// State shared by all calls into the library. The exported functions that touch it hold `mutex`
// for their whole run.
struct Library {
  std::mutex mutex;
  bool initialised = false;
  Config config;
  std::map<int32_t, std::unique_ptr<ChipData>> chipData;  // by data handle
  // Counts up and is not reset by a new initialisation, so a released data handle is not given out
  // again: the first is 0x2201, the next 0x2202.
  int32_t nextDataHandle = 0x2201;
  int32_t updateCalls = 0;
};

Library& Lib() {
  static Library library;
  return library;
}

// wchar_t has 16 bits on Windows, so the text can be read as it is. The pointer must not be null;
// callers check that first.
std::wstring Wide(const char16_t* text) { return std::wstring(reinterpret_cast<const wchar_t*>(text)); }

// Reads and checks every setting; returns 0 or kWorldInvalid. On failure `config` may be partly
// filled, so the caller passes a local one and drops it.
int32_t LoadConfig(const sim::WorldFile& world, Config& config) {
  config.accessString = world.String(kSection, L"AccessString");
  if (config.accessString.size() != kAccessStringLength) return code::kWorldInvalid;
  config.mcuNames = sim::SplitList(world.String(kSection, L"McuNames"));
  config.packages = sim::ToAnsi(world.String(kSection, L"Packages"));
  if (config.packages.size() >= chip_record::kPackageTextSize) return code::kWorldInvalid;
  config.optionName = world.String(kSection, L"OptionName");
  // The name must be shorter than its field, which leaves room for the terminating zero that
  // FillRecord relies on.
  if (config.optionName.size() >= options_entry::kNameChars) return code::kWorldInvalid;

  auto supported = world.Int(kSection, L"SupportedWriters", kAllWriterKinds);
  auto type = world.Int(kSection, L"OptionType", 0);
  auto newFile = world.Int(kSection, L"NewFileResult", 0);
  auto update = world.Int(kSection, L"UpdateCoverDataResult", 0);
  auto updateFrom = world.Int(kSection, L"UpdateCoverDataResultFrom", 1);
  // An empty optional marks a value that could not be read. The option type must also lie in 0 to
  // 65535, because it is stored in 16 bits below.
  if (!supported || !type || *type < 0 || *type > 0xFFFF || !newFile || !update || !updateFrom) {
    return code::kWorldInvalid;
  }
  config.supportedWriters = *supported;
  config.optionType = static_cast<uint16_t>(*type);
  config.newFileResult = *newFile;
  config.updateResult = *update;
  config.updateResultFrom = *updateFrom;

  // Exactly three flags are needed, since the option entry has three flag fields; a missing key
  // counts as three zeros.
  std::vector<std::wstring> flags = sim::SplitList(world.String(kSection, L"OptionFlags", L"0,0,0"));
  if (flags.size() != 3) return code::kWorldInvalid;
  for (size_t i = 0; i < 3; ++i) {
    auto flag = sim::ParseInt(flags[i]);
    if (!flag) return code::kWorldInvalid;
    config.optionFlags[i] = *flag;
  }
  // Reads InitialResult0 and InitialResult3, for the same two init values that KPX_InitialOrdalis
  // accepts. A further init value has to be added in both places.
  for (int32_t initValue : {0, 3}) {
    std::wstring key = L"InitialResult" + std::to_wstring(initValue);
    auto result = world.Int(kSection, key.c_str(), 0);
    if (!result) return code::kWorldInvalid;
    config.initialResults[initValue] = *result;
  }
  return 0;
}

// The comparison is exact, including case. If a name is listed twice the first position counts,
// and -1 means it is not listed.
int McuIndex(const Config& config, const char16_t* mcuName) {
  std::wstring name = Wide(mcuName);
  for (size_t i = 0; i < config.mcuNames.size(); ++i) {
    if (config.mcuNames[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// Lays out a new record and its option entry. It writes only the fields that carry data and relies
// on the buffers being zero everywhere else.
void FillRecord(const Config& config, int32_t dataHandle, ChipData& data) {
  unsigned char* record = data.record.data();
  WriteI32(record, sim::record::kMagic, sim::record::kMagicValue);
  WritePtr(record, chip_record::kOptionsArea, data.options.data());
  WriteI32(record, chip_record::kDataHandle, dataHandle);
  WritePtr(record, chip_record::kFirmwareBlock, data.block.data());
  WriteFixedText(record, chip_record::kPackageText, chip_record::kPackageTextSize, config.packages.c_str(),
                 config.packages.size());

  unsigned char* entry = data.options.data() + options_entry::kEntryOffset;
  // Copies the name without its terminator; the zero after it comes from the cleared buffer.
  std::memcpy(entry + options_entry::kName, config.optionName.c_str(), config.optionName.size() * sizeof(wchar_t));
  WriteU16(entry, options_entry::kType, config.optionType);
  WriteI32(entry, options_entry::kFlag0, config.optionFlags[0]);
  WriteI32(entry, options_entry::kFlag1, config.optionFlags[1]);
  WriteI32(entry, options_entry::kFlag2, config.optionFlags[2]);
}

// The chip data behind a handle, when the handle holds data of this library
// under the given data handle.
ChipData* Find(Library& lib, int32_t dataHandle, const ChipDataHandle& handle) {
  // State 1 is what KPX_NewFile writes; a zeroed handle has state 0 and is refused here.
  if (HandleState(handle) != 1) return nullptr;
  auto it = lib.chipData.find(dataHandle);
  // Comparing the record pointers catches a data handle that exists but belongs to another record
  // than the one in this handle.
  if (it == lib.chipData.end() || it->second->record.data() != HandleRecord(handle)) return nullptr;
  return it->second.get();
}

}  // namespace

// Reads the world file anew on each call and checks the access string against it. Records created
// earlier stay in place, while the count of update calls starts over.
int32_t TESVAR_DEVCALL KPX_InitialOrdalis(const char16_t* accessString, int32_t initValue) {
  if (!accessString || (initValue != 0 && initValue != 3)) return code::kBadArgument;
  Library& lib = Lib();
  std::lock_guard lock(lib.mutex);
  // Cleared before anything can fail, so a failed attempt leaves the library uninitialised even if
  // it was ready before. Bad arguments are refused earlier and change nothing.
  lib.initialised = false;
  // The function's own address identifies this module, so the world file is looked up beside the
  // DLL and not beside the program that loaded it.
  sim::WorldFile world(sim::ModuleFolder(reinterpret_cast<const void*>(&KPX_InitialOrdalis)) + sim::kWorldFileName);
  if (!world.Exists()) return code::kWorldMissing;
  Config config;
  if (int32_t r = LoadConfig(world, config)) return r;
  if (Wide(accessString) != config.accessString) return code::kAccessDenied;
  lib.config = std::move(config);
  lib.initialised = true;
  lib.updateCalls = 0;
  // The scripted result comes last: even when it is not 0, the configuration is in place and later
  // calls are accepted.
  return lib.config.initialResults[initValue];
}

// Creates a record for a listed chip, hands it out through the handle and sets `preset` to the
// chip's position in the list. The library keeps ownership until KPX_ReleaseData.
int32_t TESVAR_DEVCALL KPX_NewFile(int32_t* preset, const char16_t* mcuName, ChipDataHandle* handle) {
  if (!preset || !mcuName || !handle) return code::kBadArgument;
  Library& lib = Lib();
  std::lock_guard lock(lib.mutex);
  if (!lib.initialised) return code::kNotInitialised;
  // A handle in use is refused, because overwriting it would lose the only reference the caller
  // has to its record.
  if (HandleState(*handle) != 0) return code::kHandleInUse;
  int index = McuIndex(lib.config, mcuName);
  if (index < 0) return code::kUnknownMcu;
  // The scripted failure applies only after the real checks have passed, and it leaves `preset`
  // and the handle untouched.
  if (lib.config.newFileResult != 0) return lib.config.newFileResult;

  int32_t dataHandle = lib.nextDataHandle++;
  auto data = std::make_unique<ChipData>();
  FillRecord(lib.config, dataHandle, *data);
  ZeroHandle(*handle);
  WriteI32(handle->bytes, chip_handle::kState, 1);
  WritePtr(handle->bytes, chip_handle::kRecord, data->record.data());
  WriteI32(handle->bytes, chip_handle::kReserved, dataHandle);
  // Moving the unique_ptr does not move the buffers, so the record pointer written into the handle
  // above stays valid.
  lib.chipData[dataHandle] = std::move(data);
  *preset = index;
  return 0;
}

// The mask goes in as the kinds asked for and comes back as those supported. Asking for 513
// becomes 521 with kind 8 added; if the world file supports only 9, the answer is 9.
int32_t TESVAR_DEVCALL KPX_GetSupportWriters(const char16_t* mcuName, int32_t* kindMask) {
  if (!mcuName || !kindMask) return code::kBadArgument;
  Library& lib = Lib();
  std::lock_guard lock(lib.mutex);
  if (!lib.initialised) return code::kNotInitialised;
  if (McuIndex(lib.config, mcuName) < 0) return code::kUnknownMcu;
  // Kind 8 is a variant of the kind-1 writer model: asking for kind 1 finds both.
  int32_t wanted = *kindMask | ((*kindMask & 1) ? 8 : 0);
  *kindMask = wanted & lib.config.supportedWriters;
  return 0;
}

// Checks the handle and the conversion mode and counts the conversion in the record; no chip data
// is transformed.
int32_t TESVAR_DEVCALL KPX_UpdateCoverData(int32_t dataHandle, ChipDataHandle* handle) {
  if (!handle) return code::kBadArgument;
  Library& lib = Lib();
  std::lock_guard lock(lib.mutex);
  if (!lib.initialised) return code::kNotInitialised;
  ChipData* data = Find(lib, dataHandle, *handle);
  if (!data) return code::kBadHandle;
  unsigned char* record = data->record.data();
  int32_t mode = ReadI32(record, chip_record::kConversionMode);
  if (mode != kConversionModeFirstWriter && mode != kConversionModeSecondWriter) return code::kBadMode;
  // Only calls with a valid handle and mode are counted. With UpdateCoverDataResultFrom at 3, the
  // first two succeed and every one from the third on returns the scripted result, if that is not
  // 0.
  ++lib.updateCalls;
  if (lib.config.updateResult != 0 && lib.updateCalls >= lib.config.updateResultFrom) return lib.config.updateResult;
  WriteI32(record, sim::record::kConversionCount, ReadI32(record, sim::record::kConversionCount) + 1);
  return 0;
}

// Frees the record with its option and firmware buffers, so pointers taken from them earlier
// become invalid. The handle is zeroed and can be passed to KPX_NewFile again; releasing it twice
// gives kBadHandle.
int32_t TESVAR_DEVCALL KPX_ReleaseData(int32_t dataHandle, ChipDataHandle* handle) {
  if (!handle) return code::kBadArgument;
  Library& lib = Lib();
  std::lock_guard lock(lib.mutex);
  if (!lib.initialised) return code::kNotInitialised;
  ChipData* data = Find(lib, dataHandle, *handle);
  if (!data) return code::kBadHandle;
  lib.chipData.erase(dataHandle);
  ZeroHandle(*handle);
  return 0;
}

// These five answer kNotSupported whatever the arguments or state. They have to be exported all
// the same, because the driver's loader binds every export and fails if one is missing.
int32_t TESVAR_DEVCALL KPX_GetMCU_Count(int32_t*) { return code::kNotSupported; }
int32_t TESVAR_DEVCALL KPX_GetMCU_Name(int32_t, char16_t*, int32_t) { return code::kNotSupported; }
int32_t TESVAR_DEVCALL KPX_LoadFile(const char16_t*, ChipDataHandle*) { return code::kNotSupported; }
int32_t TESVAR_DEVCALL KPX_SaveFile(const char16_t*, ChipDataHandle*) { return code::kNotSupported; }
int32_t TESVAR_DEVCALL KPX_CovertData(int32_t, ChipDataHandle*) { return code::kNotSupported; }

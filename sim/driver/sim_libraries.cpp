/*
 * Loads the three simulated libraries from one folder, ties their exports to typed function
 * pointers, and prepares the data passed to them. Load has to succeed before the cipher helpers
 * can be used, since these call through the bound pointers. The record writers need no library;
 * they only fill fields in memory that the caller provides.
 */
#include "driver/sim_libraries.h"

#include <vector>

namespace sim {

using namespace tesvar::devices;

namespace {

template <typename Fn>
bool Bind(HMODULE module, const char* name, Fn& fn, std::string& error) {
  // The cast goes through void* because the signature of Fn differs from the generic one
  // GetProcAddress returns.
  fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (!fn) error = std::string("export missing: ") + name;
  return fn != nullptr;
}

HMODULE LoadFrom(const std::wstring& folder, const wchar_t* file, std::string& error) {
  // Folder and file name are simply joined, so the folder must end with a separator.
  HMODULE module = LoadLibraryW((folder + file).c_str());
  if (!module) error = "cannot load " + std::string(file, file + wcslen(file));
  return module;
}

void WriteEntry(unsigned char* record, size_t entry, int32_t kind, uint32_t address, uint32_t value) {
  namespace e = identification_entry;
  WriteI32(record, entry + e::kKind, kind);
  WriteI32(record, entry + e::kOne, 1);
  // The address is stored as three single bytes, lowest first: 0x7F4 becomes F4 07 00.
  WriteU8(record, entry + e::kAddress, address & 0xFF);
  WriteU8(record, entry + e::kAddress + 1, (address >> 8) & 0xFF);
  WriteU8(record, entry + e::kAddress + 2, (address >> 16) & 0xFF);
  WriteU8(record, entry + e::kMarkA, 0x20);
  WriteU8(record, entry + e::kMarkB, 0x33);
  WriteI32(record, entry + e::kOneAgain, 1);
  WriteU32(record, entry + e::kValue, value);
}

std::optional<std::string> RunCipher(const OlvoExports& olvo, std::u16string_view input, const char16_t* key,
                                     int32_t direction) {
  // The copy supplies the terminating null that a string view need not have.
  std::u16string text(input);
  // Init alone receives the text and the direction, and the second call brings the key and the
  // output buffer. The two therefore belong together, and another Init must not come between them.
  // The size Init returns sets the buffer length; zero or less means failure.
  int32_t size = olvo.Init(text.c_str(), kCipherInitValue, direction);
  if (size <= 0) return std::nullopt;
  std::vector<char> buffer(size, '\0');
  int32_t ok = direction == kCipherEncrypt ? olvo.DoAes(key, buffer.data()) : olvo.DeAes(key, buffer.data());
  if (!ok) return std::nullopt;
  // The result is read up to its first null, so the library has to write one within the buffer.
  return std::string(buffer.data());
}

}  // namespace

// After this the pointers in ordalis, brevant and olvo no longer lead anywhere valid, so copies of
// them must not outlive the object.
SimLibraries::~SimLibraries() {
  for (HMODULE module : modules_) {
    if (module) FreeLibrary(module);
  }
}

bool SimLibraries::Load(const std::wstring& folder, std::string& error) {
  // All three loads are tried before the check, so with several failures `error` names the last
  // one. Libraries that did load stay in modules_ for the destructor to free. Call Load once per
  // object: a second call would overwrite those handles.
  HMODULE o = modules_[0] = LoadFrom(folder, L"Ordalis.dll", error);
  HMODULE b = modules_[1] = LoadFrom(folder, L"Brevant.dll", error);
  HMODULE c = modules_[2] = LoadFrom(folder, L"Olvo.dll", error);
  if (!o || !b || !c) return false;
  OrdalisExports& k = ordalis;
  BrevantExports& z = brevant;
  // The chain stops at the first export that is missing, which is the one `error` then names.
  return Bind(o, "KPX_InitialOrdalis", k.InitialOrdalis, error) && Bind(o, "KPX_NewFile", k.NewFile, error) &&
         Bind(o, "KPX_GetSupportWriters", k.GetSupportWriters, error) &&
         Bind(o, "KPX_UpdateCoverData", k.UpdateCoverData, error) &&
         Bind(o, "KPX_ReleaseData", k.ReleaseData, error) && Bind(o, "KPX_GetMCU_Count", k.GetMCU_Count, error) &&
         Bind(o, "KPX_GetMCU_Name", k.GetMCU_Name, error) && Bind(o, "KPX_LoadFile", k.LoadFile, error) &&
         Bind(o, "KPX_SaveFile", k.SaveFile, error) && Bind(o, "KPX_CovertData", k.CovertData, error) &&
         Bind(b, "ZVQ_InitialBrevant", z.InitialBrevant, error) &&
         Bind(b, "ZVQ_GetWriterInformation", z.GetWriterInformation, error) &&
         Bind(b, "ZVQ_UpdateFirmware", z.UpdateFirmware, error) &&
         Bind(b, "ZVQ_ExecuteWriterAction", z.ExecuteWriterAction, error) &&
         Bind(b, "ZVQ_GetMessage", z.GetMessage, error) &&
         Bind(b, "ZVQ_UpdateFirmwareEx", z.UpdateFirmwareEx, error) && Bind(c, "Init", olvo.Init, error) &&
         Bind(c, "DoAes", olvo.DoAes, error) && Bind(c, "DeAes", olvo.DeAes, error);
}

void WriteIdentification(unsigned char* record, uint64_t code, uint32_t serial, bool autoIncrement) {
  // The 64-bit code is split over two entries, low half first: 0x1122334455667788 puts 0x55667788
  // at address 0x7F0 and 0x11223344 at 0x7F4.
  WriteEntry(record, chip_record::kIdentificationCode0, 6, 0x7F0, static_cast<uint32_t>(code));
  WriteEntry(record, chip_record::kIdentificationCode1, 6, 0x7F4, static_cast<uint32_t>(code >> 32));
  // The entry kind and the flag on the next line both follow autoIncrement and must agree: 4 with
  // flag 1, or 6 with flag 0.
  WriteEntry(record, chip_record::kIdentificationSerial, autoIncrement ? 4 : 6, 0x7F8, serial);
  WriteU8(record, chip_record::kIdentificationSerial + identification_entry::kFlag, autoIncrement ? 1 : 0);
}

void WriteFirmwareBlock(unsigned char* record, int32_t kind, uint8_t buzzer, std::string_view package) {
  unsigned char* block = RecordFirmwareBlock(record);
  // Any kind other than kWriterKindSecond takes the mode 2 fields. Only the chosen mode's package
  // and label are written, and those of the other mode keep what the block held.
  bool second = kind == kWriterKindSecond;
  WriteFixedText(block, second ? firmware_block::kPackageMode3 : firmware_block::kPackageMode2,
                 firmware_block::kPackageSize, package.data(), package.size());
  WriteFixedText(block, second ? firmware_block::kLabelMode3 : firmware_block::kLabelMode2, firmware_block::kLabelSize,
                 second ? "100" : "332", 3);
  WriteU8(block, firmware_block::kBuzzer, buzzer);
  WriteI32(block, firmware_block::kCheckFlag, 1);
}

std::optional<std::string> CipherEncrypt(const OlvoExports& olvo, std::u16string_view plain, const char16_t* key) {
  return RunCipher(olvo, plain, key, kCipherEncrypt);
}

std::optional<std::string> CipherDecrypt(const OlvoExports& olvo, std::u16string_view cipherText,
                                         const char16_t* key) {
  return RunCipher(olvo, cipherText, key, kCipherDecrypt);
}

}  // namespace sim

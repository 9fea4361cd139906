// simdrive: runs the simulated libraries of one folder through the calls the
// station makes, in the station's order, and prints every result:
//   simdrive <folder> <access string> [chips]
// Exit code 0 when every call answered as a working bench should.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/sim_libraries.h"

using namespace tesvar::devices;

namespace {

// The chip name has to be one of the names in the McuNames list of the world file, otherwise
// KPX_NewFile and KPX_GetSupportWriters answer with an unknown-chip code.
constexpr char16_t kMcu[] = u"QN47M2208";
// Exactly 16 printable ASCII characters without a space; the cipher refuses a key of another
// length.
constexpr char16_t kCipherKey[] = u"k7q2m9x4w1z8c5v3";

// Prints the result in hex and tells whether it is the expected one. The cast to unsigned shows a
// negative code as its bit pattern, so -1 appears as ffffffff.
bool Check(const char* what, int32_t result, int32_t expected = 0) {
  std::printf("%-40s %x\n", what, static_cast<unsigned>(result));
  return result == expected;
}

// Takes one chip through firmware check, identification, conversion and writer actions, and
// returns false at the first step that fails. The handle must already hold a record from
// KPX_NewFile, since every step writes into that record.
bool RunChip(const sim::BrevantExports& brevant, const sim::OrdalisExports& ordalis, WriterRecord& writer,
             ChipDataHandle& handle, int chip) {
  unsigned char* record = HandleRecord(handle);
  // WriteFirmwareBlock knows only two kinds, so a writer of any kind other than the second, such
  // as 8, is handled as the first.
  int32_t kind = WriterKind(writer) == kWriterKindSecond ? kWriterKindSecond : kWriterKindFirst;
  sim::WriteFirmwareBlock(record, kind, 0, "QFN32");
  int32_t firmware = brevant.UpdateFirmware(&writer, kind, &handle);
  std::printf("%-40s %x\n", "ZVQ_UpdateFirmware", static_cast<unsigned>(firmware));
  // The operator confirms the firmware question; any other answer stops.
  if (firmware != 0 && firmware != kFirmwareAskOperator) return false;
  // WriteFirmwareBlock set this flag for the firmware call; it is cleared again before the record
  // is converted and the actions run.
  WriteI32(RecordFirmwareBlock(record), firmware_block::kCheckFlag, 0);
  // The serial follows the chip number: chip 1 gets 0x101, chip 2 gets 0x102.
  sim::WriteIdentification(record, 0x0123456789ABCDEFull, 0x100 + chip, true);
  bool ok = Check("KPX_UpdateCoverData", ordalis.UpdateCoverData(RecordDataHandle(record), &handle));
  std::vector<const char16_t*> actions;
  // Chip 1 runs three actions and later chips two, because the file is downloaded only once per
  // run.
  if (chip == 1) actions.push_back(u"DownloadFile");
  actions.push_back(u"DownloadSmartProgrammingSettings");
  actions.push_back(u"ExecuteSmartProgramming");
  for (const char16_t* action : actions) {
    int32_t download = std::u16string(action) == u"DownloadFile" ? 1 : 0;
    std::string name(action, action + std::char_traits<char16_t>::length(action));
    // The short circuit keeps later actions from running once a step has failed, the conversion
    // above included.
    ok = ok && Check(name.c_str(), brevant.ExecuteWriterAction(&writer, action, &handle, download));
  }
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: simdrive <folder> <access string> [chips]\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  std::u16string access(reinterpret_cast<const char16_t*>(argv[2]));
  // Without a third argument two chips are run; text that is not a number gives 0 and the chip
  // loop is skipped.
  int chips = argc > 3 ? std::wcstol(argv[3], nullptr, 10) : 2;

  sim::SimLibraries libs;
  std::string error;
  if (!libs.Load(folder, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const sim::OrdalisExports& k = libs.ordalis;
  const sim::BrevantExports& z = libs.brevant;

  bool ok = Check("KPX_InitialOrdalis 0", k.InitialOrdalis(access.c_str(), 0)) &&
            Check("ZVQ_InitialBrevant 0", z.InitialBrevant(nullptr, GetModuleHandleW(nullptr), access.c_str(), 0)) &&
            Check("KPX_InitialOrdalis 3", k.InitialOrdalis(access.c_str(), kChipDataInitValue)) &&
            Check("ZVQ_InitialBrevant 513",
                  z.InitialBrevant(nullptr, GetModuleHandleW(nullptr), access.c_str(), kWriterKindMask));

  ChipDataHandle handle{};
  int32_t preset = -1;
  ok = ok && Check("KPX_NewFile", k.NewFile(&preset, kMcu, &handle));
  // Without a successful KPX_NewFile the handle holds no record, so nothing below could run.
  if (!ok) return 1;
  unsigned char* record = HandleRecord(handle);
  // No writer is known yet, but KPX_UpdateCoverData refuses a record without a valid mode, so the
  // first writer's mode is set for now.
  WriteI32(record, chip_record::kConversionMode, kConversionModeFirstWriter);
  ok = Check("KPX_UpdateCoverData", k.UpdateCoverData(RecordDataHandle(record), &handle));

  int32_t mask = kWriterKindMask;
  ok = Check("KPX_GetSupportWriters", k.GetSupportWriters(kMcu, &mask)) && ok;
  // The call without a buffer gives the number of writers, which sizes the array for the second
  // call; a count of zero or less leaves the list empty and ends the run below.
  int32_t count = z.GetWriterInformation(mask, nullptr);
  std::printf("%-40s %d\n", "writers", count);
  std::vector<WriterRecord> writers(count > 0 ? count : 0);
  if (count > 0) ok = Check("ZVQ_GetWriterInformation", z.GetWriterInformation(mask, writers.data())) && ok;
  for (const WriterRecord& w : writers) {
    std::printf("  %s kind %d port %s\n", reinterpret_cast<const char*>(w.bytes), WriterKind(w),
                reinterpret_cast<const char*>(w.bytes + writer_record::kConnection));
  }
  if (writers.empty()) return 1;

  WriterRecord writer = writers.front();
  // Now that the writer is known, the mode is set to match its kind and the record converted again
  // before the first chip.
  WriteI32(record, chip_record::kConversionMode,
           WriterKind(writer) == kWriterKindSecond ? kConversionModeSecondWriter : kConversionModeFirstWriter);
  ok = Check("KPX_UpdateCoverData", k.UpdateCoverData(RecordDataHandle(record), &handle)) && ok;
  for (int chip = 1; ok && chip <= chips; ++chip) {
    std::printf("chip %d\n", chip);
    ok = RunChip(z, k, writer, handle, chip);
  }

  // The call stands before "&& ok" so that the data is released even when a chip failed. After it,
  // `record` points to freed memory.
  ok = Check("KPX_ReleaseData", k.ReleaseData(RecordDataHandle(record), &handle)) && ok;

  std::u16string plain = u"[Setting]\nManufacturerCode = 0123456789ABCDEF\n";
  auto cipher = sim::CipherEncrypt(libs.olvo, plain, kCipherKey);
  // Base64 text is pure ASCII, so widening it character by character loses nothing.
  auto back = cipher ? sim::CipherDecrypt(libs.olvo, std::u16string(cipher->begin(), cipher->end()), kCipherKey)
                     : std::nullopt;
  bool cipherOk = back && *back == std::string(plain.begin(), plain.end());
  std::printf("%-40s %s\n", "cipher round trip", cipherOk ? "ok" : "failed");
  return ok && cipherOk ? 0 : 1;
}

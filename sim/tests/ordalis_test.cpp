// Ordalis.dll stand-in: initialisation against the world, the record the
// station reads and writes, conversion and release.
#include <gtest/gtest.h>

#include <cstring>

#include "common/sim_codes.h"
#include "common/sim_record.h"
#include "tests/sim_bench.h"

using namespace tesvar::devices;
using namespace simtest;
namespace code = sim::ordalis_code;

namespace {

// The library is shared by the whole test program, so SetUp initialises it with the base world
// before each test. That also undoes a refused initialisation or a scripted world left by the test
// before. A test that needs another world calls Init again.
class OrdalisTest : public ::testing::Test {
 protected:
  const sim::OrdalisExports& k = Bench::Get().Libs().ordalis;

  // The world file has to be written first, because initialisation checks the access string
  // against it.
  int32_t Init(const World& world, int32_t initValue = kChipDataInitValue) {
    Bench::Get().WriteWorld(world);
    return k.InitialOrdalis(kAccess, initValue);
  }
  void SetUp() override { ASSERT_EQ(Init(BaseWorld()), 0); }

  // New chip data in conversion mode `mode`.
  ChipDataHandle NewChipData(int32_t mode = kConversionModeFirstWriter) {
    ChipDataHandle handle{};
    int32_t preset = -1;
    EXPECT_EQ(k.NewFile(&preset, kMcu, &handle), 0);
    // After a failed NewFile there may be no record to write to, so the mode is set only when the
    // handle says it holds data.
    if (HandleState(handle) == 1) WriteI32(HandleRecord(handle), chip_record::kConversionMode, mode);
    return handle;
  }
  // Takes the data handle from the record itself, so it may be called only while `handle` holds
  // data; Release leaves the record pointer null.
  int32_t Convert(ChipDataHandle& handle) {
    return k.UpdateCoverData(RecordDataHandle(HandleRecord(handle)), &handle);
  }
  void Release(ChipDataHandle& handle) {
    EXPECT_EQ(k.ReleaseData(RecordDataHandle(HandleRecord(handle)), &handle), 0);
  }
};

TEST_F(OrdalisTest, InitialOrdalisChecksTheWorldsAccessString) {
  // The scripted result belongs to init value 3 alone: with value 0 the same world still answers
  // 0.
  World scripted = BaseWorld();
  scripted[L"Ordalis"][L"InitialResult3"] = L"0x77";
  // Fifteen characters, one short of the required 16. The world is refused as invalid before the
  // caller's string can count as wrong.
  World shortAccess = BaseWorld();
  shortAccess[L"Ordalis"][L"AccessString"] = L"testbench0key01";
  struct Case {
    const char* name;
    World world;
    const char16_t* access;
    int32_t initValue;
    int32_t expected;
  } cases[] = {
      {"first call", BaseWorld(), kAccess, 0, 0},
      {"second call", BaseWorld(), kAccess, 3, 0},
      {"station's default is not this world's", BaseWorld(), u"tesvar0station16", 3, code::kAccessDenied},
      {"case matters", BaseWorld(), u"TESTBENCH0KEY016", 3, code::kAccessDenied},
      {"empty", BaseWorld(), u"", 3, code::kAccessDenied},
      {"null", BaseWorld(), nullptr, 3, code::kBadArgument},
      {"unknown init value", BaseWorld(), kAccess, 1, code::kBadArgument},
      {"scripted answer for value 3", scripted, kAccess, 3, 0x77},
      {"scripted answer only for value 3", scripted, kAccess, 0, 0},
      {"world access string not 16 characters", shortAccess, kAccess, 3, code::kWorldInvalid},
  };
  // Each case writes its own world just before the call, so the expected answers hold only if the
  // file is read anew at each initialisation.
  for (const Case& c : cases) {
    Bench::Get().WriteWorld(c.world);
    EXPECT_EQ(k.InitialOrdalis(c.access, c.initValue), c.expected) << c.name;
  }
  // With the file gone even the right access string is refused; the library must not fall back on
  // the world it read before.
  Bench::Get().RemoveWorld();
  EXPECT_EQ(k.InitialOrdalis(kAccess, 0), code::kWorldMissing);
}

// SetUp has already initialised the library successfully, so the refused call must also take back
// that earlier state.
TEST_F(OrdalisTest, RefusedInitialisationLeavesTheLibraryUnusable) {
  ASSERT_EQ(k.InitialOrdalis(u"wrong0access0key", 3), code::kAccessDenied);
  ChipDataHandle handle{};
  int32_t preset = -1;
  int32_t mask = kWriterKindMask;
  EXPECT_EQ(k.NewFile(&preset, kMcu, &handle), code::kNotInitialised);
  EXPECT_EQ(k.GetSupportWriters(kMcu, &mask), code::kNotInitialised);
  EXPECT_EQ(HandleState(handle), 0);
}

TEST_F(OrdalisTest, ConvertAndReleaseNeedAnInitialisedLibrary) {
  ChipDataHandle handle = NewChipData();
  // The number is read while the record is known to be good, so the refusals below are due to the
  // library's state and not to a bad handle.
  int32_t dataHandle = RecordDataHandle(HandleRecord(handle));
  ASSERT_EQ(k.InitialOrdalis(u"wrong0access0key", 3), code::kAccessDenied);
  EXPECT_EQ(k.UpdateCoverData(dataHandle, &handle), code::kNotInitialised);
  EXPECT_EQ(k.ReleaseData(dataHandle, &handle), code::kNotInitialised);
  EXPECT_EQ(HandleState(handle), 1) << "a refused release keeps the data";
  EXPECT_EQ(ReadI32(HandleRecord(handle), sim::record::kConversionCount), 0) << "a refused conversion converts nothing";

  // Initialising again makes the old handle usable, so chip data outlives a refused initialisation
  // and can still be converted and released.
  ASSERT_EQ(Init(BaseWorld()), 0);
  EXPECT_EQ(Convert(handle), 0);
  Release(handle);
}

TEST_F(OrdalisTest, NewFileBuildsTheRecordTheStationReads) {
  ChipDataHandle handle{};
  int32_t preset = -1;
  // The second name of the world's list is used so that the expected index is 1; neither the
  // untouched -1 nor a fixed 0 would pass.
  ASSERT_EQ(k.NewFile(&preset, u"QN47M2216", &handle), 0);
  EXPECT_EQ(preset, 1) << "index of the MCU in the world's list";
  ASSERT_EQ(HandleState(handle), 1);
  const unsigned char* record = HandleRecord(handle);
  ASSERT_NE(record, nullptr);
  // The data handle is stored twice, in the record and in the caller's handle, and both must
  // agree.
  EXPECT_EQ(RecordDataHandle(record), ReadI32(handle.bytes, chip_handle::kReserved));

  // The expected values come from BaseWorld: its OptionFlags "1,0,1" become the three separate
  // 32-bit flags checked below.
  const unsigned char* entry = RecordOptionsArea(record) + options_entry::kEntryOffset;
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entry + options_entry::kName)), u"SPEAKER");
  EXPECT_EQ(ReadU16(entry, options_entry::kType), 2);
  EXPECT_EQ(ReadI32(entry, options_entry::kFlag0), 1);
  EXPECT_EQ(ReadI32(entry, options_entry::kFlag1), 0);
  EXPECT_EQ(ReadI32(entry, options_entry::kFlag2), 1);

  // The package list is handed on as one text, with its comma and its space unchanged.
  EXPECT_STREQ(reinterpret_cast<const char*>(record + chip_record::kPackageText), "QFN32,QFN48 LQFP48");
  EXPECT_NE(RecordFirmwareBlock(record), nullptr);
  EXPECT_EQ(ReadI32(record, chip_record::kConversionMode), 0) << "no mode until the station chooses one";
  EXPECT_EQ(record[chip_record::kVoiceText], 0);
  // PatchIdentificationEntries fills these three entries later; a new record starts them as zeros
  // throughout.
  for (size_t at : {chip_record::kIdentificationCode0, chip_record::kIdentificationCode1,
                    chip_record::kIdentificationSerial}) {
    const unsigned char zero[identification_entry::kSize] = {};
    EXPECT_EQ(std::memcmp(record + at, zero, sizeof zero), 0) << "entry at " << at;
  }
  Release(handle);
  EXPECT_EQ(HandleState(handle), 0);
  EXPECT_EQ(HandleRecord(handle), nullptr);
}

// Both records are alive at once, so neither the number nor the address can be a reuse of one
// already released.
TEST_F(OrdalisTest, EachNewFileHasItsOwnDataHandle) {
  ChipDataHandle a = NewChipData();
  ChipDataHandle b = NewChipData();
  EXPECT_NE(RecordDataHandle(HandleRecord(a)), RecordDataHandle(HandleRecord(b)));
  EXPECT_NE(HandleRecord(a), HandleRecord(b));
  Release(a);
  Release(b);
}

// `held` keeps its data for the in-use case, while `fresh` must stay empty through all the
// refusals so that each case starts from the same handle.
TEST_F(OrdalisTest, NewFileRefusesBadInput) {
  ChipDataHandle held = NewChipData();
  int32_t preset = -1;
  ChipDataHandle fresh{};
  struct Case {
    const char* name;
    int32_t* preset;
    const char16_t* mcu;
    ChipDataHandle* handle;
    int32_t expected;
  } cases[] = {
      {"null preset", nullptr, kMcu, &fresh, code::kBadArgument},
      {"null MCU name", &preset, nullptr, &fresh, code::kBadArgument},
      {"null handle", &preset, kMcu, nullptr, code::kBadArgument},
      {"unknown MCU", &preset, u"QN47M9999", &fresh, code::kUnknownMcu},
      {"MCU name is compared exactly", &preset, u"qn47m2208", &fresh, code::kUnknownMcu},
      {"handle still holds data", &preset, kMcu, &held, code::kHandleInUse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(k.NewFile(c.preset, c.mcu, c.handle), c.expected) << c.name;
    EXPECT_EQ(HandleState(fresh), 0) << c.name;
  }
  // Release expects success, which shows that the refused NewFile left the data in `held` intact.
  Release(held);
}

TEST_F(OrdalisTest, NewFileAnswersTheScriptedCode) {
  World world = BaseWorld();
  // The MCU name and the handle are good, so the code can come only from the script, and no record
  // may be built with it.
  world[L"Ordalis"][L"NewFileResult"] = L"0x9c";
  ASSERT_EQ(Init(world), 0);
  ChipDataHandle handle{};
  int32_t preset = -1;
  EXPECT_EQ(k.NewFile(&preset, kMcu, &handle), 0x9c);
  EXPECT_EQ(HandleState(handle), 0);
}

// NewFile leaves the mode at 0, so NewChipData writes each mode into the record by hand. A refused
// mode leaves the conversion count at 0, and the data can still be released.
TEST_F(OrdalisTest, UpdateCoverDataConvertsOnlyModesTwoAndThree) {
  struct Case {
    int32_t mode;
    int32_t expected;
  } cases[] = {{0, code::kBadMode}, {1, code::kBadMode}, {2, 0}, {3, 0}, {4, code::kBadMode}};
  for (const Case& c : cases) {
    ChipDataHandle handle = NewChipData(c.mode);
    EXPECT_EQ(Convert(handle), c.expected) << "mode " << c.mode;
    EXPECT_EQ(ReadI32(HandleRecord(handle), sim::record::kConversionCount), c.expected == 0 ? 1 : 0);
    Release(handle);
  }
}

TEST_F(OrdalisTest, UpdateCoverDataAndReleaseRefuseHandlesThatHoldNoData) {
  ChipDataHandle handle = NewChipData();
  int32_t dataHandle = RecordDataHandle(HandleRecord(handle));
  // These copies share one record with `handle` and each has a single field changed: the state set
  // to 0, or the record pointer moved by one byte. A refusal can then be traced to that field.
  ChipDataHandle stateZero = handle;
  WriteI32(stateZero.bytes, chip_handle::kState, 0);
  ChipDataHandle otherRecord = handle;
  WritePtr(otherRecord.bytes, chip_handle::kRecord, HandleRecord(handle) + 1);

  EXPECT_EQ(k.UpdateCoverData(dataHandle, nullptr), code::kBadArgument);
  EXPECT_EQ(k.UpdateCoverData(dataHandle, &stateZero), code::kBadHandle);
  // Here the caller's handle is good and only the number passed beside it is wrong.
  EXPECT_EQ(k.UpdateCoverData(dataHandle + 1000, &handle), code::kBadHandle);
  EXPECT_EQ(k.UpdateCoverData(dataHandle, &otherRecord), code::kBadHandle);
  EXPECT_EQ(k.ReleaseData(dataHandle, nullptr), code::kBadArgument);
  EXPECT_EQ(k.ReleaseData(dataHandle, &stateZero), code::kBadHandle);

  // The copy is taken first because Release clears `handle`. It still says state 1 and points to
  // the old record, so the library must know by itself that the data is gone.
  ChipDataHandle copy = handle;
  Release(handle);
  EXPECT_EQ(k.UpdateCoverData(dataHandle, &copy), code::kBadHandle) << "released data";
  EXPECT_EQ(k.ReleaseData(dataHandle, &copy), code::kBadHandle) << "released twice";
}

TEST_F(OrdalisTest, UpdateCoverDataFailsFromTheScriptedCall) {
  World world = BaseWorld();
  world[L"Ordalis"][L"UpdateCoverDataResult"] = L"0x3a";
  // With 3 here, the first two conversions succeed and the third and later ones answer 0x3a, which
  // leaves the count at 2.
  world[L"Ordalis"][L"UpdateCoverDataResultFrom"] = L"3";
  ASSERT_EQ(Init(world), 0);
  ChipDataHandle handle = NewChipData();
  EXPECT_EQ(Convert(handle), 0);
  EXPECT_EQ(Convert(handle), 0);
  EXPECT_EQ(Convert(handle), 0x3a);
  EXPECT_EQ(Convert(handle), 0x3a);
  EXPECT_EQ(ReadI32(HandleRecord(handle), sim::record::kConversionCount), 2) << "failed conversions do not count";
  Release(handle);
}

TEST_F(OrdalisTest, GetSupportWritersNarrowsTheMaskToTheWorld) {
  // The mask is a sum of kind bits: 9 is 8 + 1. Asking for 513 = 512 + 1 then loses 512 but gains
  // 8 along with kind 1, giving 9; in the base world it gives 521.
  World onlyFirstModel = BaseWorld();
  onlyFirstModel[L"Ordalis"][L"SupportedWriters"] = L"9";
  struct Case {
    const char* name;
    World world;
    int32_t mask;
    int32_t expected;
  } cases[] = {
      {"both models, kind 8 comes with kind 1", BaseWorld(), 513, 521},
      {"second model only", BaseWorld(), 512, 512},
      {"nothing asked", BaseWorld(), 0, 0},
      {"world supports the first model only", onlyFirstModel, 513, 9},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Init(c.world), 0);
    // The call reads the mask and overwrites it with the answer, so each case passes its own copy.
    int32_t mask = c.mask;
    EXPECT_EQ(k.GetSupportWriters(kMcu, &mask), 0) << c.name;
    EXPECT_EQ(mask, c.expected) << c.name;
  }
  int32_t mask = kWriterKindMask;
  EXPECT_EQ(k.GetSupportWriters(u"QN47M9999", &mask), code::kUnknownMcu);
  EXPECT_EQ(k.GetSupportWriters(kMcu, nullptr), code::kBadArgument);
  EXPECT_EQ(k.GetSupportWriters(nullptr, &mask), code::kBadArgument);
}

// The arguments are usable ones, so the answer tells about the export and not about a bad
// argument.
TEST_F(OrdalisTest, ExportsTheStationNeverCallsAnswerNotSupported) {
  ChipDataHandle handle{};
  int32_t count = 0;
  char16_t name[16] = {};
  EXPECT_EQ(k.GetMCU_Count(&count), code::kNotSupported);
  EXPECT_EQ(k.GetMCU_Name(0, name, 16), code::kNotSupported);
  EXPECT_EQ(k.LoadFile(u"a.bin", &handle), code::kNotSupported);
  EXPECT_EQ(k.SaveFile(u"a.bin", &handle), code::kNotSupported);
  EXPECT_EQ(k.CovertData(0, &handle), code::kNotSupported);
}

}  // namespace

// Brevant.dll stand-in: the writer list, the firmware check, the actions and
// the chip log, the messages sent to the window, the scheduled and triggered
// plug events and the message translations.
#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <vector>

#include "common/sim_codes.h"
#include "common/sim_record.h"
#include "common/trigger_event.h"
#include "tests/sim_bench.h"

using namespace tesvar::devices;
using namespace simtest;
namespace code = sim::brevant_code;

namespace {

// Shared fixture: every test starts with the base world written, the log emptied and both
// libraries initialised, and a test that needs another world calls Init again. The usual path is
// Writer, ChipDataFor, PassFirmwareCheck, then Execute. These steps must run in that order,
// because they all work through the one `handle` member and the library refuses actions without a
// passed check. Results are read back from three places: the return code, the log lines, and the
// texts, notices and change count gathered by `window`.
class BrevantTest : public ::testing::Test {
 protected:
  const sim::OrdalisExports& k = Bench::Get().Libs().ordalis;
  const sim::BrevantExports& z = Bench::Get().Libs().brevant;
  MessageWindow window;
  // The one chip data handle that ChipDataFor fills and the later steps pass on. Zero-initialised
  // it has state 0, so TearDown releases nothing in tests that never make chip data.
  ChipDataHandle handle{};

  // The world has to be on disk before the libraries are initialised, since InitialBrevant judges
  // and loads it. The answer is returned unchecked so that a test can also expect a refusal, as
  // with an unknown event clock.
  int32_t Init(const World& world, int32_t mask = kWriterKindMask) {
    Bench::Get().WriteWorld(world);
    Bench::Get().ClearLog();
    EXPECT_EQ(k.InitialOrdalis(kAccess, kChipDataInitValue), 0);
    return z.InitialBrevant(window.Hwnd(), GetModuleHandleW(nullptr), kAccess, mask);
  }
  void SetUp() override { ASSERT_EQ(Init(BaseWorld()), 0); }
  // Releases the chip data when the handle is live (state 1). Tests that loop over cases also call
  // this by hand at the end of a round, because the next ChipDataFor overwrites `handle` and the
  // old data could then no longer be released.
  void TearDown() override {
    if (HandleState(handle) == 1) k.ReleaseData(RecordDataHandle(HandleRecord(handle)), &handle);
  }

  // Asks for the count with a null buffer, then fills a buffer of exactly that size. Both calls
  // must use the same mask, otherwise the fill answers kNoCount. With a count of 0 the fill is
  // skipped and the list is empty.
  std::vector<WriterRecord> Writers(int32_t mask = kWriterKindMask) {
    int32_t count = z.GetWriterInformation(mask, nullptr);
    std::vector<WriterRecord> records(count);
    if (count > 0) {
      EXPECT_EQ(z.GetWriterInformation(mask, records.data()), 0);
    }
    return records;
  }
  // Returns a copy of the record as it was at this moment; later plug events do not change it.
  // `at` throws when the index is past the list, so a missing writer fails the test instead of
  // reading beyond the vector.
  WriterRecord Writer(int index) { return Writers().at(index); }

  // Chip data converted for the writer's model, as the station prepares it.
  unsigned char* ChipDataFor(const WriterRecord& writer) {
    // The index is the library's in/out argument, so it needs a variable of its own.
    int32_t preset = -1;
    EXPECT_EQ(k.NewFile(&preset, kMcu, &handle), 0);
    unsigned char* record = HandleRecord(handle);
    // The mode has to be in the record before UpdateCoverData runs the conversion. Every kind
    // other than the second gets the first writer's mode, so a kind 8 writer is prepared like kind
    // 1.
    WriteI32(record, chip_record::kConversionMode,
             WriterKind(writer) == kWriterKindSecond ? kConversionModeSecondWriter : kConversionModeFirstWriter);
    EXPECT_EQ(k.UpdateCoverData(RecordDataHandle(record), &handle), 0);
    return record;
  }
  // The station's check before a run: block written, check passed or the
  // question confirmed, flag back at 0. The log starts after it.
  void PassFirmwareCheck(WriterRecord& writer, uint8_t buzzer = 0, const char* package = "QFN32") {
    unsigned char* record = HandleRecord(handle);
    // The library accepts 1 or 512 here and answers kBadKind to 8, so a kind 8 writer is checked
    // as kind 1.
    int32_t kind = WriterKind(writer) == kWriterKindSecond ? kWriterKindSecond : kWriterKindFirst;
    sim::WriteFirmwareBlock(record, kind, buzzer, package);
    int32_t result = z.UpdateFirmware(&writer, kind, &handle);
    // Both answers count as passable: 0 is a pass, and kFirmwareAskOperator becomes one when the
    // flag is cleared below. Another result is reported, but the helper carries on.
    EXPECT_TRUE(result == 0 || result == kFirmwareAskOperator) << result;
    // Clearing the flag by hand plays the operator's confirmation. While it is still 1, actions
    // answer kFirmwareNotChecked.
    WriteI32(RecordFirmwareBlock(record), firmware_block::kCheckFlag, 0);
    Bench::Get().ClearLog();
  }
  // The download argument must be 1 for DownloadFile and 0 for the other actions, as a mismatch is
  // answered with kBadArgument. The action may not be null here because it is turned into a
  // string; the null case calls the library directly.
  int32_t Execute(WriterRecord& writer, const char16_t* action) {
    return z.ExecuteWriterAction(&writer, action, &handle, std::u16string(action) == u"DownloadFile" ? 1 : 0);
  }
};

// A trigger of a world folder, set as a test sets it, and closed at the end.
class TriggerEvent {
 public:
  TriggerEvent(const std::wstring& folder, const wchar_t* name)
      : handle_(CreateEventW(nullptr, TRUE, FALSE, sim::TriggerEventName(folder, name).c_str())) {}
  ~TriggerEvent() {
    if (handle_) CloseHandle(handle_);
  }
  TriggerEvent(const TriggerEvent&) = delete;
  TriggerEvent& operator=(const TriggerEvent&) = delete;
  bool Set() const { return handle_ && SetEvent(handle_); }

 private:
  HANDLE handle_;
};

// The folder spelled another way: lower case, forward slashes, no trailing one.
std::wstring OtherSpelling(std::wstring folder) {
  for (wchar_t& c : folder) c = c == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(c));
  folder.pop_back();
  return folder;
}

// Writes the identity as lower-case hex, two digits per byte in record order, which is the form of
// the log's `writer` field. For byte 0x4E the high half gives '4' and the low half, 14, gives 'e'.
// The 20 bytes become 40 characters.
std::string IdentityHex(const WriterRecord& writer) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < writer_record::kIdentitySize; ++i) {
    uint8_t b = writer.bytes[writer_record::kIdentity + i];
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

TEST_F(BrevantTest, InitialBrevantChecksTheWorldsAccessString) {
  World scripted = BaseWorld();
  scripted[L"Brevant"][L"InitialResult513"] = L"0x41";
  World badWriter = BaseWorld();
  badWriter[L"Writer.Bench2"][L"Identity"] = L"51 4E 57";
  World badEvent = BaseWorld();
  badEvent[L"Events"] = {{L"Event1", L"100,replug,Bench2"}};
  World otherMessage = BaseWorld();
  otherMessage[L"Events"] = {{L"Event1", L"100,send,0x722"}};
  World oneParameter = BaseWorld();
  oneParameter[L"Events"] = {{L"Event1", L"100,send,0x720,1"}};
  World actionNotice = BaseWorld();
  actionNotice[L"Action.Program"] = {{L"Notify", L"0x720,0x723"}};
  World unnamedTrigger = BaseWorld();
  unnamedTrigger[L"Events"] = {{L"Event1", L"on:,plug,Bench3"}};
  World badTrigger = BaseWorld();
  badTrigger[L"Events"] = {{L"Event1", L"on:a\\b,plug,Bench3"}};
  World manyTriggers = BaseWorld();
  for (int i = 0; i < 64; ++i) {
    manyTriggers[L"Events"][L"Event" + std::to_wstring(i)] = L"on:t" + std::to_wstring(i) + L",plug,Bench3";
  }
  struct Case {
    const char* name;
    World world;
    const char16_t* access;
    int32_t mask;
    int32_t expected;
  } cases[] = {
      {"first call", BaseWorld(), kAccess, 0, 0},
      {"second call", BaseWorld(), kAccess, 513, 0},
      {"wrong access string", BaseWorld(), u"tesvar0station16", 513, code::kAccessDenied},
      {"null access string", BaseWorld(), nullptr, 513, code::kBadArgument},
      {"scripted answer for mask 513", scripted, kAccess, 513, 0x41},
      {"scripted answer only for mask 513", scripted, kAccess, 0, 0},
      {"identity of fewer than 20 bytes", badWriter, kAccess, 513, code::kWorldInvalid},
      {"unknown event", badEvent, kAccess, 513, code::kWorldInvalid},
      {"sent message other than 0x720 and 0x721", otherMessage, kAccess, 513, code::kWorldInvalid},
      {"sent message with one parameter", oneParameter, kAccess, 513, code::kWorldInvalid},
      {"action notice other than 0x720 and 0x721", actionNotice, kAccess, 513, code::kWorldInvalid},
      {"trigger without a name", unnamedTrigger, kAccess, 513, code::kWorldInvalid},
      {"trigger name with a backslash", badTrigger, kAccess, 513, code::kWorldInvalid},
      {"more triggers than one wait takes", manyTriggers, kAccess, 513, code::kWorldInvalid},
  };
  for (const Case& c : cases) {
    Bench::Get().WriteWorld(c.world);
    EXPECT_EQ(z.InitialBrevant(window.Hwnd(), nullptr, c.access, c.mask), c.expected) << c.name;
  }
  Bench::Get().RemoveWorld();
  EXPECT_EQ(z.InitialBrevant(window.Hwnd(), nullptr, kAccess, 513), code::kWorldMissing);
  EXPECT_EQ(z.GetWriterInformation(kWriterKindMask, nullptr), 0) << "not initialised: no writers";
}

TEST_F(BrevantTest, WriterListFollowsTheCountThenFillProtocol) {
  std::vector<WriterRecord> all = Writers();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(all[0].bytes + writer_record::kName), "QN-Writer");
  EXPECT_STREQ(reinterpret_cast<const char*>(all[0].bytes + writer_record::kConnection), "USB1");
  EXPECT_EQ(WriterKind(all[0]), 1);
  // The two literals join into one 40-digit string: 16 bytes, then the last 4.
  EXPECT_EQ(IdentityHex(all[0]), "514e57522d3100000000000000000000" "01020304");
  EXPECT_STREQ(reinterpret_cast<const char*>(all[1].bytes + writer_record::kName), "QN-Writer II");
  EXPECT_EQ(WriterKind(all[1]), 512);
  EXPECT_EQ(IdentityHex(all[1]), "514e57522d3200000000000000000000" "00000211");

  // The mask selects by kind bit: 512 and 1 each match one writer, 8 matches none in the base
  // world, and 0 selects nothing.
  struct Case {
    int32_t mask;
    size_t count;
  } cases[] = {{512, 1}, {1, 1}, {8, 0}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(Writers(c.mask).size(), c.count) << "mask " << c.mask;

  // The buffer is real and large enough for both writers, so the refusal can only come from the
  // mask: the last count was taken with mask 0, not 4.
  WriterRecord records[2];
  EXPECT_EQ(z.GetWriterInformation(4, records), code::kNoCount) << "a fill needs a count with the same mask";
}

TEST_F(BrevantTest, NotConnectedWriterIsListedWithAnEmptyPort) {
  World world = BaseWorld();
  // Without a Port key the writer stays in the list but counts as not connected.
  world[L"Writer.Bench1"].erase(L"Port");
  ASSERT_EQ(Init(world), 0);
  WriterRecord writer = Writer(0);
  EXPECT_FALSE(WriterConnected(writer));
  ChipDataFor(writer);
  // No firmware block has been written and no check has passed, yet both calls report the missing
  // connection, so that answer comes ahead of the firmware ones.
  EXPECT_EQ(z.UpdateFirmware(&writer, 1, &handle), code::kWriterNotConnected);
  EXPECT_EQ(Execute(writer, u"Program"), code::kWriterNotConnected);
}

// The answer is taken from the writer's own section if it has one, otherwise from the general
// Brevant section. In the last case the general answer is 0x12014 and the writer's own is 5, so 5
// is returned. The label follows the model and not the package: 332 for both first-model cases,
// 100 for both second-model cases.
TEST_F(BrevantTest, UpdateFirmwareAnswersTheWorldAndLogsTheBlock) {
  struct Case {
    const char* name;
    int writer;
    const wchar_t* worldAnswer;
    const wchar_t* writerAnswer;
    int32_t expected;
    const char* package;
    const char* label;
  } cases[] = {
      {"passes, first model", 0, L"0", nullptr, 0, "QFN32", "332"},
      {"operator question, second model", 1, L"0x12014", nullptr, 0x12014, "LQFP48", "100"},
      {"failure", 0, L"0x1a2b", nullptr, 0x1a2b, "QFN48", "332"},
      {"writer's own answer wins", 1, L"0x12014", L"5", 5, "QFN32", "100"},
  };
  for (const Case& c : cases) {
    World world = BaseWorld();
    world[L"Brevant"][L"FirmwareResult"] = c.worldAnswer;
    if (c.writerAnswer) world[c.writer == 0 ? L"Writer.Bench1" : L"Writer.Bench2"][L"FirmwareResult"] = c.writerAnswer;
    // Init also empties the log, which is why each round can expect exactly one firmware line.
    ASSERT_EQ(Init(world), 0);
    WriterRecord writer = Writer(c.writer);
    int32_t kind = WriterKind(writer);
    unsigned char* record = ChipDataFor(writer);
    sim::WriteFirmwareBlock(record, kind, 2, c.package);

    EXPECT_EQ(z.UpdateFirmware(&writer, kind, &handle), c.expected) << c.name;
    std::vector<LogFields> lines = Bench::Get().LogLines("firmware");
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0]["writer"], IdentityHex(writer)) << c.name;
    EXPECT_EQ(lines[0]["kind"], std::to_string(kind)) << c.name;
    EXPECT_EQ(lines[0]["package"], c.package) << c.name;
    EXPECT_EQ(lines[0]["label"], c.label) << c.name;
    EXPECT_EQ(lines[0]["buzzer"], "2") << c.name;
    // The flag is logged as it stood in the block at the time of the call, before a caller clears
    // it.
    EXPECT_EQ(lines[0]["check"], "1") << c.name;
    // Parsed as base 16, so the comparison does not depend on a 0x prefix or on letter case.
    EXPECT_EQ(std::stoul(lines[0]["result"], nullptr, 16), static_cast<unsigned long>(c.expected)) << c.name;
    TearDown();
  }
}

TEST_F(BrevantTest, UpdateFirmwareRefusesBadInput) {
  WriterRecord first = Writer(0);
  WriterRecord second = Writer(1);
  WriterRecord unknown = first;
  // XOR with 0xFF changes the byte whatever its value, here 0x04 to 0xFB. The record differs from
  // an attached writer in the last identity byte alone, so the match has to cover all 20 bytes.
  unknown.bytes[writer_record::kIdentity + 19] ^= 0xFF;
  ChipDataFor(first);
  ChipDataHandle empty{};
  // Each row spoils one argument and keeps the others valid, so the expected code belongs to that
  // argument.
  struct Case {
    const char* name;
    WriterRecord* writer;
    int32_t kind;
    ChipDataHandle* handle;
    int32_t expected;
  } cases[] = {
      {"null writer", nullptr, 1, &handle, code::kBadArgument},
      {"null handle", &first, 1, nullptr, code::kBadArgument},
      {"handle state 0", &first, 1, &empty, code::kBadHandle},
      {"writer not attached", &unknown, 1, &handle, code::kWriterNotAttached},
      {"kind of the other model", &first, 512, &handle, code::kBadKind},
      {"kind 1 for a second-model writer", &second, 1, &handle, code::kBadKind},
      {"kind other than 1 and 512", &first, 8, &handle, code::kBadKind},
  };
  for (const Case& c : cases) EXPECT_EQ(z.UpdateFirmware(c.writer, c.kind, c.handle), c.expected) << c.name;
  // A refused check leaves no firmware line, unlike a check that ran and failed.
  EXPECT_TRUE(Bench::Get().LogLines().empty());
}

TEST_F(BrevantTest, ExecuteWriterActionRefusesBadInput) {
  WriterRecord writer = Writer(0);
  WriterRecord unknown = writer;
  unknown.bytes[writer_record::kIdentity] ^= 0xFF;
  ChipDataFor(writer);
  ChipDataHandle empty{};
  // Copies the handle's bytes, not the record: `noMode` and `handle` point to the same chip data.
  ChipDataHandle noMode = handle;
  ChipDataHandle notChipData = handle;
  // Full record size, so the library can look for its marks in the zeros without reading past the
  // array. The pointer is swapped in the copy alone, so TearDown still releases the real record
  // through `handle`.
  unsigned char junk[sim::record::kRecordSize] = {};
  WritePtr(notChipData.bytes, chip_handle::kRecord, junk);
  // No firmware check has passed in this test, yet each row gets its own code, so these refusals
  // come before kFirmwareNotChecked.
  struct Case {
    const char* name;
    WriterRecord* writer;
    const char16_t* action;
    ChipDataHandle* handle;
    int32_t download;
    int32_t expected;
  } cases[] = {
      {"null writer", nullptr, u"Program", &handle, 0, code::kBadArgument},
      {"null action", &writer, nullptr, &handle, 0, code::kBadArgument},
      {"null handle", &writer, u"Program", nullptr, 0, code::kBadArgument},
      {"unknown action", &writer, u"Burn", &handle, 0, code::kUnknownAction},
      {"action names are exact", &writer, u"program", &handle, 0, code::kUnknownAction},
      {"download flag on another action", &writer, u"Program", &handle, 1, code::kBadArgument},
      {"DownloadFile without its flag", &writer, u"DownloadFile", &handle, 0, code::kBadArgument},
      {"handle state 0", &writer, u"Program", &empty, 0, code::kBadHandle},
      {"record not from the chip-data library", &writer, u"Program", &notChipData, 0, code::kBadHandle},
      {"writer not attached", &unknown, u"Program", &handle, 0, code::kWriterNotAttached},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(z.ExecuteWriterAction(c.writer, c.action, c.handle, c.download), c.expected) << c.name;
  }
  // This writes to the record shared with `handle`, so it has to come after the table, whose rows
  // need a valid mode. Mode 0 is answered as a bad handle, not as a mode mismatch.
  WriteI32(HandleRecord(noMode), chip_record::kConversionMode, 0);
  EXPECT_EQ(z.ExecuteWriterAction(&writer, u"Program", &noMode, 0), code::kBadHandle) << "mode not chosen";
  EXPECT_TRUE(Bench::Get().LogLines().empty()) << "refused calls execute nothing";
  EXPECT_TRUE(window.texts.empty());
}

// With the check passed, the missing download is the one thing left to refuse. Unlike the argument
// errors, this refusal also sends a text to the window, and the attempt does not count as a chip.
TEST_F(BrevantTest, SmartProgrammingNeedsADownloadedImage) {
  WriterRecord writer = Writer(0);
  ChipDataFor(writer);
  PassFirmwareCheck(writer);
  EXPECT_EQ(Execute(writer, u"ExecuteSmartProgramming"), code::kNoImage);
  ASSERT_EQ(window.texts.size(), 1u);
  EXPECT_EQ(window.texts[0], u"No image downloaded");
  EXPECT_TRUE(Bench::Get().LogLines("chip").empty());
}

TEST_F(BrevantTest, ChipLogRecordsWhatTheStationWrote) {
  struct Case {
    const char* name;
    int writer;
    uint64_t code;
    uint32_t serial;
    bool autoIncrement;
    uint8_t buzzer;
    const char* package;
    const char* voice;
    const char* label;
    const char* mode;
  } cases[] = {
      {"first model, auto-increment", 0, 0x0123456789ABCDEFull, 0x0FFFFFFF, true, 3, "QFN32", "0,-1,-1,,2,-1,-1",
       "332", "2"},
      {"second model, fixed serial", 1, 0xFFFFFFFF00000001ull, 0, false, 0, "LQFP48", ",,", "100", "3"},
  };
  for (const Case& c : cases) {
    // A fresh initialisation in each round restarts the chip numbering and forgets the download,
    // so both cases can expect chips 1 and 2.
    ASSERT_EQ(Init(BaseWorld()), 0);
    WriterRecord writer = Writer(c.writer);
    unsigned char* record = ChipDataFor(writer);
    PassFirmwareCheck(writer, c.buzzer, c.package);
    sim::WriteIdentification(record, c.code, c.serial, c.autoIncrement);
    WriteFixedText(record, chip_record::kVoiceText, chip_record::kVoiceTextSize, c.voice, std::strlen(c.voice));
    // Converts again after the identification and voice text were written. Together with the
    // conversion in ChipDataFor this makes the 2 expected in `conversions` below.
    ASSERT_EQ(k.UpdateCoverData(RecordDataHandle(record), &handle), 0);

    RunWhilePumping([&] {
      EXPECT_EQ(Execute(writer, u"DownloadFile"), 0);
      EXPECT_EQ(Execute(writer, u"DownloadSmartProgrammingSettings"), 0);
      EXPECT_EQ(Execute(writer, u"ExecuteSmartProgramming"), 0);
      EXPECT_EQ(Execute(writer, u"ExecuteSmartProgramming"), 0);
    });

    std::vector<LogFields> actions = Bench::Get().LogLines("action");
    ASSERT_EQ(actions.size(), 4u) << c.name;
    const char* expectedActions[] = {"DownloadFile", "DownloadSmartProgrammingSettings", "ExecuteSmartProgramming",
                                     "ExecuteSmartProgramming"};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(actions[i]["action"], expectedActions[i]) << c.name;
      EXPECT_EQ(actions[i]["download"], i == 0 ? "1" : "0") << c.name;
      EXPECT_EQ(actions[i]["result"], "0x0") << c.name;
      EXPECT_EQ(actions[i]["writer"], IdentityHex(writer)) << c.name;
    }

    // Four actions succeed, but a chip line is written for the two ExecuteSmartProgramming calls
    // alone.
    std::vector<LogFields> chips = Bench::Get().LogLines("chip");
    ASSERT_EQ(chips.size(), 2u) << c.name;
    LogFields& chip = chips[0];
    // Large enough with the terminator: 2 + 16 + 1 = 19 characters for the code and 2 + 8 + 1 = 11
    // for the serial.
    char code[24], serial[16];
    std::snprintf(code, sizeof code, "0x%016llx", static_cast<unsigned long long>(c.code));
    // Zero-padded to eight digits, so 0x0FFFFFFF is compared as "0x0fffffff" and serial 0 as
    // "0x00000000".
    std::snprintf(serial, sizeof serial, "0x%08x", c.serial);
    EXPECT_EQ(chip["writer"], IdentityHex(writer)) << c.name;
    EXPECT_EQ(chip["chip"], "1") << c.name;
    EXPECT_EQ(chip["code"], code) << c.name;
    EXPECT_EQ(chip["code_kinds"], "6,6") << c.name;
    EXPECT_EQ(chip["serial"], serial) << c.name;
    // Auto-increment shows in two fields that must agree: kind 4 with flag 1, or kind 6 with flag
    // 0 for a fixed serial.
    EXPECT_EQ(chip["serial_kind"], c.autoIncrement ? "4" : "6") << c.name;
    EXPECT_EQ(chip["serial_flag"], c.autoIncrement ? "1" : "0") << c.name;
    EXPECT_EQ(chip["entries"], "ok") << c.name;
    EXPECT_EQ(chip["voice"], c.voice) << c.name;
    EXPECT_EQ(chip["mode"], c.mode) << c.name;
    EXPECT_EQ(chip["package"], c.package) << c.name;
    EXPECT_EQ(chip["label"], c.label) << c.name;
    EXPECT_EQ(chip["buzzer"], std::to_string(c.buzzer)) << c.name;
    EXPECT_EQ(chip["conversions"], "2") << c.name;
    // Tells whether a download came since the previous chip, not whether an image is present: the
    // second chip uses the same image and logs 0.
    EXPECT_EQ(chip["downloaded"], "1") << c.name;
    EXPECT_EQ(chips[1]["chip"], "2") << c.name;
    EXPECT_EQ(chips[1]["downloaded"], "0") << "no download before the second chip: " << c.name;
    TearDown();
  }
}

// A wrong entry does not make the action fail. The chip is programmed with result 0, and the
// mistake shows in the log's `entries` field alone, so a caller has to read the log to notice it.
TEST_F(BrevantTest, ChipLogMarksEntriesTheStationGotWrong) {
  WriterRecord writer = Writer(0);
  unsigned char* record = ChipDataFor(writer);
  PassFirmwareCheck(writer);
  sim::WriteIdentification(record, 1, 2, false);
  // Spoils one address after WriteIdentification has filled the entries. No new conversion
  // follows, so the log judges the record as it stands when the action runs.
  WriteU8(record, chip_record::kIdentificationCode1 + identification_entry::kAddress, 0xF0);
  ASSERT_EQ(Execute(writer, u"DownloadFile"), 0);
  ASSERT_EQ(Execute(writer, u"ExecuteSmartProgramming"), 0);
  std::vector<LogFields> chips = Bench::Get().LogLines("chip");
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_EQ(chips[0]["entries"], "bad");
}

TEST_F(BrevantTest, FailingActionSendsItsMessageBeforeReturning) {
  World world = BaseWorld();
  // ResultOn 2 makes the second call fail and no other, so three chips give 0, 0x1A2B, 0.
  world[L"Action.ExecuteSmartProgramming"] = {{L"Result", L"0x1A2B"}, {L"ResultOn", L"2"},
                                              {L"Message", L"Verify failed"}};
  ASSERT_EQ(Init(world), 0);
  WriterRecord writer = Writer(0);
  ChipDataFor(writer);
  PassFirmwareCheck(writer);
  std::vector<int32_t> results;
  std::vector<size_t> textsOnReturn;
  RunWhilePumping([&] {
    EXPECT_EQ(Execute(writer, u"DownloadFile"), 0);
    for (int chip = 0; chip < 3; ++chip) {
      results.push_back(Execute(writer, u"ExecuteSmartProgramming"));
      // The number of texts is noted right after each call returns. Counting after the whole run
      // could not show whether the message came before or after the return.
      textsOnReturn.push_back(window.texts.size());
    }
  });
  EXPECT_EQ(results, (std::vector<int32_t>{0, 0x1A2B, 0}));
  EXPECT_EQ(textsOnReturn, (std::vector<size_t>{0, 1, 1})) << "the message arrives before the failing call returns";
  ASSERT_EQ(window.texts.size(), 1u);
  EXPECT_EQ(window.texts[0], u"Verify failed");
  std::vector<LogFields> actions = Bench::Get().LogLines("action");
  ASSERT_EQ(actions.size(), 4u);
  // Index 0 is the download, so the failing second chip is the third action line.
  EXPECT_EQ(actions[2]["result"], "0x1a2b");
  // Three attempts less the failed one: a failed action is logged as an action but not as a chip.
  EXPECT_EQ(Bench::Get().LogLines("chip").size(), 2u);
}

// A gang's sites fail each in their own way: a writer's own action section
// overrides the general one, and its calls are counted on their own.
TEST_F(BrevantTest, AWritersOwnActionsHaveTheirOwnDelayResultsAndCount) {
  World world = BaseWorld();
  // Bench1 has no section of its own and uses this one: its first call gives 0x11 and the other
  // five give 0.
  world[L"Action.ExecuteSmartProgramming"] = {{L"Result", L"0x11"}, {L"ResultOn", L"1"}};
  // Bench2 fails on each third call, so its calls 3 and 6 give 0x1A2B. Had the general section
  // also applied, its first call would have given 0x11; had the count been shared, Bench1's six
  // calls would have come first in it.
  world[L"Action.ExecuteSmartProgramming@Bench2"] = {{L"Result", L"0x1A2B"}, {L"ResultEvery", L"3"},
                                                     {L"Message", L"Socket worn"}};
  ASSERT_EQ(Init(world), 0);
  std::vector<int32_t> results;
  for (int w = 0; w < 2; ++w) {
    WriterRecord writer = Writer(w);
    ChipDataFor(writer);
    PassFirmwareCheck(writer, 0, w == 0 ? "QFN32" : "LQFP48");
    RunWhilePumping([&] {
      EXPECT_EQ(Execute(writer, u"DownloadFile"), 0);
      for (int chip = 0; chip < 6; ++chip) results.push_back(Execute(writer, u"ExecuteSmartProgramming"));
    });
    TearDown();
    // Back to state 0, so the next round and the final TearDown start from an empty handle.
    handle = ChipDataHandle{};
  }
  EXPECT_EQ(results, (std::vector<int32_t>{0x11, 0, 0, 0, 0, 0, 0, 0, 0x1A2B, 0, 0, 0x1A2B}));
  EXPECT_EQ(window.texts, (std::vector<std::u16string>{u"Socket worn", u"Socket worn"}));

  // A writer's own section is checked at initialisation like the general one, and a negative
  // ResultEvery makes the whole world invalid.
  world[L"Action.DownloadFile@Bench1"] = {{L"ResultEvery", L"-1"}};
  EXPECT_EQ(Init(world), code::kWorldInvalid);
}

// One device answers one program: a writer another process holds open
// refuses, and the writers this process opens stay its own until it ends.
TEST_F(BrevantTest, AWriterHeldOpenByAnotherProcessRefuses) {
  // A bench without Bench1 lets go of it, should an earlier test have opened it.
  World without = BaseWorld();
  without[L"Brevant"][L"Writers"] = L"Bench2";
  // Order matters: the first Init drops Bench1 and its lock, the second brings it back unopened.
  // Without the first, a lock kept from an earlier test would make the CreateFileW below fail.
  ASSERT_EQ(Init(without), 0);
  ASSERT_EQ(Init(BaseWorld()), 0);
  WriterRecord first = Writer(0);
  ChipDataFor(first);
  const std::wstring lockPath = Bench::Get().Folder() + L"SimWriter.Bench1.lock";
  // Share mode 0 denies other opens of the file. Windows applies this per handle, so a handle
  // opened in this same process has the effect of another process holding the writer.
  HANDLE other = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  unsigned char* record = HandleRecord(handle);
  // With a valid block written, the lock is the remaining reason for a refusal.
  sim::WriteFirmwareBlock(record, kWriterKindFirst, 0, "QFN32");
  EXPECT_EQ(z.UpdateFirmware(&first, kWriterKindFirst, &handle), code::kWriterInUse);
  const std::vector<LogFields> refused = Bench::Get().LogLines("in_use");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].at("name"), "QN-Writer");
  EXPECT_EQ(refused[0].at("call"), "firmware");
  // The lock must be released first, because PassFirmwareCheck expects the check to go through.
  CloseHandle(other);

  PassFirmwareCheck(first);
  EXPECT_EQ(Execute(first, u"DownloadFile"), 0);
  // The same exclusive open now fails, since the library holds the file after using the writer.
  HANDLE later = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(later, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // If the open succeeds against expectation, the handle is closed so that this failure does not
  // lock the writer for later tests.
  if (later != INVALID_HANDLE_VALUE) CloseHandle(later);
}

TEST_F(BrevantTest, ScheduledPlugEventsChangeTheListAndNotifyTheWindow) {
  World world = BaseWorld();
  // The wide gap between the two events leaves time to take a count while one writer is attached,
  // before the second event arrives.
  world[L"Events"] = {{L"Event1", L"300,unplug,Bench2"}, {L"Event2", L"2000,plug,Bench3"}};
  ASSERT_EQ(Init(world), 0);

  ASSERT_TRUE(PumpUntil([&] { return window.changes >= 1; }));
  // 521 is 512 + 8 + 1, so that the kind 8 writer plugged in later is covered too.
  std::vector<WriterRecord> afterUnplug = Writers(521);
  ASSERT_EQ(afterUnplug.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(afterUnplug[0].bytes), "QN-Writer");

  // The count just taken says one writer; a plug event before the fill must
  // not make the fill write past a buffer of that size.
  ASSERT_EQ(z.GetWriterInformation(521, nullptr), 1);
  ASSERT_TRUE(PumpUntil([&] { return window.changes >= 2; }));
  // One slot more than the count promised. The second is filled with 0xAB, and its first and last
  // bytes are checked afterwards: the list now holds two writers, but the fill must stop at the
  // one that was counted.
  std::vector<WriterRecord> buffer(2);
  std::memset(buffer[1].bytes, 0xAB, sizeof buffer[1].bytes);
  EXPECT_EQ(z.GetWriterInformation(521, buffer.data()), 0);
  EXPECT_EQ(buffer[1].bytes[0], 0xAB);
  EXPECT_EQ(buffer[1].bytes[writer_record::kSize - 1], 0xAB);

  // A new count picks up the plugged writer.
  std::vector<WriterRecord> afterPlug = Writers(521);
  ASSERT_EQ(afterPlug.size(), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(afterPlug[1].bytes), "QN-Writer S");
  EXPECT_EQ(WriterKind(afterPlug[1]), 8);
  // Still 2: counting and filling the list do not notify the window.
  EXPECT_EQ(window.changes, 2);

  std::vector<LogFields> unplugs = Bench::Get().LogLines("unplug");
  std::vector<LogFields> plugs = Bench::Get().LogLines("plug");
  ASSERT_EQ(unplugs.size(), 1u);
  ASSERT_EQ(plugs.size(), 1u);
  EXPECT_EQ(unplugs[0]["name"], "QN-Writer II");
  EXPECT_EQ(plugs[0]["name"], "QN-Writer S");
}

// Another program starting on the bench after a plug event finds the writer
// there on the bench's clock, and not on a clock of its own.
TEST_F(BrevantTest, OnTheBenchClockALaterInitialisationFindsThePassedEventsDone) {
  struct Case {
    const wchar_t* clock;
    size_t writersLater;
  };
  // On the bench clock the event at 300 has passed by the second Init, so Bench3 is there at once
  // and the count is 3. On the process clock time starts again with each Init, leaving 2. The
  // empty string stands for a world without the key, which behaves like the process clock.
  for (const Case c : {Case{L"bench", 3}, Case{L"process", 2}, Case{L"", 2}}) {
    // The bench clock lives in this file and outlasts an initialisation. Left over from an earlier
    // round, it would make the event look passed at the first Init.
    DeleteFileW((Bench::Get().Folder() + L"SimBenchClock.txt").c_str());
    World world = BaseWorld();
    if (*c.clock != 0) world[L"Brevant"][L"EventClock"] = c.clock;
    world[L"Events"] = {{L"Event1", L"300,plug,Bench3"}};
    ASSERT_EQ(Init(world), 0) << c.clock;
    EXPECT_EQ(Writers(521).size(), 2u) << c.clock;
    // Twice the event's time, so the event is well past when the library is initialised again.
    Sleep(600);
    ASSERT_EQ(Init(world), 0) << c.clock;
    EXPECT_EQ(Writers(521).size(), c.writersLater) << c.clock;
  }
  // Removed so that later tests do not continue on this clock.
  DeleteFileW((Bench::Get().Folder() + L"SimBenchClock.txt").c_str());
  World unknown = BaseWorld();
  unknown[L"Brevant"][L"EventClock"] = L"wall";
  EXPECT_NE(Init(unknown), 0);
}

// An event on a trigger waits for it however long: a later timed event goes
// ahead, another folder's trigger of the same name does nothing, and once
// set (through any spelling of the folder) the trigger's events happen in
// order and the window hears of them.
TEST_F(BrevantTest, ATriggeredEventHappensWhenItsTriggerIsSet) {
  World world = BaseWorld();
  world[L"Events"] = {{L"Event1", L"on:away,unplug,Bench2"},
                      {L"Event2", L"on:away,send,0x720,3,4"},
                      {L"Event3", L"on:back,plug,Bench3"},
                      {L"Event4", L"200,send,0x721"}};
  const std::wstring folder = Bench::Get().Folder();
  TriggerEvent elsewhere(folder + L"elsewhere\\", L"away");
  ASSERT_TRUE(elsewhere.Set());
  TriggerEvent away(OtherSpelling(folder), L"away");
  TriggerEvent back(folder, L"back");
  ASSERT_EQ(Init(world), 0);

  ASSERT_TRUE(PumpUntil([&] { return !window.notices.empty(); }));
  EXPECT_EQ(window.notices, (std::vector<Notice>{{0x721, 0, 0}})) << "only the timed event has happened";
  EXPECT_EQ(window.changes, 0);
  EXPECT_EQ(Writers(521).size(), 2u);

  ASSERT_TRUE(away.Set());
  ASSERT_TRUE(PumpUntil([&] { return window.notices.size() >= 2; }));
  EXPECT_EQ(window.changes, 1);
  EXPECT_EQ(window.notices[1], (Notice{0x720, 3, 4}));
  std::vector<WriterRecord> afterAway = Writers(521);
  ASSERT_EQ(afterAway.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(afterAway[0].bytes), "QN-Writer");
  std::vector<LogFields> unplugs = Bench::Get().LogLines("unplug");
  ASSERT_EQ(unplugs.size(), 1u);
  EXPECT_EQ(unplugs[0]["name"], "QN-Writer II");
  EXPECT_TRUE(Bench::Get().LogLines("plug").empty()) << "another trigger's event";

  ASSERT_TRUE(back.Set());
  ASSERT_TRUE(PumpUntil([&] { return window.changes >= 2; }));
  std::vector<WriterRecord> afterBack = Writers(521);
  ASSERT_EQ(afterBack.size(), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(afterBack[1].bytes), "QN-Writer S");
  EXPECT_EQ(Bench::Get().LogLines("plug").size(), 1u);
}

// A trigger set before a program initialises: on the bench's clock its
// writers are there at once, with no notice; on the program's own clock the
// event happens just after the initialisation.
TEST_F(BrevantTest, OnTheBenchClockATriggerSetBeforeTheInitialisationHasPassed) {
  TriggerEvent early(Bench::Get().Folder(), L"early");
  ASSERT_TRUE(early.Set());
  World world = BaseWorld();
  world[L"Events"] = {{L"Event1", L"on:early,plug,Bench3"}, {L"Event2", L"100,send,0x721"}};
  world[L"Brevant"][L"EventClock"] = L"bench";
  DeleteFileW((Bench::Get().Folder() + L"SimBenchClock.txt").c_str());
  ASSERT_EQ(Init(world), 0);
  EXPECT_EQ(Writers(521).size(), 3u);
  ASSERT_TRUE(PumpUntil([&] { return !window.notices.empty(); }));
  EXPECT_EQ(window.changes, 0);
  EXPECT_TRUE(Bench::Get().LogLines("plug").empty());
  DeleteFileW((Bench::Get().Folder() + L"SimBenchClock.txt").c_str());

  world[L"Brevant"].erase(L"EventClock");
  ASSERT_EQ(Init(world), 0);
  ASSERT_TRUE(PumpUntil([&] { return window.changes >= 1; }));
  EXPECT_EQ(Writers(521).size(), 3u);
  EXPECT_EQ(Bench::Get().LogLines("plug").size(), 1u);
}

TEST_F(BrevantTest, RepluggedWriterHasToDownloadAgain) {
  World world = BaseWorld();
  // Both events have the same time and take effect in listed order, unplug before plug; the window
  // receives a change for each.
  world[L"Events"] = {{L"Event1", L"1000,unplug,Bench1"}, {L"Event2", L"1000,plug,Bench1"}};
  ASSERT_EQ(Init(world), 0);
  WriterRecord writer = Writer(0);
  ChipDataFor(writer);
  PassFirmwareCheck(writer);
  ASSERT_EQ(Execute(writer, u"DownloadFile"), 0);
  ASSERT_TRUE(PumpUntil([&] { return window.changes >= 2; }));
  // The old record still finds the writer, as its identity is unchanged, and the flag in the chip
  // data is still 0. The refusal therefore comes from what the library remembers about the writer,
  // which unplugging wiped.
  EXPECT_EQ(Execute(writer, u"ExecuteSmartProgramming"), code::kFirmwareNotChecked) << "a new writer, unchecked";
  PassFirmwareCheck(writer);
  // With the check repeated, the next obstacle appears: the downloaded image was lost as well.
  EXPECT_EQ(Execute(writer, u"ExecuteSmartProgramming"), code::kNoImage);
}

TEST_F(BrevantTest, ChipDataMustBeConvertedForTheWritersModel) {
  World world = BaseWorld();
  world[L"Brevant"][L"Writers"] = L"Bench1,Bench2,Bench3";
  ASSERT_EQ(Init(world), 0);
  struct Case {
    const char* name;
    int writer;
    int32_t mode;
    int32_t expected;
  } cases[] = {
      {"kind 1 in mode 2", 0, 2, 0},    {"kind 1 in mode 3", 0, 3, code::kModeMismatch},
      {"kind 512 in mode 3", 1, 3, 0},  {"kind 512 in mode 2", 1, 2, code::kModeMismatch},
      {"kind 8 in mode 2", 2, 2, 0},    {"kind 8 in mode 3", 2, 3, code::kModeMismatch},
  };
  for (const Case& c : cases) {
    WriterRecord writer = Writers(521).at(c.writer);
    int32_t kind = WriterKind(writer) == kWriterKindSecond ? kWriterKindSecond : kWriterKindFirst;
    unsigned char* record = ChipDataFor(writer);
    // The check is passed while the mode still fits, because UpdateFirmware refuses a wrong mode
    // too. Changing the mode afterwards lets the action show its own refusal.
    PassFirmwareCheck(writer);
    WriteI32(record, chip_record::kConversionMode, c.mode);
    EXPECT_EQ(Execute(writer, u"DownloadFile"), c.expected) << c.name;
    // Writes the block anew, since PassFirmwareCheck had cleared its flag.
    sim::WriteFirmwareBlock(record, kind, 0, "QFN32");
    EXPECT_EQ(z.UpdateFirmware(&writer, kind, &handle), c.expected) << c.name;
    // A fitting mode leaves two lines, one for the action and one for the check.
    EXPECT_EQ(Bench::Get().LogLines().size(), c.expected == 0 ? 2u : 0u) << "refused calls leave no line: " << c.name;
    TearDown();
  }
}

// Goes through the steps of PassFirmwareCheck by hand so that each can be left out in turn. An
// action needs a check by this writer, on this chip data, with a passable answer and the flag back
// at 0.
TEST_F(BrevantTest, ActionsNeedAPassedFirmwareCheckOfThisWriterAndChipData) {
  World world = BaseWorld();
  world[L"Writer.Bench1"][L"FirmwareResult"] = L"0x12014";
  world[L"Writer.Bench2"][L"FirmwareResult"] = L"5";
  ASSERT_EQ(Init(world), 0);
  WriterRecord first = Writer(0);
  WriterRecord second = Writer(1);
  unsigned char* record = ChipDataFor(first);
  EXPECT_EQ(Execute(first, u"DownloadFile"), code::kFirmwareNotChecked) << "no check yet";

  sim::WriteFirmwareBlock(record, 1, 0, "QFN32");
  ASSERT_EQ(z.UpdateFirmware(&first, 1, &handle), kFirmwareAskOperator);
  EXPECT_EQ(Execute(first, u"DownloadFile"), code::kFirmwareNotChecked) << "question not confirmed: flag still 1";
  WriteI32(RecordFirmwareBlock(record), firmware_block::kCheckFlag, 0);
  EXPECT_EQ(Execute(first, u"DownloadFile"), 0) << "question confirmed";

  // Switches to the second writer's mode, so that the refusal below is due to the check and not to
  // a mode mismatch.
  WriteI32(record, chip_record::kConversionMode, kConversionModeSecondWriter);
  EXPECT_EQ(Execute(second, u"DownloadFile"), code::kFirmwareNotChecked) << "another writer's check does not count";
  sim::WriteFirmwareBlock(record, 512, 0, "QFN32");
  ASSERT_EQ(z.UpdateFirmware(&second, 512, &handle), 5);
  // Clearing the flag confirms a question but does not turn a failed answer, here 5, into a pass.
  WriteI32(RecordFirmwareBlock(record), firmware_block::kCheckFlag, 0);
  EXPECT_EQ(Execute(second, u"DownloadFile"), code::kFirmwareNotChecked) << "failed check";

  TearDown();
  // New chip data from the same writer: the check it passed earlier belonged to the released data.
  record = ChipDataFor(first);
  EXPECT_EQ(Execute(first, u"DownloadFile"), code::kFirmwareNotChecked) << "checked on other chip data";
  // Six actions were tried and one was accepted. The log has not been emptied since Init, so it
  // covers all of them.
  EXPECT_EQ(Bench::Get().LogLines("action").size(), 1u) << "refused actions leave no line";
}

TEST_F(BrevantTest, NoticesAreSentAtTheScriptedMoments) {
  World world = BaseWorld();
  // Parameters left out are sent as 0, and a negative lparam keeps its sign.
  world[L"Events"] = {{L"Event1", L"100,send,0x720"}, {L"Event2", L"200,send,0x721,5,-7"}};
  world[L"Action.ExecuteSmartProgramming"] = {{L"Notify", L"0x721,0x720"}};
  ASSERT_EQ(Init(world), 0);
  // The line is written once the window has answered, so wait for the log.
  ASSERT_TRUE(PumpUntil([&] { return Bench::Get().LogLines("notice").size() >= 2; }));
  EXPECT_EQ(window.notices, (std::vector<Notice>{{0x720, 0, 0}, {0x721, 5, -7}}));
  std::vector<LogFields> scheduled = Bench::Get().LogLines("notice");
  ASSERT_EQ(scheduled.size(), 2u);
  EXPECT_EQ(scheduled[1]["message"], "0x721");
  EXPECT_EQ(scheduled[1]["wparam"], "5");
  EXPECT_EQ(scheduled[1]["lparam"], "-7");
  EXPECT_EQ(scheduled[1]["answer"], "0");

  WriterRecord writer = Writer(0);
  ChipDataFor(writer);
  // This empties the log but not `window.notices`. The log lines below therefore count from 0,
  // while the window's list goes on from the two scheduled notices.
  PassFirmwareCheck(writer);
  std::vector<size_t> noticesOnReturn;
  RunWhilePumping([&] {
    EXPECT_EQ(Execute(writer, u"DownloadFile"), 0);
    noticesOnReturn.push_back(window.notices.size());
    EXPECT_EQ(Execute(writer, u"ExecuteSmartProgramming"), 0);
    noticesOnReturn.push_back(window.notices.size());
  });
  // The download adds nothing to the 2 already there; the programming action adds its two, giving
  // 4.
  EXPECT_EQ(noticesOnReturn, (std::vector<size_t>{2, 4})) << "only the scripted action sends, before it returns";
  // Sent in the order in which the Notify key lists them, 0x721 first.
  EXPECT_EQ(window.notices[2], (Notice{0x721, 0, 0}));
  EXPECT_EQ(window.notices[3], (Notice{0x720, 0, 0}));
  std::vector<LogFields> sent = Bench::Get().LogLines("notice");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["message"], "0x721");
  EXPECT_EQ(sent[0]["action"], "ExecuteSmartProgramming");
  EXPECT_EQ(sent[0]["writer"], IdentityHex(writer));
  EXPECT_EQ(sent[1]["message"], "0x720");
}

// A text without a translation comes back unchanged with 0. An unknown language also returns the
// original text, but with an error code, so the caller has something to show either way. With
// capacity 7 the text is cut to the six letters of "Verify" plus the terminator, and the call
// reports kBufferTooSmall.
TEST_F(BrevantTest, GetMessageTranslatesItsOwnTexts) {
  struct Case {
    const char16_t* text;
    const char16_t* language;
    int32_t capacity;
    int32_t expected;
    std::u16string shown;
  } cases[] = {
      {u"Verify failed", u"English", 1000, 0, u"Verify failed"},
      {u"Verify failed", u"Simplified Chinese", 1000, 0, u"校验失败"},
      {u"Verify failed", u"Traditional Chinese", 1000, 0, u"校驗失敗"},
      {u"Socket 3 is open", u"Traditional Chinese", 1000, 0, u"Socket 3 is open"},
      {u"", u"Simplified Chinese", 1000, 0, u""},
      {u"Verify failed", u"Klingon", 1000, code::kUnknownLanguage, u"Verify failed"},
      {u"Verify failed", u"English", 7, code::kBufferTooSmall, u"Verify"},
  };
  for (const Case& c : cases) {
    // The buffer is 1000 long even when a smaller capacity is passed, so an overrun would show up
    // as a longer text instead of damaging memory.
    std::vector<char16_t> buffer(1000, u'\0');
    EXPECT_EQ(z.GetMessage(c.text, c.language, buffer.data(), c.capacity), c.expected);
    EXPECT_EQ(std::u16string(buffer.data()), c.shown);
  }
  char16_t buffer[8] = {};
  EXPECT_EQ(z.GetMessage(nullptr, u"English", buffer, 8), code::kBadArgument);
  EXPECT_EQ(z.GetMessage(u"x", nullptr, buffer, 8), code::kBadArgument);
  EXPECT_EQ(z.GetMessage(u"x", u"English", nullptr, 8), code::kBadArgument);
  EXPECT_EQ(z.GetMessage(u"x", u"English", buffer, 0), code::kBadArgument);
}

// The answer is kNotSupported even though the handle is still empty, which UpdateFirmware would
// refuse with kBadHandle.
TEST_F(BrevantTest, UpdateFirmwareExIsNotSupported) {
  WriterRecord writer = Writer(0);
  EXPECT_EQ(z.UpdateFirmwareEx(&writer, 1, &handle, 0), code::kNotSupported);
}

}  // namespace

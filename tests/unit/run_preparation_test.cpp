/*
 * Checks the bytes that run preparation writes into raw memory: the firmware block, the
 * identification entries and the voice text of a chip record. Each test fills buffers of its own,
 * calls the function and reads the fields back at fixed offsets, so a shifted layout fails here.
 */
#include "actions/run_preparation.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "devices/chip_data_abi.h"

namespace tesvar {
namespace {

namespace dev = devices;
namespace rec = devices::chip_record;

std::string TextAt(const unsigned char* base, size_t offset) { return reinterpret_cast<const char*>(base + offset); }

TEST(RunPreparation, FirmwareBlockLayoutFollowsTheConversionMode) {
  // Filled with 0xEE and not with zeros, so that a byte left alone can be told from one that was
  // cleared.
  std::vector<unsigned char> block(dev::firmware_block::kMinimumSize + 8, 0xEE);
  ASSERT_TRUE(FillFirmwareBlock(block.data(), 2, "QFN32", 2));
  EXPECT_EQ(block[0], 2);
  EXPECT_EQ(dev::ReadI32(block.data(), 28), 1);
  EXPECT_EQ(TextAt(block.data(), 32), "QFN32");
  EXPECT_EQ(TextAt(block.data(), 1032), "332");

  // Without this refill byte 32 would still hold the 'Q' of the first call.
  std::fill(block.begin(), block.end(), 0xEE);
  ASSERT_TRUE(FillFirmwareBlock(block.data(), 3, "LQFP48", 3));
  EXPECT_EQ(block[32], 0xEE);  // mode 3 leaves byte 32 untouched
  EXPECT_EQ(TextAt(block.data(), 33), "LQFP48");
  EXPECT_EQ(TextAt(block.data(), 1033), "100");
  EXPECT_EQ(block[0], 3);

  // In mode 2 the package text lies from byte 32 up to the next text at 1032. That is 1000 bytes,
  // so 999 characters and the closing zero are the most that fit.
  EXPECT_FALSE(FillFirmwareBlock(block.data(), 2, std::string(1000, 'P'), 0));
  EXPECT_TRUE(FillFirmwareBlock(block.data(), 2, std::string(999, 'P'), 0));
}

TEST(RunPreparation, IdentificationEntriesCarryCodeAndSerial) {
  std::vector<unsigned char> record(rec::kMinimumSize, 0);
  // The code is split in two: its low half 89ABCDEF goes into the first entry and its high half
  // 01234567 into the second.
  PatchIdentificationEntries(record.data(), 0x0123456789ABCDEFull, 0x1234567, true);
  const unsigned char* e0 = record.data() + rec::kIdentificationCode0;
  const unsigned char* e1 = record.data() + rec::kIdentificationCode1;
  const unsigned char* sn = record.data() + rec::kIdentificationSerial;
  EXPECT_EQ(dev::ReadU32(e0, 20), 0x89ABCDEFu);
  EXPECT_EQ(dev::ReadU32(e1, 20), 0x01234567u);
  EXPECT_EQ(dev::ReadU32(sn, 20), 0x1234567u);
  const unsigned char expectedHead[] = {6, 0, 0, 0, 1, 0, 0, 0, 0xF0, 0x07, 0x00, 0x20, 0x33, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(e0, expectedHead, sizeof expectedHead), 0);
  EXPECT_EQ(e1[8], 0xF4);
  EXPECT_EQ(sn[8], 0xF8);
  EXPECT_EQ(dev::ReadI32(sn, 0), 4);
  EXPECT_EQ(sn[24], 1);

  // This serial has 36 bits and only the low 32 reach the entry. Patching the same record again
  // also shows that the earlier values are replaced.
  PatchIdentificationEntries(record.data(), 0, 0xFFFFFFFFFull, false);
  EXPECT_EQ(dev::ReadI32(sn, 0), 6);
  EXPECT_EQ(sn[24], 0);
  EXPECT_EQ(dev::ReadU32(sn, 20), 0xFFFFFFFFu);
}

TEST(RunPreparation, VoiceSettingText) {
  // Each flag fills its own group; one that is off leaves its place empty but keeps the comma, so
  // three of them leave two commas.
  EXPECT_EQ(VoiceSettingText(true, true, true), "0,-1,-1,1,-1,-1,2,-1,-1");
  EXPECT_EQ(VoiceSettingText(false, false, false), ",,");
  EXPECT_EQ(VoiceSettingText(true, false, true), "0,-1,-1,,2,-1,-1");
}

TEST(RunPreparation, VoiceTextIsWrittenOnlyWhenTheOptionAllowsIt) {
  const struct {
    const char16_t* name;
    uint16_t type;
    bool written;
  } cases[] = {{u"SPEAKER", 1, true}, {u"SPEAKER", 2, true}, {u"SPEAKER", 3, false},
               {u"VOICE", 1, false},  {u"voice", 2, false},  {u"", 1, true}};
  for (const auto& c : cases) {
    std::vector<unsigned char> area(dev::options_entry::kMinimumAreaSize, 0);
    std::vector<unsigned char> record(rec::kMinimumSize, 0);
    dev::WritePtr(record.data(), rec::kOptionsArea, area.data());
    unsigned char* entry = area.data() + dev::options_entry::kEntryOffset;
    std::memcpy(entry, c.name, std::char_traits<char16_t>::length(c.name) * 2);
    dev::WriteU16(entry, 32, c.type);
    dev::WriteI32(entry, 48, 1);
    // With only these two fields set, the expected text has its first and third groups and an
    // empty second one.
    dev::WriteI32(entry, 76, 1);
    // The four bytes include the closing zero. A text that is already there shows whether the
    // field was touched at all.
    std::memcpy(record.data() + rec::kVoiceText, "old", 4);
    PatchVoiceSetting(record.data());
    EXPECT_EQ(TextAt(record.data(), rec::kVoiceText), c.written ? "0,-1,-1,,2,-1,-1" : "old")
        << static_cast<int>(c.type);
  }
}

}  // namespace
}  // namespace tesvar

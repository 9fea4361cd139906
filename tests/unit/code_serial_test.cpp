/*
 * Checks the rules for the text of the manufacturer code and serial number fields. One table
 * drives three operations: clean-up when a field loses the focus, conversion between hexadecimal
 * and decimal, and the serial text after a good chip. Separate tests cover the bare successor,
 * generated codes and input masks. The two fields differ in range: a code uses the full 64 bits,
 * while a serial number ends at 0x0FFFFFFF, which is 268435455.
 */
#include "project/code_serial.h"

#include <gtest/gtest.h>

#include "controls/input_mask.h"
#include "project/fresh_code.h"

#include <set>
#include <vector>

namespace tesvar {
namespace {

std::string Narrow(TextView text) { return ToLatin1Lossy(text); }

constexpr int32_t H = kHexFormat;
constexpr int32_t D = kDecimalFormat;
constexpr IdField Code = IdField::Code;
constexpr IdField Serial = IdField::Serial;

enum class Op {
  Normalise,     // the field's text after losing the focus; nullptr: untouched
  ChangeFormat,  // the converted text offered to the field under the new format
  AfterSuccess,  // the serial text after a successful run, auto-increment on
  AfterSuccessNoStep,
};

// Which members count depends on op: newFormat and refusedByNewMask are read only for
// ChangeFormat, and a null expected has a meaning only for Normalise. The other operations compare
// expected directly, so it must point to text there.
struct ValueCase {
  Op op;
  IdField field;
  int32_t format;     // the field's format (the old one for a format change)
  int32_t newFormat;  // format change only
  const char16_t* text;
  const char16_t* expected;
  bool refusedByNewMask = false;  // format change: the field keeps its old text
};

// Bad input ends differently in each operation. Losing the focus turns decimal 12AB into the
// maximum, a format change reads the digits before the first bad one, so 12G4 becomes 0x12 or 18,
// and an out-of-range serial number steps to 0. Text in range is left as typed on losing the
// focus, with its leading zeros and lower case.
constexpr ValueCase kValueCases[] = {
    // Range rules on losing the focus.
    {Op::Normalise, Code, D, 0, u"18446744073709551615", nullptr},
    {Op::Normalise, Code, D, 0, u"18446744073709551616", u"18446744073709551615"},
    {Op::Normalise, Code, D, 0, u"99999999999999999999", u"18446744073709551615"},
    {Op::Normalise, Code, D, 0, u"12AB", u"18446744073709551615"},
    {Op::Normalise, Code, H, 0, u"ffff", nullptr},
    {Op::Normalise, Code, H, 0, u"000000000000FFFF", nullptr},
    {Op::Normalise, Code, H, 0, u"FFFFFFFFFFFFFFFF", nullptr},
    {Op::Normalise, Code, H, 0, u"1FFFFFFFFFFFFFFFF", u"FFFFFFFFFFFFFFFF"},
    {Op::Normalise, Serial, D, 0, u"268435455", nullptr},
    {Op::Normalise, Serial, D, 0, u"268435456", u"268435455"},
    {Op::Normalise, Serial, D, 0, u"999999999", u"268435455"},
    {Op::Normalise, Serial, 2, 0, u"999999999", u"268435455"},
    {Op::Normalise, Serial, H, 0, u"FFFFFFF", nullptr},
    {Op::Normalise, Serial, H, 0, u"0fffffff", nullptr},
    {Op::Normalise, Serial, H, 0, u"10000000", u"FFFFFFF"},
    {Op::Normalise, Serial, H, 0, u"999999999", u"FFFFFFF"},
    {Op::Normalise, Code, H, 0, u"", nullptr},
    {Op::Normalise, Code, D, 0, u"", nullptr},
    {Op::Normalise, Serial, H, 0, u"", nullptr},
    {Op::Normalise, Serial, D, 0, u"", nullptr},
    {Op::Normalise, Code, D, 0, u"0", nullptr},
    {Op::Normalise, Code, H, 0, u"0000", nullptr},
    {Op::Normalise, Serial, D, 0, u"0000", nullptr},
    {Op::Normalise, Serial, D, 0, u"000268435455", nullptr},
    // Format change: the code keeps 64 bits, the serial number its low 32.
    {Op::ChangeFormat, Code, H, D, u"00FF", u"255"},
    {Op::ChangeFormat, Code, D, H, u"255", u"FF"},
    {Op::ChangeFormat, Code, H, D, u"ffff", u"65535"},
    {Op::ChangeFormat, Code, H, D, u"FFFFFFFFFFFFFFFF", u"18446744073709551615"},
    {Op::ChangeFormat, Code, D, H, u"18446744073709551615", u"FFFFFFFFFFFFFFFF"},
    {Op::ChangeFormat, Code, D, H, u"4294967297", u"100000001"},
    {Op::ChangeFormat, Serial, D, H, u"4294967297", u"1"},
    {Op::ChangeFormat, Serial, D, H, u"268435455", u"FFFFFFF"},
    {Op::ChangeFormat, Serial, H, D, u"FFFFFFF", u"268435455"},
    {Op::ChangeFormat, Serial, D, H, u"999999999", u"3B9AC9FF", true},
    {Op::ChangeFormat, Serial, H, D, u"12G4", u"18"},
    {Op::ChangeFormat, Code, D, H, u"12A", u"C"},
    {Op::ChangeFormat, Code, H, D, u"", u""},
    {Op::ChangeFormat, Serial, D, H, u"", u""},
    {Op::ChangeFormat, Serial, H, D, u"0000", u"0"},
    // Stepping on after a good chip, and the canonical rewrite without it.
    {Op::AfterSuccess, Serial, H, 0, u"FFFFFFF", u"0"},
    {Op::AfterSuccess, Serial, D, 0, u"268435455", u"0"},
    {Op::AfterSuccess, Serial, D, 0, u"268435454", u"268435455"},
    {Op::AfterSuccess, Serial, D, 0, u"", u"1"},
    {Op::AfterSuccess, Serial, H, 0, u"00ab", u"AC"},
    {Op::AfterSuccess, Serial, H, 0, u"00F", u"10"},
    {Op::AfterSuccess, Serial, D, 0, u"999999999", u"0"},
    {Op::AfterSuccess, Serial, D, 0, u"18446744073709551615", u"0"},
    {Op::AfterSuccessNoStep, Serial, H, 0, u"00AB", u"AB"},
    {Op::AfterSuccessNoStep, Serial, D, 0, u"007", u"7"},
    {Op::AfterSuccessNoStep, Serial, D, 0, u"", u"0"},
};

TEST(CodeSerial, ValueRules) {
  for (const auto& c : kValueCases) {
    SCOPED_TRACE(Narrow(c.text) + " format " + std::to_string(c.format) + " field " +
                 (c.field == Code ? "code" : "serial"));
    switch (c.op) {
      case Op::Normalise: {
        // An empty optional means that the field needs no rewrite. Decimal serial 268435455 gives
        // none, while 268435456 gives the replacement 268435455.
        const auto replaced = NormalisedFieldText(c.field, c.text, c.format);
        if (c.expected == nullptr) {
          EXPECT_FALSE(replaced.has_value()) << Narrow(replaced.value_or(u""));
        } else {
          EXPECT_EQ(replaced, std::optional<Text>(c.expected));
        }
        break;
      }
      case Op::ChangeFormat: {
        const Text converted = ConvertedFieldText(c.field, c.text, c.format, c.newFormat);
        EXPECT_EQ(converted, c.expected);
        // The converted text is also offered to the mask of the new format. Decimal 999999999
        // converts to 3B9AC9FF, eight digits against the seven positions of the hexadecimal serial
        // mask, so it must not fit although the conversion succeeds.
        const FieldMask& m = FieldMaskOf(c.field, c.newFormat);
        controls::InputMask mask;
        ASSERT_TRUE(mask.SetMask(m.mask, m.inputTemplate));
        EXPECT_EQ(mask.TextFitsMask(converted), !c.refusedByNewMask);
        break;
      }
      case Op::AfterSuccess:
        // The text becomes a number and is written anew, which drops leading zeros and gives upper
        // case: hexadecimal 00ab steps to 0xAC and is written AC. Empty text counts as 0 and so
        // steps to 1.
        EXPECT_EQ(SerialTextAfterSuccess(c.text, c.format, true), c.expected);
        break;
      case Op::AfterSuccessNoStep:
        EXPECT_EQ(SerialTextAfterSuccess(c.text, c.format, false), c.expected);
        break;
    }
  }
}

// The plain successor of a serial number in range and the production cycle's
// 64-bit step are one rule; out-of-range values step to 0.
TEST(CodeSerial, SerialSuccessorWrapsAtTheTopOfTheRange) {
  // The rows sit on both sides of the wrap. 999999999 fits nine decimal positions but lies above
  // the range, so it must give 0 and not 1000000000.
  const struct {
    uint64_t value;
    uint64_t next;
  } cases[] = {
      {0, 1},
      {1, 2},
      {0x0FFFFFFE, 0x0FFFFFFF},
      {0x0FFFFFFF, 0},
      {0x10000000, 0},
      {999999999, 0},
      {UINT64_MAX, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SerialSuccessor(c.value), c.next) << c.value;
}

// Only the low eight bits of a draw count: 0x122 leaves 0x22 and 0x7FFF44 leaves 0x44, so the
// first row builds 0x8877665544332211. Draws of 0x100 to 0x800 have a zero low byte and give 0.
TEST(CodeSerial, RandomCodeTakesTheLowByteOfEachDrawFromLeastSignificantUp) {
  const struct {
    std::vector<int> draws;
    int32_t format;
    const char16_t* expected;
  } cases[] = {
      {{0x11, 0x122, 0x33, 0x7FFF44, 0x55, 0x66, 0x77, 0x88}, H, u"8877665544332211"},
      {{0x11, 0x122, 0x33, 0x7FFF44, 0x55, 0x66, 0x77, 0x88}, D, u"9833440827789222417"},
      {{0x01, 0, 0, 0, 0, 0, 0, 0}, H, u"1"},
      {{0, 0, 0, 0, 0, 0, 0, 0xFF}, H, u"FF00000000000000"},
      {{0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF}, D, u"18446744073709551615"},
      {{0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700, 0x800}, D, u"0"},
  };
  for (const auto& c : cases) {
    size_t drawn = 0;
    // at() throws on a ninth draw, and the count check below catches fewer than eight.
    const Text code = RandomManufacturerCode(c.format, [&] { return c.draws.at(drawn++); });
    EXPECT_EQ(code, c.expected);
    EXPECT_EQ(drawn, 8u);
  }
}

// Starts within one second (two stations, a script running TesvarCmd twice)
// must not share the default project's "fresh" code.
TEST(CodeSerial, FreshCodesOfStartsWithinOneSecondDiffer) {
  std::set<Text> codes;
  // The second argument stays at 4242, so the codes must differ by something else. The set drops
  // duplicates, and its size stays below 200 if two codes agree.
  for (int start = 0; start < 200; ++start) codes.insert(FreshManufacturerCode(kHexFormat, 4242));
  EXPECT_EQ(codes.size(), 200u);
  EXPECT_NE(FreshManufacturerCode(kDecimalFormat, 1), FreshManufacturerCode(kDecimalFormat, 2));
}

TEST(CodeSerial, MasksFollowFieldAndFormat) {
  // The positions follow the widest value of the field: 64 bits need 16 hexadecimal or 20 decimal
  // digits, a serial number 7 or 9.
  const struct {
    IdField field;
    int32_t format;
    char16_t letter;
    size_t positions;
    const char16_t* tipKey;
  } cases[] = {
      {Code, H, u'H', 16, u"IDS_MANU_RANGE_HEX_TIPS"},
      {Code, D, u'D', 20, u"IDS_MANU_RANGE_DEC_TIPS"},
      {Code, 3, u'D', 20, u"IDS_MANU_RANGE_DEC_TIPS"},
      {Serial, H, u'H', 7, u"IDS_SN_RANGE_HEX_TIPS"},
      {Serial, D, u'D', 9, u"IDS_SN_RANGE_DEC_TIPS"},
  };
  for (const auto& c : cases) {
    const FieldMask& m = FieldMaskOf(c.field, c.format);
    EXPECT_EQ(m.mask, Text(c.positions, c.letter));
    EXPECT_EQ(m.inputTemplate, Text(c.positions, u'_'));
    EXPECT_EQ(m.tipKey, TextView(c.tipKey));
  }
}

}  // namespace
}  // namespace tesvar

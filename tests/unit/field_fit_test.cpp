// What the entry fields hold when a project is shown: the same rule for the
// window and the command line, since both put texts through the core.
#include <gtest/gtest.h>

#include "common/utf8_text.h"
#include "core/field_rules.h"
#include "fake_station.h"

namespace tesvar {
namespace {

struct FitCase {
  IdField field;
  int32_t format;
  const char16_t* text;
  bool fits;
  const char16_t* held;  // the field's text afterwards; the old one when refused
};

constexpr char16_t kOldCode[] = u"1234";  // the same value in either format
constexpr char16_t kOldSerial[] = u"100";

const FitCase kCases[] = {
    {IdField::Code, kHexFormat, u"0x1234", false, kOldCode},
    {IdField::Code, kHexFormat, u"12345678901234567", false, kOldCode},  // 17 digits
    {IdField::Code, kHexFormat, u" 1234", false, kOldCode},
    {IdField::Code, kHexFormat, u"00aB", true, u"00aB"},                  // kept as typed
    {IdField::Code, kHexFormat, u"FFFFFFFFFFFFFFFF", true, u"FFFFFFFFFFFFFFFF"},
    {IdField::Code, kDecimalFormat, u"12A", false, kOldCode},
    {IdField::Code, kDecimalFormat, u"18446744073709551616", true, u"18446744073709551615"},  // above 2^64 - 1
    {IdField::Code, kDecimalFormat, u"184467440737095516150", false, kOldCode},              // 21 digits
    {IdField::Serial, kDecimalFormat, u"12a", false, kOldSerial},
    {IdField::Serial, kDecimalFormat, u"-5", false, kOldSerial},
    {IdField::Serial, kDecimalFormat, u"268435456", true, u"268435455"},
    {IdField::Serial, kDecimalFormat, u"", true, u""},
    {IdField::Serial, kHexFormat, u"fffffff", true, u"fffffff"},
    {IdField::Serial, kHexFormat, u"10000000", false, kOldSerial},  // 8 digits
};

TEST(FieldFit, TheCoreDecidesWhatAFieldHolds) {
  for (const FitCase& c : kCases) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(core::FieldTextFits(c.field, c.format, c.text), c.fits);

    testing::FakeDevices devices;
    testing::FakeView view;
    view.code = kOldCode;
    view.serial = kOldSerial;
    core::ProductionStation station(devices, view, view);
    core::ProjectValues& project = station.Project();
    project.codeFormat = c.field == IdField::Code ? c.format : kHexFormat;
    project.snFormat = c.field == IdField::Serial ? c.format : kDecimalFormat;
    project.code = c.field == IdField::Code ? Text(c.text) : Text(kOldCode);
    project.serial = c.field == IdField::Serial ? Text(c.text) : Text(kOldSerial);

    const std::optional<IdField> misfit = station.ShowProjectFields();
    EXPECT_EQ(misfit.has_value(), !c.fits);
    if (misfit) EXPECT_EQ(*misfit, c.field);
    EXPECT_EQ(view.FieldText(c.field), Text(c.held));
  }
}

}  // namespace
}  // namespace tesvar

/*
 * Table-driven checks of the two steps that turn a chip's package text into a selection: splitting
 * the text of a chip record into names, then matching those names against a package list to get
 * the items to offer and the index to select. Where a test has a table, one loop runs the rows and
 * a failure prints the row's text or description. The tests share no state and can run in any
 * order.
 */
#include "controls/package_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devices/chip_data_abi.h"
#include "devices/package_names.h"

namespace tesvar {
namespace {

using Names = std::vector<std::string>;
using Texts = std::vector<Text>;

// A run of separators counts as one, and separators at either end add no empty name, so ",, QFN32
// ,\t\r\nQFN48,, " gives two names. Order and duplicates are kept, and a text of nothing but
// separators gives an empty list.
TEST(PackageNames, CommasBlanksOrBothSeparateTheChipsNames) {
  const struct {
    const char* text;
    Names expected;
  } cases[] = {
      {"QFN32,QFN48,LQFP48", {"QFN32", "QFN48", "LQFP48"}},
      {"QFN32 QFN48 LQFP48", {"QFN32", "QFN48", "LQFP48"}},
      {"QFN32, QFN48 ,LQFP48", {"QFN32", "QFN48", "LQFP48"}},
      {",, QFN32 ,\t\r\nQFN48,, ", {"QFN32", "QFN48"}},
      {"QFN32,QFN32", {"QFN32", "QFN32"}},
      {"QFN32", {"QFN32"}},
      {"", {}},
      {" ,\t, ", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(devices::SplitPackageNames(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(PackageNames, RecordTextEndsAtItsNulOrAtTheEndOfTheField) {
  namespace rec = devices::chip_record;
  // The fill leaves no zero byte, so the terminator written below is the one that ends the text.
  std::vector<unsigned char> record(rec::kMinimumSize + 16, 'X');
  const std::string text = "QFN32,QFN48";
  std::copy(text.begin(), text.end(), record.begin() + rec::kPackageText);
  record[rec::kPackageText + text.size()] = 0;
  EXPECT_EQ(devices::RecordPackageText(record.data()), text);

  // With the terminator gone, the reader must stop at the field's size, although more 'X' bytes
  // follow.
  record[rec::kPackageText + text.size()] = 'X';
  EXPECT_EQ(devices::RecordPackageText(record.data()).size(), rec::kPackageTextSize);
}

TEST(PackageChoice, OffersTheChipsNamesThatThePackageListKnows) {
  const Texts list{u"QFN32", u"QFN48", u"LQFP48"};
  const struct {
    const char* what;
    Texts chip;
    Texts packageList;
    const char16_t* selected;
    Texts items;
    // Position in the offered items, not among the chip's names: once SOP8 is skipped, LQFP48 is
    // the chip's third name but has index 1. A name offered twice selects the later one, and no
    // match gives nullopt rather than 0.
    std::optional<size_t> index;
  } cases[] = {
      {"all known, incoming selected", {u"QFN32", u"QFN48", u"LQFP48"}, list, u"QFN48",
       {u"QFN32", u"QFN48", u"LQFP48"}, 1},
      {"chip order, not list order", {u"LQFP48", u"QFN32"}, list, u"QFN32", {u"LQFP48", u"QFN32"}, 1},
      {"unknown name skipped", {u"QFN32", u"SOP8", u"LQFP48"}, list, u"LQFP48", {u"QFN32", u"LQFP48"}, 1},
      {"name held twice offered twice, last selected", {u"QFN32", u"QFN48", u"QFN32"}, list, u"QFN32",
       {u"QFN32", u"QFN48", u"QFN32"}, 2},
      {"case ignored, list spelling shown", {u"qfn48", u"Lqfp48"}, {u"QFN48", u"lqfp48"}, u"LQFP48",
       {u"QFN48", u"lqfp48"}, 1},
      {"first list entry of a name wins", {u"QFN32"}, {u"Qfn32", u"QFN32"}, u"QFN32", {u"Qfn32"}, 0},
      {"incoming not offered", {u"QFN32", u"QFN48"}, list, u"SOP8", {u"QFN32", u"QFN48"}, std::nullopt},
      {"incoming only known to the list", {u"QFN32"}, list, u"LQFP48", {u"QFN32"}, std::nullopt},
      {"no incoming package", {u"QFN32"}, list, u"", {u"QFN32"}, std::nullopt},
      {"incoming is no prefix match", {u"QFN32"}, list, u"QFN", {u"QFN32"}, std::nullopt},
      {"empty package list", {u"QFN32"}, {}, u"QFN32", {}, std::nullopt},
      {"no chip names", {}, list, u"QFN32", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const PackageOffer offer = OfferPackages(c.chip, c.packageList, c.selected);
    EXPECT_EQ(offer.items, c.items) << c.what;
    EXPECT_EQ(offer.selected, c.index) << c.what;
  }
}

}  // namespace
}  // namespace tesvar

/*
 * Checks how station ids are made and how an id file is tied to one computer. StationIdFileText
 * writes an id together with a computer name, and StationIdFor gives the id back only if the text
 * has the exact expected shape and the name matches, letter case aside. In the other cases it
 * returns nullopt.
 */
#include "records/station_id.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tesvar::records {
namespace {

TEST(StationId, NewIdsAre32HexDigitsAndDiffer) {
  // A set drops repeats, so its size reaches 50 only if no two ids are equal.
  std::set<std::string> made;
  for (int i = 0; i < 50; ++i) {
    const std::string id = NewStationId();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    made.insert(id);
  }
  EXPECT_EQ(made.size(), 50u);
}

TEST(StationId, AFileWrittenForAComputerGivesItsIdBackToThatComputerOnly) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  const std::string text = StationIdFileText(id, "Line-7.plant.example");
  EXPECT_EQ(StationIdFor(text, "Line-7.plant.example"), id);
  EXPECT_EQ(StationIdFor(text, "LINE-7.PLANT.EXAMPLE"), id);
  // A cloned image renamed, or a long name cut to the same 15 characters.
  EXPECT_EQ(StationIdFor(text, "Line-8.plant.example"), std::nullopt);
  EXPECT_EQ(StationIdFor(text, "Line-7.plant.exa"), std::nullopt);
  // An empty computer name matches nothing, so a caller without a name gets no id.
  EXPECT_EQ(StationIdFor(text, ""), std::nullopt);
}

TEST(StationId, AFileOfAnotherShapeIsNotOurs) {
  const std::string good = "0123456789abcdef0123456789abcdef";
  // Where a case has a computer line it names PC, the name asked for below, so the refusal comes
  // from the shape alone: first line, id of 31 or 33 digits, capitals, a letter that is no hex
  // digit, swapped or extra lines, or no final line end.
  const std::string cases[] = {
      "",
      "Tesvar station id 1\r\n",
      "Tesvar station id 2\r\nid=" + good + "\r\ncomputer=PC\r\n",
      "Tesvar station id 1\r\nid=" + good.substr(1) + "\r\ncomputer=PC\r\n",
      "Tesvar station id 1\r\nid=" + good + "0\r\ncomputer=PC\r\n",
      "Tesvar station id 1\r\nid=0123456789ABCDEF0123456789abcdef\r\ncomputer=PC\r\n",
      "Tesvar station id 1\r\nid=0123456789abcdeg0123456789abcdef\r\ncomputer=PC\r\n",
      "Tesvar station id 1\r\ncomputer=PC\r\nid=" + good + "\r\n",
      "Tesvar station id 1\r\nid=" + good + "\r\ncomputer=PC\r\nid=" + good + "\r\n",
      "Tesvar station id 1\r\nid=" + good + "\r\ncomputer=PC",
      "Tesvar station id 1\r\nid=" + good + "\r\ncomputer=PC\r\nmore\r\n",
  };
  for (const std::string& text : cases) EXPECT_EQ(StationIdFor(text, "PC"), std::nullopt) << text;
  // Written by hand with Unix line ends: still the same file.
  EXPECT_EQ(StationIdFor("Tesvar station id 1\nid=" + good + "\ncomputer=PC\n", "PC"), good);
}

}  // namespace
}  // namespace tesvar::records

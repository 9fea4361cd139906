#pragma once
// One CSV field as a spreadsheet program opens it without harm: RFC 4180
// quoting, and a leading apostrophe on a text the program would run as a
// formula or show as another number, date or time.
#include <string>
#include <string_view>

namespace tesvar::records {

// Numbers are the station's own integers, written without leading zeros,
// which every spreadsheet reads back as written.
enum class CsvCell { Text, Number };

// Every field but the first follows a comma, empty fields included: a line
// whose first fields are empty must still have all of them.
void AppendCsvField(std::string& line, std::string_view field, CsvCell cell = CsvCell::Text, bool first = false);

// Hexadecimal digits as a spreadsheet keeps them: "0x" makes the cell text,
// where "0000000000001234" would become the number 1234 and "00000012E4"
// 120000.
std::string CsvHexadecimal(std::string_view digits);

}  // namespace tesvar::records

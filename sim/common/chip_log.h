#pragma once
// The chip log: one line per event of the simulated writer, appended to a
// text file beside the world file and flushed line by line, so that tests
// can check exactly what the station had written into the chip data.
//
// A line is "time=<local time> type=<kind> key=value ...": fields separated
// by one space, values escaped so that they hold no space (see EscapeLogValue).
#include <map>
#include <string>
#include <string_view>

namespace sim {

class LogLine {
 public:
  explicit LogLine(std::string_view type);
  LogLine& Add(std::string_view key, std::string_view value);
  LogLine& Add(std::string_view key, long long value);
  LogLine& AddHex(std::string_view key, unsigned long long value, int digits = 0);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Appends the line and a CR LF in one write; false when the file cannot be
// written. Safe from several threads and processes: they take turns.
bool AppendLogLine(const std::wstring& path, const LogLine& line);

// Bytes outside '!'..'~', and '%' itself, become %XX (upper-case hex), so a
// value keeps any 8-bit text byte for byte.
std::string EscapeLogValue(std::string_view raw);
std::string UnescapeLogValue(std::string_view escaped);
// Fields of one line, values unescaped.
std::map<std::string, std::string> ParseLogLine(std::string_view line);

}  // namespace sim

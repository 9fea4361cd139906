/*
 * Six threads append to one log file at the same time; the test then reads the file back, parses
 * each line and ticks off the writer and line number it carries. The tick table and the line count
 * together show that nothing was lost, doubled or torn.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/chip_log.h"

namespace sim {
namespace {

// Writers that each open the log for every line, as the libraries of several
// processes do, never lose or mix a line.
TEST(ChipLog, ConcurrentAppendsKeepEveryLineWhole) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  // The process id keeps test programs that run side by side out of each other's file.
  const std::wstring path = std::wstring(folder) + L"sim-chip-log-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  DeleteFileW(path.c_str());
  constexpr int kWriters = 6;
  constexpr int kLines = 300;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&path, w] {
      for (int i = 0; i < kLines; ++i) {
        LogLine line("chip");
        line.Add("writer", w).Add("line", i).Add("padding", std::string(60, 'x'));
        AppendLogLine(path, line);
      }
    });
  }
  for (std::thread& t : writers) t.join();
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::vector<std::vector<bool>> seen(kWriters, std::vector<bool>(kLines, false));
  int lines = 0;
  for (std::string text; std::getline(in, text); ++lines) {
    ASSERT_FALSE(text.empty());
    // Binary mode leaves the carriage return of each CRLF in place, so it is checked and removed
    // before parsing.
    ASSERT_EQ(text.back(), '\r') << text;
    text.pop_back();
    const std::map<std::string, std::string> fields = ParseLogLine(text);
    ASSERT_EQ(fields.count("line"), 1u) << text;
    ASSERT_EQ(fields.at("padding"), std::string(60, 'x')) << text;
    // at() throws on a number outside the table, so a garbled line fails the test instead of
    // writing out of bounds.
    seen.at(std::stoul(fields.at("writer"))).at(std::stoul(fields.at("line"))) = true;
  }
  in.close();
  DeleteFileW(path.c_str());
  // A line written twice would still leave the table full, so the total of 6 * 300 = 1800 is
  // checked as well.
  EXPECT_EQ(lines, kWriters * kLines);
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kLines; ++i) EXPECT_TRUE(seen[w][i]) << "writer " << w << " line " << i;
  }
}

}  // namespace
}  // namespace sim

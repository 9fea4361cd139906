/*
 * Turns the writer's log and the station's CSV export into lists of chips and compares such lists.
 * LoggedChips reads what was programmed, ExportRecords what was recorded; Repeated and Difference
 * then count over the lists. No state is kept between calls, but ExportRecords runs TesvarCmd and
 * replaces Export.csv in the station's folder.
 */
#include "run_ledger.h"

#include <cstdio>
#include <fstream>

namespace tesvar::faults {
namespace {

// One CSV line into fields, with the export's quoting.
std::vector<std::string> CsvFields(const std::string& line) {
  // Starting with one field means an empty line yields one empty field, and each comma outside
  // quotes adds another.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one, so "a,""b""" becomes the single field a,"b".
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back().push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back().push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

}  // namespace

std::vector<Chip> LoggedChips(const e2e::StationFolder& folder) {
  std::vector<Chip> chips;
  for (const e2e::LogFields& line : e2e::ReadChipLog(folder, "chip")) {
    // The log's serial is hexadecimal, unlike the export's decimal one: 10 here means 16.
    chips.emplace_back(std::stoull(line.at("code"), nullptr, 16), std::stoull(line.at("serial"), nullptr, 16));
  }
  return chips;
}

std::map<Chip, int> Repeated(const std::vector<Chip>& chips) {
  std::map<Chip, int> seen;
  for (const Chip& c : chips) ++seen[c];
  std::map<Chip, int> repeated;
  for (const auto& [chip, n] : seen) {
    if (n > 1) repeated[chip] = n;
  }
  return repeated;
}

bool ExportRecords(const e2e::StationFolder& folder, std::vector<CsvRecord>& records, std::string& why) {
  records.clear();
  const e2e::fs::path file = folder.Dir() / L"Export.csv";
  std::error_code ec;
  // An old export must not pass for the new one; a missing file is no error.
  e2e::fs::remove(file, ec);
  const e2e::CommandResult run = e2e::RunTesvarCmd(folder, L"records export Export.csv", std::chrono::seconds(120));
  if (run.exitCode != 0) {
    why = "records export ended with " + std::to_string(run.exitCode) + ": " + run.err;
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::vector<std::string> header;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header.empty()) {
      // Left in place, the byte order mark would become part of the first column's name.
      if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      header = CsvFields(line);
      continue;
    }
    const std::vector<std::string> fields = CsvFields(line);
    // Equal sizes keep the indexing below within fields.
    if (fields.size() != header.size()) {
      why = "a line with " + std::to_string(fields.size()) + " fields: " + line;
      return false;
    }
    std::map<std::string, std::string> f;
    for (size_t i = 0; i < header.size(); ++i) f[header[i]] = fields[i];
    CsvRecord r;
    try {
      // A missing column reads as an empty string, which stoull rejects by throwing.
      r.chip = {std::stoull(f["code"], nullptr, 16), std::stoull(f["serial"])};
    } catch (const std::exception&) {
      why = "code or serial that does not read: " + line;
      return false;
    }
    r.result = f["result"];
    r.error = f["error"];
    records.push_back(r);
  }
  if (header.empty()) {
    why = "the export is empty";
    return false;
  }
  return true;
}

// For a = X, X, Y and b = X, Z the result is X 1, Y 1, Z -1.
std::map<Chip, int> Difference(const std::vector<Chip>& a, const std::vector<Chip>& b) {
  std::map<Chip, int> d;
  for (const Chip& c : a) ++d[c];
  for (const Chip& c : b) --d[c];
  std::map<Chip, int> out;
  for (const auto& [chip, n] : d) {
    if (n != 0) out[chip] = n;
  }
  return out;
}

std::string ChipText(const Chip& chip) {
  char text[64];
  std::snprintf(text, sizeof text, "code %016llX serial %llu", static_cast<unsigned long long>(chip.first),
                static_cast<unsigned long long>(chip.second));
  return text;
}

}  // namespace tesvar::faults

#pragma once
// What the writer programmed and what the station recorded, side by side:
// the simulated writer's chip log and the records' CSV export, read into
// comparable form for the soak and the kill test.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "station_harness.h"

namespace tesvar::faults {

using Chip = std::pair<uint64_t, uint64_t>;  // code, serial

// Every chip of the writer's log, in log order.
std::vector<Chip> LoggedChips(const e2e::StationFolder& folder);

// The chips that appear more than once, with how often.
std::map<Chip, int> Repeated(const std::vector<Chip>& chips);

struct CsvRecord {
  Chip chip;
  std::string result;  // ok, failed, or what the export writes for no outcome
  std::string error;
};

// The records as `TesvarCmd records export` writes them; false with the
// reason when the export or its reading failed.
bool ExportRecords(const e2e::StationFolder& folder, std::vector<CsvRecord>& records, std::string& why);

// Differences between two lists of chips taken as multisets: each entry a
// chip and how many more the first list holds (negative: the second).
std::map<Chip, int> Difference(const std::vector<Chip>& a, const std::vector<Chip>& b);

std::string ChipText(const Chip& chip);

}  // namespace tesvar::faults

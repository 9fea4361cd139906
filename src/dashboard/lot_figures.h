#pragma once
// What a lot report says of the records of a span of local days: the lot's
// projects, codes and serial ranges, its chips and yield, its duration and
// throughput, per station and writer, its failures by cause, the station
// versions and the users, and every chip. It only reads the store.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "dashboard/line_figures.h"
#include "dashboard/serial_spans.h"
#include "records/record_store.h"

namespace tesvar::dashboard {

// Lots with more chips than this list them in a CSV file beside the report;
// the figures keep the chips only up to it.
inline constexpr size_t kListedLotChips = 5000;

struct LotFilter {
  std::string fromUtc;  // the first local day's midnight, as a UtcTimestampText
  std::string toUtc;    // the midnight after the last local day
  std::string project;  // the project file as the records hold it; empty: any
  std::optional<uint64_t> code;
};

struct LotSite {
  std::string computer;
  std::string stationId;
  std::string writerIdentity;
  std::string writerName;
  uint64_t good = 0;
  uint64_t failed = 0;
  uint64_t unknown = 0;
};

// Serial numbers put into chips (ok, or an attempt without its outcome).
struct LotSerialRange {
  uint64_t code = 0;
  bool decimal = false;
  uint64_t lowest = 0;
  uint64_t highest = 0;
  uint64_t count = 0;  // distinct serial numbers
};

struct LotFigures {
  LotFilter filter;
  uint64_t good = 0;
  uint64_t failed = 0;
  uint64_t unknown = 0;
  std::string firstUtc;  // the lot's first and last record
  std::string lastUtc;
  std::vector<std::string> projects;  // each sorted, once
  std::vector<std::string> versions;
  std::vector<std::string> users;
  std::vector<LotSerialRange> serials;  // by code
  std::vector<LotSite> sites;           // by computer, station id, writer
  std::vector<FailureCount> failures;   // most first
  uint64_t chipCount = 0;
  std::vector<records::Record> chips;  // in time order; none when over kListedLotChips
};

// Whether a record belongs to the lot: its time in the span, its project
// and code those asked for.
bool InLot(const LotFilter& filter, const records::Record& record);

// The figures, a record at a time in time order, so that a report may read
// the store in slices. Memory stays bounded by the lot's sites, causes,
// serial runs and kListedLotChips, whatever the number of records.
class LotTally {
 public:
  explicit LotTally(const LotFilter& filter);
  // Counts a record at or after the filter's start; false once the records
  // are past its end.
  bool Add(const records::Record& record);
  LotFigures Finish();

 private:
  LotFigures f_;
  std::set<std::string> projects_, versions_, users_;
  std::map<std::tuple<std::string, std::string, std::string>, LotSite> sites_;
  std::map<std::pair<uint32_t, std::string>, uint64_t> failures_;
  std::map<uint64_t, std::pair<bool, SerialSpans>> serials_;  // decimal, and the serials programmed
};

records::StoreStatus ReadLotFigures(records::RecordStore& store, const LotFilter& filter, LotFigures& figures);

// Chips with an outcome per hour between the lot's first and last record;
// none for a lot without records.
std::optional<double> ChipsPerHour(const LotFigures& figures);

}  // namespace tesvar::dashboard

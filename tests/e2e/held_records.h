#pragma once
// A records file another program holds while a chip is programmed, and the
// check that every chip the writer programmed ends recorded good.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "station_harness.h"

namespace tesvar::e2e {

// Holds the records file's write lock, as a backup tool or a spreadsheet's
// driver does, for `heldFor` from the moment the writer is set up for chip
// number `chip` (its smart-programming settings come just before the chip).
class RecordsHolder {
public:
  RecordsHolder(const StationFolder& folder, size_t chip, std::chrono::milliseconds heldFor = 8s);
  ~RecordsHolder();
  RecordsHolder(const RecordsHolder&) = delete;
  RecordsHolder& operator=(const RecordsHolder&) = delete;
  // True once the file was held and let go.
  bool Join();

private:
  std::atomic<bool> held_{false};
  std::thread thread_;
};

// Every chip of the writer's log has one record, and it says ok; no record
// lacks a good outcome; the profile's good count equals those records.
// `code` is the project's manufacturer code as the export writes it.
void ExpectEveryChipRecordedGood(const StationFolder& folder, size_t chips, const std::string& code);

}  // namespace tesvar::e2e

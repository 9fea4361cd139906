#pragma once
// The records from a time on, read a slice at a time: each slice is a read
// of its own from where the last one ended, so a long report never holds
// the store (its connection, or a file's snapshot) between slices, and
// whoever drives it may answer others in between.
#include <cstddef>
#include <string>

#include "records/record_store.h"

namespace tesvar::records {

class RecordSlices {
 public:
  RecordSlices(RecordStore& store, std::string fromUtc) : store_(store), afterTime_(std::move(fromUtc)) {}

  // Visits up to `count` further records in time order; `done` once none
  // follow or the visitor stopped.
  StoreStatus Next(size_t count, const RecordVisitor& visit, bool& done);

 private:
  RecordStore& store_;
  std::string afterTime_;  // the last record visited: its time and id
  RecordId afterId_ = 0;   // ids start at 1
};

}  // namespace tesvar::records

#include "records/record_slices.h"

namespace tesvar::records {

StoreStatus RecordSlices::Next(size_t count, const RecordVisitor& visit, bool& done) {
  // Records come in time and id order: those of the last time up to the
  // last id were visited by the slice before.
  const std::string startTime = afterTime_;
  const RecordId startId = afterId_;
  size_t visited = 0;
  bool more = false;
  bool stopped = false;
  const StoreStatus status = store_.ForEachRecord(startTime, [&](const Record& r) {
    if (r.attempt.timeUtc == startTime && r.id <= startId) return true;
    if (visited == count) {
      more = true;
      return false;
    }
    ++visited;
    afterTime_ = r.attempt.timeUtc;
    afterId_ = r.id;
    stopped = !visit(r);
    return !stopped;
  });
  done = status.Ok() && (stopped || !more);
  return status;
}

}  // namespace tesvar::records

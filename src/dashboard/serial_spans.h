#pragma once
// The serial numbers a lot put into chips, kept as runs of consecutive
// numbers: a lot's serials mostly follow one another, so a year of chips
// takes a few runs of memory instead of one entry per chip.
#include <cstddef>
#include <cstdint>
#include <map>

namespace tesvar::dashboard {

class SerialSpans {
 public:
  void Add(uint64_t serial);
  bool Empty() const { return runs_.empty(); }
  uint64_t Lowest() const { return runs_.begin()->first; }
  uint64_t Highest() const { return runs_.rbegin()->second; }
  uint64_t Distinct() const { return distinct_; }
  std::size_t Runs() const { return runs_.size(); }

 private:
  std::map<uint64_t, uint64_t> runs_;  // first serial of a run, its last one
  uint64_t distinct_ = 0;
};

}  // namespace tesvar::dashboard

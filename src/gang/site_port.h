#pragma once
// The supervisor's end of one site: a worker process that drives one writer.
// The supervisor only tells it when to program and when to end.
namespace tesvar::gang {

class SitePort {
 public:
  virtual ~SitePort() = default;
  // Programs one chip; false when the worker can no longer be reached.
  virtual bool StartChip() = 0;
  // No more chips: the worker closes its writer and ends.
  virtual void Finish() = 0;
};

}  // namespace tesvar::gang

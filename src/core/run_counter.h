#pragma once
// Where the core counts run outcomes: the profile's counters.
namespace tesvar::core {

class RunCounter {
public:
  virtual ~RunCounter() = default;
  virtual void CountSuccess() = 0;
  virtual void CountFailure() = 0;
};

}  // namespace tesvar::core

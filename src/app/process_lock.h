#pragma once
// A lock that several processes of the station share: the profile's
// counters are read, changed and written under it, so that no front end
// overwrites a count another one has just written.
namespace tesvar {

class IProcessLock {
public:
  virtual ~IProcessLock() = default;
  // False when the lock cannot be had; the caller changes nothing it guards.
  [[nodiscard]] virtual bool Lock() = 0;
  virtual void Unlock() = 0;
};

}  // namespace tesvar

#pragma once
// IProcessLock on a named mutex of the user's session.
#include <windows.h>

#include "app/process_lock.h"
#include "common/text.h"

namespace tesvar {

class NamedMutexLock final : public IProcessLock {
public:
  explicit NamedMutexLock(const Text& name);
  ~NamedMutexLock() override;
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;

  bool Lock() override;
  void Unlock() override;

private:
  HANDLE mutex_ = nullptr;
};

// The lock of the profile's counters, shared by every front end.
inline constexpr char16_t kProfileCountLockName[] = u"Local\\Tesvar.ProfileCounts";

}  // namespace tesvar

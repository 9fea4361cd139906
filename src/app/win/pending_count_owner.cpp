#include "app/win/pending_count_owner.h"

#include <windows.h>

namespace tesvar {

Text PendingCountOwner() {
  FILETIME created{}, exited{}, kernel{}, user{};
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const uint64_t start = (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
  return DecimalText(uint64_t{GetCurrentProcessId()}) + u"." + DecimalText(start);
}

}  // namespace tesvar

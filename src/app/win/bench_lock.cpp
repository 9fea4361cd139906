#include "app/win/bench_lock.h"

#include <string>

#include "common/win/win_text.h"

namespace tesvar {

// Mutex names may not hold backslashes; the folder enters as a hash of its
// upper-case spelling, as Windows paths ignore case.
Text BenchFolderKey(const Text& programFolder) {
  uint64_t hash = 1469598103934665603ull;
  for (const char16_t c : ToUpperAscii(programFolder)) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  Text hex;
  for (int shift = 60; shift >= 0; shift -= 4) hex.push_back(u"0123456789ABCDEF"[(hash >> shift) & 15]);
  return hex;
}

namespace {

Text MutexName(BenchFrontEnd frontEnd, const Text& programFolder) {
  return Text(u"Local\\Tesvar.Bench.") + (frontEnd == BenchFrontEnd::Window ? u"Window." : u"Command.") +
         BenchFolderKey(programFolder);
}

Text HolderName(const Text& programFolder, DWORD pid) {
  return u"Local\\Tesvar.Bench.Holder." + BenchFolderKey(programFolder) + u"." + FromLatin1(std::to_string(pid));
}

bool Exists(const Text& name) {
  const HANDLE other = OpenMutexW(SYNCHRONIZE, FALSE, wnd::W(name));
  if (other == nullptr) return false;
  CloseHandle(other);
  return true;
}

}  // namespace

bool BenchLock::Acquire(BenchFrontEnd frontEnd, const Text& programFolder) {
  const Text own = MutexName(frontEnd, programFolder);
  const BenchFrontEnd otherEnd =
      frontEnd == BenchFrontEnd::Window ? BenchFrontEnd::CommandLine : BenchFrontEnd::Window;
  // Own name first, then the other's: of two starting together, at least one
  // sees the other.
  const HANDLE created = CreateMutexW(nullptr, FALSE, wnd::W(own));
  const DWORD error = GetLastError();
  mine_.Reset(created);
  if (!mine_) return false;
  if (frontEnd == BenchFrontEnd::CommandLine && error == ERROR_ALREADY_EXISTS) {
    mine_.Reset();
    return false;
  }
  if (Exists(MutexName(otherEnd, programFolder))) {
    mine_.Reset();
    return false;
  }
  if (frontEnd == BenchFrontEnd::CommandLine) {
    holder_.Reset(CreateMutexW(nullptr, FALSE, wnd::W(HolderName(programFolder, GetCurrentProcessId()))));
  }
  return true;
}

bool BenchLock::HeldByProcess(const Text& programFolder, DWORD pid) {
  return HeldByGang(programFolder) && Exists(HolderName(programFolder, pid));
}

bool BenchLock::HeldByGang(const Text& programFolder) {
  return Exists(MutexName(BenchFrontEnd::CommandLine, programFolder));
}

bool BenchLock::AcquireSite(const Text& programFolder, const Text& writerIdentity) {
  if (!HeldByGang(programFolder)) return false;
  // The identity is hexadecimal: nothing in it a mutex name refuses.
  const HANDLE created =
      CreateMutexW(nullptr, FALSE, wnd::W(u"Local\\Tesvar.Site." + ToUpperAscii(writerIdentity)));
  const DWORD error = GetLastError();
  mine_.Reset(created);
  if (!mine_ || error == ERROR_ALREADY_EXISTS) {
    mine_.Reset();
    return false;
  }
  return true;
}

}  // namespace tesvar

#include "cmd/win/site_admission.h"

#include <string>
#include <vector>

#include "app/win/bench_lock.h"
#include "common/win/scoped.h"
#include "common/win/win_text.h"

namespace tesvar::cmd {
namespace {

// The process at the other end of an anonymous pipe's end: the read end is
// the pipe's server, so its peer is the client, and the other way round.
DWORD PipePeer(HANDLE end, bool readEnd) {
  ULONG pid = 0;
  const BOOL known = readEnd ? GetNamedPipeClientProcessId(end, &pid) : GetNamedPipeServerProcessId(end, &pid);
  return known ? pid : 0;
}

Text ImageOf(HANDLE process) {
  std::vector<wchar_t> path(32768);
  DWORD size = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) return {};
  return wnd::FromW(path.data(), size);
}

bool FromGang(const Text& programFolder) {
  const DWORD in = PipePeer(GetStdHandle(STD_INPUT_HANDLE), true);
  const DWORD out = PipePeer(GetStdHandle(STD_OUTPUT_HANDLE), false);
  if (in == 0 || in != out || in == GetCurrentProcessId()) return false;
  const wnd::ScopedHandle peer(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, in));
  if (!peer || WaitForSingleObject(peer.Get(), 0) != WAIT_TIMEOUT) return false;
  wchar_t own[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, own, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  return gang::IsGangProgram(ImageOf(peer.Get()), wnd::FromW(own, n)) && BenchLock::HeldByProcess(programFolder, in);
}

// The first line of standard input, no longer than a hello may be.
bool ReadHelloLine(std::string& line) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  for (char c = 0; line.size() <= gang::kMostHelloBytes;) {
    DWORD got = 0;
    if (!ReadFile(in, &c, 1, &got, nullptr) || got == 0) return false;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line.push_back(c);
  }
  return false;
}

// The section the hello names holds its secret: only a process that put it
// in our handle table can have told us both.
bool SecretProven(const gang::SiteHello& hello) {
  const HANDLE section = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(hello.proofHandle));
  const void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, hello.secret.size());
  if (view == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(view);
  const std::vector<uint8_t> held(bytes, bytes + hello.secret.size());
  UnmapViewOfFile(view);
  if (!gang::SameSecret(held, hello.secret)) return false;
  CloseHandle(section);
  return true;
}

}  // namespace

SiteRefusal AdmitSite(const Text& programFolder, gang::SiteHello& hello) {
  if (!FromGang(programFolder)) return SiteRefusal::NotFromGang;
  std::string line;
  if (!ReadHelloLine(line)) return SiteRefusal::Unproven;
  std::optional<gang::SiteHello> said = gang::ParseSiteHello(line);
  if (!said || !SecretProven(*said)) return SiteRefusal::Unproven;
  hello = std::move(*said);
  return SiteRefusal::None;
}

Text SiteRefusalKey(SiteRefusal refusal) {
  switch (refusal) {
    case SiteRefusal::NotFromGang: return u"IDS_GANG_SITE_NOT_FROM_GANG";
    case SiteRefusal::Unproven: return u"IDS_GANG_SITE_UNPROVEN";
    case SiteRefusal::ProjectDiffers: return u"IDS_GANG_SITE_PROJECT_DIFFERS";
    case SiteRefusal::None: break;
  }
  return {};
}

Text SiteRefusalWord(SiteRefusal refusal) {
  switch (refusal) {
    case SiteRefusal::NotFromGang: return u"not_from_gang";
    case SiteRefusal::Unproven: return u"secret_unproven";
    case SiteRefusal::ProjectDiffers: return u"project_differs";
    case SiteRefusal::None: break;
  }
  return {};
}

}  // namespace tesvar::cmd

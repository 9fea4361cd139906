#include "core/win/station_identity.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "common/utf8_text.h"
#include "common/win/station_data_folder.h"
#include "common/win/whole_file.h"
#include "core/win/record_setup.h"
#include "records/station_id.h"
#include "records/store_path.h"
#include "common/win/win_text.h"

namespace tesvar {
namespace {

// The file is three short lines; anything larger was not written by the station.
constexpr uint64_t kMaxFileBytes = 4096;

records::StoreStatus Failure(const Text& path, const char* what, DWORD error) {
  return records::StoreStatus::Failure(records::StoreCode::Unavailable,
                                       ToUtf8(path) + ": " + what + " (Windows error " + std::to_string(error) + ")");
}

std::optional<std::string> IdInFile(const Text& path, const std::string& computer) {
  const std::optional<std::string> text = ReadWholeFile(path, kMaxFileBytes);
  return text ? records::StationIdFor(*text, computer) : std::nullopt;
}

bool FileExists(const Text& path) { return GetFileAttributesW(wnd::W(path)) != INVALID_FILE_ATTRIBUTES; }

Text StationIdPath(const Text& folder) { return folder + u"\\StationId.txt"; }

}  // namespace

Text FullComputerName() {
  DWORD size = 0;
  GetComputerNameExW(ComputerNamePhysicalDnsFullyQualified, nullptr, &size);
  std::vector<wchar_t> name(size + 1);
  if (size == 0 || !GetComputerNameExW(ComputerNamePhysicalDnsFullyQualified, name.data(), &size)) return Text();
  return wnd::FromW(name.data(), size);
}

uint32_t WindowsSessionId() {
  DWORD session = 0;
  return ProcessIdToSessionId(GetCurrentProcessId(), &session) ? session : 0;
}

records::StoreStatus KeepStationId(const Text& folder, const Text& computer, std::string& id) {
  const Text path = StationIdPath(folder);
  const std::string computerUtf8 = ToUtf8(computer);
  if (computerUtf8.empty()) return Failure(path, "cannot read the computer's name", GetLastError());
  constexpr int kReadTries = 50;
  constexpr DWORD kReadPauseMs = 10;
  const bool existed = FileExists(path);
  // A file another process is moving in may be unreadable for a moment:
  // only one that stays foreign or damaged is replaced.
  std::optional<std::string> found = existed ? IdInFile(path, computerUtf8) : std::nullopt;
  for (int i = 1; existed && !found && i < kReadTries; ++i) {
    Sleep(kReadPauseMs);
    found = IdInFile(path, computerUtf8);
  }
  if (found) {
    id = std::move(*found);
    return records::StoreStatus::Success();
  }
  const Text temporary = path + FromUtf8(records::UniqueSuffix()) + u".new";
  const HANDLE file =
      CreateFileW(wnd::W(temporary), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failure(temporary, "cannot write the station id", GetLastError());
  const std::string text = records::StationIdFileText(records::NewStationId(), computerUtf8);
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE &&
                  written == text.size() && FlushFileBuffers(file) != FALSE;
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  // A missing file is only made, never replaced: a second process that made
  // one at the same moment keeps the first one's. A file of another computer
  // name (a renamed clone) or a damaged one is replaced.
  const DWORD replace = existed ? MOVEFILE_REPLACE_EXISTING : 0;
  if (ok && !MoveFileExW(wnd::W(temporary), wnd::W(path), replace | MOVEFILE_WRITE_THROUGH)) error = GetLastError();
  if (error != ERROR_SUCCESS) DeleteFileW(wnd::W(temporary));
  // Another process moving its file in at the same moment refuses ours
  // (under Wine as access denied): the file it leaves is the one to use.
  if (error != ERROR_SUCCESS && !FileExists(path)) return Failure(path, "cannot keep the station id", error);
  // What stays in the file is the id, whoever wrote it.
  std::optional<std::string> kept = IdInFile(path, computerUtf8);
  for (int i = 1; !kept && i < kReadTries; ++i) {
    Sleep(kReadPauseMs);
    kept = IdInFile(path, computerUtf8);
  }
  if (!kept) return Failure(path, "cannot read the station id back", GetLastError());
  id = std::move(*kept);
  return records::StoreStatus::Success();
}

records::StoreStatus KeepInstallationStationId(std::string& id) {
  const Text folder = CommonStationDataFolder();
  if (records::StoreStatus made = CreateSharedFolder(folder); !made.Ok()) return made;
  return KeepStationId(folder, FullComputerName(), id);
}

Text InstallationStationIdPath() { return StationIdPath(CommonStationDataFolder()); }

bool ReadInstallationStationId(std::string& id) {
  std::optional<std::string> kept = IdInFile(InstallationStationIdPath(), ToUtf8(FullComputerName()));
  if (!kept) return false;
  id = std::move(*kept);
  return true;
}

}  // namespace tesvar

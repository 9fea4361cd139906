// Custom action of the installer package: before anything is replaced or
// removed, no Tesvar.exe or TesvarCmd.exe of the installation folder may be
// running. With the installer's dialogs the operator is asked to close the
// station and retry; without them (/qn) the installation ends unchanged.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>
#include <tlhelp32.h>

#include <string>

namespace {

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
  wchar_t buffer[MAX_PATH * 2] = L"";
  DWORD size = MAX_PATH * 2;
  if (MsiGetPropertyW(install, name, buffer, &size) != ERROR_SUCCESS) return L"";
  return buffer;
}

std::wstring Lower(std::wstring text) {
  CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// The running station program of the installation folder, or an empty text.
// Without a known folder any running Tesvar.exe or TesvarCmd.exe counts.
std::wstring RunningStationProgram(const std::wstring& folder) {
  const std::wstring wanted[] = {Lower(folder + L"Tesvar.exe"), Lower(folder + L"TesvarCmd.exe")};
  const auto matches = [&](const std::wstring& image, const std::wstring& name) {
    if (!folder.empty()) return image == name;
    return image.size() > name.size() && image.compare(image.size() - name.size(), name.size(), name) == 0 &&
           image[image.size() - name.size() - 1] == L'\\';
  };
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return L"";
  std::wstring found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more && found.empty(); more = Process32NextW(snapshot, &entry)) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    wchar_t path[MAX_PATH * 2] = L"";
    DWORD size = MAX_PATH * 2;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
      const std::wstring image = Lower(path);
      for (const std::wstring& name : wanted) {
        if (matches(image, name)) found = path;
      }
    }
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}

int Tell(MSIHANDLE install, INSTALLMESSAGE kind, const std::wstring& text) {
  PMSIHANDLE record = MsiCreateRecord(1);
  MsiRecordSetStringW(record, 0, L"[1]");
  MsiRecordSetStringW(record, 1, text.c_str());
  return MsiProcessMessage(install, kind, record);
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckStationClosed(MSIHANDLE install) {
  // On a first install or a major upgrade Wine has not set INSTALLDIR yet.
  std::wstring folder = Property(install, L"INSTALLDIR");
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  for (;;) {
    const std::wstring running = RunningStationProgram(folder);
    if (running.empty()) return ERROR_SUCCESS;
    const std::wstring text = L"The Tesvar station is running (" + running +
                              L"). Close it, then choose Retry; Cancel leaves the installation as it is.";
    const int answer = Tell(install, INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_RETRYCANCEL | MB_ICONWARNING), text);
    if (answer != IDRETRY) {
      Tell(install, INSTALLMESSAGE_INFO, L"Stopped: " + text);
      return ERROR_INSTALL_USEREXIT;
    }
  }
}

/*
 * Reads the connection strings of a server pair from files and drives the pair through a host
 * script. Environment variables name the directory of those files, the script and its Unix
 * directory. ControlPair learns the outcome from a mark file: it deletes the command's .done file,
 * starts the script and polls until the file is there again. A missing setting is recorded as a
 * test failure, and the code goes on with an empty string.
 */
#include "standby_pair.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tesvar::records::linemode {
namespace {

// Widens byte by byte without a code page, so the text is expected to be ASCII.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) ADD_FAILURE() << name << " is not set: run these tests through ctest";
  return value ? value : "";
}

std::string ReadLine(const char* file) {
  std::ifstream in(Environment("TESVAR_PAIR_DIR") + "\\" + file);
  std::string line;
  std::getline(in, line);
  if (line.empty()) ADD_FAILURE() << "no connection string in " << file;
  return line;
}

}  // namespace

std::string PairOwnerConnection() { return ReadLine("owner.txt"); }
std::string PairStationConnection() { return ReadLine("station.txt"); }
std::string PrimaryOwnerConnection() { return ReadLine("primary-owner.txt"); }
std::string StandbyOwnerConnection() { return ReadLine("standby-owner.txt"); }

bool ControlPair(const char* command) {
  const std::string script = Environment("TESVAR_PAIR_SCRIPT");
  const std::string unixDir = Environment("TESVAR_PAIR_UNIX_DIR");
  const std::filesystem::path done =
      std::filesystem::path(Wide(Environment("TESVAR_PAIR_DIR"))) / (Wide(command) + L".done");
  std::error_code ec;
  // A mark left by an earlier run of the same command would otherwise end the polling at once.
  std::filesystem::remove(done, ec);
  std::wstring cmd = L"start.exe /wait /unix /bin/bash " + Wide(script) + L" " + Wide(command) + L" " + Wide(unixDir);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "pg-standby.sh " << command << " did not start: error " << GetLastError();
    return false;
  }
  WaitForSingleObject(pi.hProcess, 60000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Wine's bridge returns before the host process ends: its mark is waited for.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!std::filesystem::exists(done)) {
    // These 90 seconds start after the wait of up to 60 above. Running out records no failure, so
    // the caller must check the result.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace tesvar::records::linemode

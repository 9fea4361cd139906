// Line mode's cost per chip on the server: the time of a Claim and of a
// MarkUsed, each over many calls, on the connection string in a file; with
// several stations claiming for the same manufacturer code at once, and
// every serial number checked for having been handed out once.
//   claim_bench CONNECTION-FILE [claims per station] [stations] [pace ms] [threads][+together]
// Each station is a process of its own, as stations on a line are (give
// "threads" to run them as threads of one process instead). With a pace, a
// station claims once per pace, as a station does once per chip, at its own
// moment within the pace, or with "together" all at the same moment; without,
// back to back.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "records/station_id.h"
#include "records/win/odbc_record_store.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Calls {
  std::vector<double> claim, used;
  std::vector<uint64_t> serials;
  std::vector<std::string> failures;

  void Add(const Calls& other) {
    claim.insert(claim.end(), other.claim.begin(), other.claim.end());
    used.insert(used.end(), other.used.begin(), other.used.end());
    serials.insert(serials.end(), other.serials.begin(), other.serials.end());
    failures.insert(failures.end(), other.failures.begin(), other.failures.end());
  }
};

void Print(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-9s median %.2f ms, 90%% %.2f ms, 99%% %.2f ms, max %.2f ms over %zu calls\n", what,
              ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms[ms.size() * 99 / 100], ms.back(), ms.size());
}

std::string ReadConnection(const char* file) {
  std::string connection;
  std::getline(std::ifstream(file), connection);
  return connection;
}

// One station's claims; every station starts at the same moment `start`.
Calls RunStation(const std::string& connection, int number, int claims, uint64_t code, int paceMs, bool together,
                 Clock::time_point start) {
  Calls calls;
  std::unique_ptr<tesvar::records::OdbcRecordStore> store;
  if (auto s = tesvar::records::OdbcRecordStore::Open(connection, {}, store); !s.Ok()) {
    calls.failures.push_back(s.reason);
    return calls;
  }
  const tesvar::records::StationIdentity identity{"BENCH-" + std::to_string(number), "C:\\Tesvar",
                                                  tesvar::records::NewStationId(), 1};
  // Stations on a line press at their own moments: spread over one pace.
  const auto first = start + std::chrono::milliseconds(paceMs > 0 && !together ? number * 7919 % paceMs : 0);
  std::this_thread::sleep_until(first);
  for (int i = 0; i < claims; ++i) {
    const auto due = first + std::chrono::milliseconds(int64_t{paceMs} * (i + 1));
    uint64_t serial = 0;
    auto begun = Clock::now();
    auto s = store->Claim(code, 1, identity, serial);
    calls.claim.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
    begun = Clock::now();
    if (s.Ok()) s = store->MarkUsed(code, serial, identity);
    calls.used.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
    if (!s.Ok()) {
      calls.failures.push_back(s.reason);
      return calls;
    }
    calls.serials.push_back(serial);
    std::this_thread::sleep_until(due);
  }
  return calls;
}

std::string ProgramPath() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, n < MAX_PATH ? n : 0);
}

// A station process: "--station N CONNECTION-FILE CLAIMS CODE PACE TOGETHER START-TICKS OUT-FILE";
// its calls go to OUT-FILE, one per line.
int StationProcess(char** argv) {
  const int number = std::atoi(argv[2]);
  const std::string connection = ReadConnection(argv[3]);
  const int claims = std::atoi(argv[4]);
  const uint64_t code = std::strtoull(argv[5], nullptr, 10);
  const int paceMs = std::atoi(argv[6]);
  const bool together = std::atoi(argv[7]) != 0;
  const ULONGLONG startTick = std::strtoull(argv[8], nullptr, 10);
  const auto start = Clock::now() + std::chrono::milliseconds(startTick > GetTickCount64() ? startTick - GetTickCount64() : 0);
  const Calls calls = RunStation(connection, number, claims, code, paceMs, together, start);
  std::ofstream out(argv[9], std::ios::trunc);
  for (size_t i = 0; i < calls.serials.size(); ++i) {
    out << "call " << calls.claim[i] << ' ' << calls.used[i] << ' ' << calls.serials[i] << '\n';
  }
  for (const std::string& failure : calls.failures) out << "failure " << failure << '\n';
  return calls.failures.empty() ? 0 : 1;
}

Calls ReadStationFile(const std::string& file) {
  Calls calls;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "call") {
      double claim = 0, used = 0;
      uint64_t serial = 0;
      words >> claim >> used >> serial;
      calls.claim.push_back(claim);
      calls.used.push_back(used);
      calls.serials.push_back(serial);
    } else if (kind == "failure") {
      calls.failures.push_back(line.substr(8));
    }
  }
  return calls;
}

Calls RunProcesses(const char* connectionFile, int claims, int stations, uint64_t code, int paceMs, bool together) {
  Calls all;
  // Enough time for every process to start and connect before the first claim.
  const ULONGLONG startTick = GetTickCount64() + 5000 + 200ull * static_cast<ULONGLONG>(stations);
  std::vector<PROCESS_INFORMATION> children;
  std::vector<std::string> files;
  std::vector<int> numbers;
  for (int n = 1; n <= stations; ++n) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    files.push_back(std::string(temp) + "claim_bench_station_" + std::to_string(n) + ".txt");
    std::string command = "\"" + ProgramPath() + "\" --station " + std::to_string(n) + " \"" + connectionFile +
                          "\" " + std::to_string(claims) + " " + std::to_string(code) + " " +
                          std::to_string(paceMs) + (together ? " 1 " : " 0 ") + std::to_string(startTick) + " \"" +
                          files.back() + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      all.failures.push_back("cannot start station " + std::to_string(n));
      continue;
    }
    children.push_back(pi);
    numbers.push_back(n);
  }
  for (size_t i = 0; i < children.size(); ++i) {
    PROCESS_INFORMATION& pi = children[i];
    WaitForSingleObject(pi.hProcess, INFINITE);
    // A station that crashes at exit has written its figures already; only
    // its exit code tells.
    DWORD code = 0;
    if (GetExitCodeProcess(pi.hProcess, &code) && code != 0) {
      char text[80];
      std::snprintf(text, sizeof text, "station %d ended with code 0x%08lX", numbers[i],
                    static_cast<unsigned long>(code));
      all.failures.push_back(text);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  for (const std::string& file : files) {
    all.Add(ReadStationFile(file));
    DeleteFileA(file.c_str());
  }
  return all;
}

Calls RunThreads(const std::string& connection, int claims, int stations, uint64_t code, int paceMs, bool together) {
  std::mutex lock;
  Calls all;
  const auto start = Clock::now() + std::chrono::milliseconds(2000 + 100 * stations);
  std::vector<std::thread> threads;
  for (int n = 1; n <= stations; ++n) {
    threads.emplace_back([&, n] {
      const Calls calls = RunStation(connection, n, claims, code, paceMs, together, start);
      const std::lock_guard<std::mutex> hold(lock);
      all.Add(calls);
    });
  }
  for (std::thread& t : threads) t.join();
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 10 && std::string(argv[1]) == "--station") return StationProcess(argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: claim_bench CONNECTION-FILE [claims] [stations] [pace ms] [threads][+together]\n");
    return 2;
  }
  const int claims = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
  const int stations = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const int paceMs = argc > 4 ? std::max(0, std::atoi(argv[4])) : 0;
  const std::string mode = argc > 5 ? argv[5] : "";
  const bool threads = mode.find("threads") != std::string::npos;
  const bool together = mode.find("together") != std::string::npos;
  const uint64_t code = static_cast<uint64_t>(Clock::now().time_since_epoch().count()) & 0xFFFFFFFFFFFFull;

  const Calls calls = threads ? RunThreads(ReadConnection(argv[1]), claims, stations, code, paceMs, together)
                              : RunProcesses(argv[1], claims, stations, code, paceMs, together);
  for (const std::string& failure : calls.failures) std::fprintf(stderr, "%s\n", failure.c_str());
  if (calls.claim.empty()) return 1;
  const std::set<uint64_t> distinct(calls.serials.begin(), calls.serials.end());
  std::printf("%d station(s) at once as %s, %d claims each, %s: %zu serial numbers, %zu of them handed out twice\n",
              stations, threads ? "threads of one process" : "processes", claims,
              paceMs > 0 ? ("one claim per " + std::to_string(paceMs) + " ms" + (together ? ", all at the same moment" : ""))
                               .c_str()
                         : "back to back",
              calls.serials.size(), calls.serials.size() - distinct.size());
  Print("Claim", calls.claim);
  Print("MarkUsed", calls.used);
  return calls.failures.empty() && distinct.size() == calls.serials.size() ? 0 : 1;
}

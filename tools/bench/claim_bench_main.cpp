// Line mode's cost per chip on the server: the time of a Claim and of a
// MarkUsed, each over many calls, on the connection string in a file; with
// several stations, each on its own connection and thread, claiming for the
// same manufacturer code at once, and every serial number checked for
// having been handed out once.
//   claim_bench CONNECTION-FILE [claims per station] [stations]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "records/station_id.h"
#include "records/win/odbc_record_store.h"

namespace {

using Clock = std::chrono::steady_clock;

void Print(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-9s median %.2f ms, 90%% %.2f ms, 99%% %.2f ms, max %.2f ms over %zu calls\n", what,
              ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms[ms.size() * 99 / 100], ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: claim_bench CONNECTION-FILE [claims]\n");
    return 2;
  }
  std::string connection;
  std::getline(std::ifstream(argv[1]), connection);
  const int claims = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
  const int stations = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const uint64_t code = static_cast<uint64_t>(Clock::now().time_since_epoch().count());

  std::mutex lock;
  std::vector<double> claim, used;
  std::vector<uint64_t> serials;
  std::vector<std::string> failures;
  auto station = [&](int number) {
    std::unique_ptr<tesvar::records::OdbcRecordStore> store;
    if (auto s = tesvar::records::OdbcRecordStore::Open(connection, {}, store); !s.Ok()) {
      const std::lock_guard<std::mutex> hold(lock);
      failures.push_back(s.reason);
      return;
    }
    const tesvar::records::StationIdentity identity{"BENCH-" + std::to_string(number), "C:\\Tesvar",
                                                    tesvar::records::NewStationId(), 1};
    std::vector<double> myClaims, myUsed;
    std::vector<uint64_t> mySerials;
    for (int i = 0; i < claims; ++i) {
      uint64_t serial = 0;
      auto start = Clock::now();
      auto s = store->Claim(code, 1, identity, serial);
      myClaims.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      start = Clock::now();
      if (s.Ok()) s = store->MarkUsed(code, serial, identity);
      myUsed.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (!s.Ok()) {
        const std::lock_guard<std::mutex> hold(lock);
        failures.push_back(s.reason);
        return;
      }
      mySerials.push_back(serial);
    }
    const std::lock_guard<std::mutex> hold(lock);
    claim.insert(claim.end(), myClaims.begin(), myClaims.end());
    used.insert(used.end(), myUsed.begin(), myUsed.end());
    serials.insert(serials.end(), mySerials.begin(), mySerials.end());
  };
  std::vector<std::thread> threads;
  for (int n = 0; n < stations; ++n) threads.emplace_back(station, n + 1);
  for (std::thread& t : threads) t.join();
  for (const std::string& failure : failures) std::fprintf(stderr, "%s\n", failure.c_str());
  if (!failures.empty() || claim.empty()) return 1;
  const std::set<uint64_t> distinct(serials.begin(), serials.end());
  std::printf("%d station(s) at once, %d claims each: %zu serial numbers, %zu of them handed out twice\n", stations,
              claims, serials.size(), serials.size() - distinct.size());
  Print("Claim", claim);
  Print("MarkUsed", used);
  return distinct.size() == serials.size() ? 0 : 1;
}

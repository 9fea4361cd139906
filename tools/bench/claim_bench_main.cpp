// Line mode's cost per chip on the server: the time of a Claim and of a
// MarkUsed, each over many calls, on the connection string in a file.
//   claim_bench CONNECTION-FILE [claims]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "records/win/odbc_record_store.h"

namespace {

using Clock = std::chrono::steady_clock;

void Print(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-9s median %.2f ms, 90%% %.2f ms, max %.2f ms over %zu calls\n", what, ms[ms.size() / 2],
              ms[ms.size() * 9 / 10], ms.back(), ms.size());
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

  std::unique_ptr<tesvar::records::OdbcRecordStore> store;
  if (auto s = tesvar::records::OdbcRecordStore::Open(connection, {}, store); !s.Ok()) {
    std::fprintf(stderr, "%s\n", s.reason.c_str());
    return 1;
  }
  const tesvar::records::StationIdentity station{"BENCH", "C:\\Tesvar"};
  const uint64_t code = static_cast<uint64_t>(Clock::now().time_since_epoch().count());
  std::vector<double> claim, used;
  for (int i = 0; i < claims; ++i) {
    uint64_t serial = 0;
    auto start = Clock::now();
    auto s = store->Claim(code, 1, station, serial);
    claim.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    start = Clock::now();
    if (s.Ok()) s = store->MarkUsed(code, serial, station);
    used.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!s.Ok()) {
      std::fprintf(stderr, "%s\n", s.reason.c_str());
      return 1;
    }
  }
  Print("Claim", claim);
  Print("MarkUsed", used);
  return 0;
}

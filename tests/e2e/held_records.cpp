/*
 * Holds the write lock of the records database while a station is programming, then checks that no
 * chip's record was lost or doubled. RecordsHolder does the holding on its own thread, and Join
 * reports whether the lock was really taken. The check compares the exported records with the
 * simulated writers' chip log.
 */
#include "held_records.h"

#include <sqlite3.h>

#include <fstream>
#include <set>

#include "invariant.h"

namespace tesvar::e2e {
namespace {

size_t SettingsActions(const StationFolder& folder) {
  size_t found = 0;
  for (const LogFields& line : ReadChipLog(folder, "action")) {
    found += line.at("action") == "DownloadSmartProgrammingSettings" ? 1 : 0;
  }
  return found;
}

}  // namespace

RecordsHolder::RecordsHolder(const StationFolder& folder, size_t chip, std::chrono::milliseconds heldFor)
    : thread_([this, dir = folder.Dir(), &folder, chip, heldFor] {
        // The thread refers to `folder`, which must outlive it. With chip 2 it waits for the
        // second settings download in the log.
        if (!WaitFor([&] { return SettingsActions(folder) >= chip; }, 120s)) return;
        sqlite3* db = nullptr;
        const std::string path = (dir / L"Production.db").string();
        // BEGIN IMMEDIATE takes the write lock without writing anything, so other connections
        // can't write until the ROLLBACK, which leaves the data unchanged.
        if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
          held_ = true;
          std::this_thread::sleep_for(heldFor);
          sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
      }) {}

RecordsHolder::~RecordsHolder() { Join(); }

bool RecordsHolder::Join() {
  if (thread_.joinable()) thread_.join();
  return held_;
}

void ExpectEveryChipRecordedGood(const StationFolder& folder, size_t chips, const std::string& code) {
  const CommandResult exported = RunTesvarCmd(folder, L"records export Held.csv");
  ASSERT_EQ(exported.exitCode, 0u) << exported.err;
  std::ifstream csv(folder.Dir() / L"Held.csv", std::ios::binary);
  std::multiset<std::string> ok, other;
  const std::string codeField = ",0x" + code + ",";
  std::string row;
  std::getline(csv, row);
  while (std::getline(csv, row)) {
    // The serial is the field after the code: in ",0x4D2,5000," it is 5000.
    const size_t at = row.find(codeField);
    ASSERT_NE(at, std::string::npos) << row;
    const size_t from = at + codeField.size();
    const std::string serial = row.substr(from, row.find(',', from) - from);
    (row.find(",ok,") != std::string::npos ? ok : other).insert(serial);
  }
  std::multiset<std::string> programmed;
  for (const LogFields& chip : ReadChipLog(folder, "chip")) {
    // The log has serials in hexadecimal and the export in decimal: 1388 becomes 5000.
    programmed.insert(std::to_string(std::stoull(chip.at("serial"), nullptr, 16)));
  }
  EXPECT_INVARIANT_EQ(programmed.size(), chips);
  EXPECT_INVARIANT(std::set<std::string>(programmed.begin(), programmed.end()).size() == programmed.size())
      << "a serial number programmed twice";
  // Multisets keep duplicates, so a chip recorded twice fails here too.
  EXPECT_INVARIANT_EQ(ok, programmed) << "every programmed chip recorded good, once";
  EXPECT_INVARIANT(other.empty()) << other.size() << " records without a good outcome";
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(std::to_wstring(ok.size())));
}

}  // namespace tesvar::e2e

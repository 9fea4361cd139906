#include "records/sqlite_inspection.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "records/sqlite_connection.h"
#include "records/sqlite_schema.h"
#include "records/store_path.h"

namespace tesvar::records {
namespace {

// SQLite names most damage by the number of the tree's first page ("Tree 7
// page 9 ..."), some by the index ("... missing from index runs_by_chip"):
// both become the table's or index's name, which says what was hit.
std::set<std::string> DamagedObjects(const std::vector<std::string>& findings,
                                     const std::map<int64_t, std::string>& roots) {
  std::set<std::string> names;
  for (const std::string& finding : findings) {
    if (const size_t tree = finding.find("Tree "); tree != std::string::npos) {
      const int64_t page = std::strtoll(finding.c_str() + tree + 5, nullptr, 10);
      if (const auto named = roots.find(page); named != roots.end()) names.insert(named->second);
    }
    if (const size_t index = finding.find("index "); index != std::string::npos) {
      const size_t start = index + 6;
      const size_t end = finding.find_first_of(" ,;:", start);
      names.insert("index " + finding.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
  }
  return names;
}

// Each table's and index's first page; empty when the schema itself cannot
// be read (the findings then say why).
std::map<int64_t, std::string> RootPages(sqlite3* db) {
  std::map<int64_t, std::string> roots;
  sqlite::Statement s;
  if (s.Prepare(db, "SELECT rootpage, type || ' ' || name FROM sqlite_schema WHERE rootpage > 0") != SQLITE_OK) {
    return roots;
  }
  while (s.Step() == SQLITE_ROW) roots.emplace(s.Int(0), s.Text(1));
  return roots;
}

// Up to 100 findings of one check pragma: enough to name every damaged index.
int Findings(sqlite3* db, const char* pragma, std::vector<std::string>& findings) {
  sqlite::Statement check;
  int result = check.Prepare(db, pragma);
  while (result == SQLITE_OK || result == SQLITE_ROW) {
    result = check.Step();
    if (result == SQLITE_ROW && check.Text(0) != "ok") findings.push_back(check.Text(0));
  }
  return result;
}

StoreStatus CheckEveryPage(sqlite3* db, const std::string& path, RecordsInspection& found) {
  std::vector<std::string> findings;
  int result = Findings(db, "PRAGMA integrity_check(100)", findings);
  const bool broken = (result & 0xFF) == SQLITE_CORRUPT;
  if (!broken && result != SQLITE_DONE) return sqlite::Failure(db, result, path, "cannot read the records");
  if (!broken && findings.empty()) return StoreStatus::Success();
  // Comparing a table with its indexes stops at the first page it cannot
  // read; the check of the pages alone goes on and names their trees.
  if (broken) {
    findings.push_back(sqlite3_errmsg(db));
    Findings(db, "PRAGMA quick_check(100)", findings);
  }
  const std::set<std::string> names = DamagedObjects(findings, RootPages(db));
  std::string named;
  for (const std::string& name : names) {
    named += (named.empty() ? "" : ", ") + name;
    found.damaged.push_back(name);
  }
  return StoreStatus::Failure(StoreCode::Damaged, path + ": the records are damaged (" +
                                                      (named.empty() ? std::string() : named + ": ") +
                                                      findings.back() + ")");
}

}  // namespace

StoreStatus InspectSqliteRecords(const std::string& path, bool everyPage, RecordsInspection& found) {
  found = {};
  std::error_code error;
  const std::filesystem::path file = PathFromUtf8(path);
  if (!std::filesystem::exists(file, error)) return StoreStatus::Success();
  if (std::filesystem::is_directory(file, error)) {
    return StoreStatus::Failure(StoreCode::Unavailable, path + ": is a folder, not a file");
  }
  found.exists = true;
  found.bytes = std::filesystem::file_size(file, error);
  if (StoreStatus s = sqlite::CheckFileHeader(path); !s.Ok()) return s;
  if (found.bytes == 0) return StoreStatus::Success();
  sqlite::Database db;
  if (StoreStatus s = sqlite::OpenDatabase(path, SQLITE_OPEN_READONLY, 5000, db); !s.Ok()) return s;
  sqlite::Statement version;
  int result = version.Prepare(db.get(), "PRAGMA user_version");
  if (result == SQLITE_OK) result = version.Step();
  if (result != SQLITE_ROW) return sqlite::Failure(db.get(), result, path, "cannot read the format");
  found.schemaVersion = static_cast<int32_t>(version.Int(0));
  // The schema is read as every open reads it: a few pages at any size.
  sqlite::Statement objects;
  result = objects.Prepare(db.get(), "SELECT count(*) FROM sqlite_schema");
  if (result == SQLITE_OK) result = objects.Step();
  if (result != SQLITE_ROW) return sqlite::Failure(db.get(), result, path, "cannot read the format");
  if (!everyPage) return StoreStatus::Success();
  return CheckEveryPage(db.get(), path, found);
}

}  // namespace tesvar::records

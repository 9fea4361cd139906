/*
 * Summarises an open SQLite records database: the latest record and the counts per site, failures
 * by cause, the use of serial numbers, and the audit trail. Prepare must succeed first, because
 * the other methods step the statements it compiled. The per-site answers first have Sites list
 * the distinct sites, then run a narrow query for one site at a time. The statements are members
 * that StatementUse resets around a use, so calls on one object must not overlap. No transaction
 * is opened here: unless the caller holds one, a write between two queries shows in the later one
 * alone.
 */
#include "records/sqlite_line_tallies.h"

#include <map>
#include <utility>

namespace tesvar::records {
namespace {

using sqlite::Statement;
using sqlite::StatementUse;

// INDEXED BY: a plan that could not use the index fails to prepare rather
// than quietly reading every record.
constexpr const char* kFirstSite =
    "SELECT computer, station_id, writer_identity FROM runs INDEXED BY runs_by_site"
    " ORDER BY computer, station_id, writer_identity LIMIT 1";
// The next site after (?1, ?2, ?3): three seeks, where a row-value
// comparison would walk every record of the computer.
constexpr const char* kNextSite =
    "SELECT * FROM (SELECT computer, station_id, writer_identity FROM runs INDEXED BY runs_by_site"
    "  WHERE computer = ?1 AND station_id = ?2 AND writer_identity > ?3 ORDER BY writer_identity LIMIT 1)"
    " UNION ALL SELECT * FROM (SELECT computer, station_id, writer_identity FROM runs INDEXED BY runs_by_site"
    "  WHERE computer = ?1 AND station_id > ?2 ORDER BY station_id, writer_identity LIMIT 1)"
    " UNION ALL SELECT * FROM (SELECT computer, station_id, writer_identity FROM runs INDEXED BY runs_by_site"
    "  WHERE computer > ?1 ORDER BY computer, station_id, writer_identity LIMIT 1)"
    " LIMIT 1";
// Records with the same time are told apart by id, so the one with the highest id counts as the
// latest.
constexpr const char* kSiteLatest =
    "SELECT writer_name, writer_port, time_utc, code, serial_text, result, version, fingerprint, cycle_id <> ''"
    " FROM runs INDEXED BY runs_by_site"
    " WHERE computer = ?1 AND station_id = ?2 AND writer_identity = ?3 ORDER BY time_utc DESC, id DESC LIMIT 1";
// ?1 is 'ok', 'failed' or NULL for an attempt without outcome.
constexpr const char* kCount =
    "SELECT count(*) FROM runs INDEXED BY runs_by_result_site WHERE result IS ?1 AND computer = ?2"
    " AND station_id = ?3 AND writer_identity = ?4 AND time_utc >= ?5 AND time_utc < ?6";
// Grouped within one site, because the index is entered by result and site; CountFailures adds the
// groups of the sites together.
constexpr const char* kSiteFailures =
    "SELECT error, message, count(*) FROM runs INDEXED BY runs_by_result_site WHERE result = 'failed'"
    " AND computer = ?1 AND station_id = ?2 AND writer_identity = ?3 AND time_utc >= ?4 AND time_utc < ?5"
    " GROUP BY error, message";
constexpr const char* kSerialCodes = "SELECT code, used, gaps, decimal FROM serial_totals ORDER BY code";
// Two subqueries, because SQLite can jump to one end of an index for a lone min or max, but reads
// the whole range when both stand in one SELECT.
constexpr const char* kSerialRange =
    "SELECT (SELECT min(serial) FROM serial_use INDEXED BY serial_use_programmed WHERE code = ?1 AND programmed > 0),"
    " (SELECT max(serial) FROM serial_use INDEXED BY serial_use_programmed WHERE code = ?1 AND programmed > 0)";
// A gap is a row whose programmed count is 0; the lowest ones come first, so the limit cuts off
// the highest.
constexpr const char* kSerialGaps =
    "SELECT serial FROM serial_use INDEXED BY serial_use_gaps WHERE code = ?1 AND programmed = 0"
    " ORDER BY serial LIMIT ?2";
// SQLite takes the plain column folder from the row that supplies max(id), so the folder is the
// newest one of the station. Dropping max(id) as unread would leave the choice of row open.
constexpr const char* kFolders =
    "SELECT computer, station_id, folder, max(id) FROM audit_events INDEXED BY audit_events_by_station"
    " WHERE folder <> '' GROUP BY computer, station_id";
constexpr const char* kLatestAudit =
    "SELECT time_utc, computer, user_name, folder, station_id, engineer, event, old_value, new_value"
    " FROM audit_events INDEXED BY audit_events_by_time ORDER BY time_utc DESC, id DESC LIMIT ?1";

// NULL means that no outcome was recorded; text other than "ok" reads as failed.
RunResult ResultOf(const Statement& s, int column) {
  if (s.IsNull(column)) return RunResult::Unknown;
  return s.Text(column) == "ok" ? RunResult::Ok : RunResult::Failed;
}

// The reverse of ResultOf. Unknown is bound as NULL, which kCount can match because it compares
// with IS; with = it would match no row.
void BindResult(Statement& s, int index, RunResult result) {
  if (result == RunResult::Unknown) {
    s.BindNull(index);
  } else {
    s.Bind(index, result == RunResult::Ok ? "ok" : "failed");
  }
}

// Fills three parameters in a row: first = 1 sets ?1 to ?3, while Count passes 2 because its ?1 is
// the result.
void BindSite(Statement& s, int first, const SiteKey& site) {
  s.Bind(first, site.computer);
  s.Bind(first + 1, site.stationId);
  s.Bind(first + 2, site.writerIdentity);
}

}  // namespace

// Kept by hand beside the table in Prepare: a statement added there must be added here too, or the
// index check passes over it.
std::vector<const char*> SqliteLineTallyStatements() {
  return {kFirstSite,   kNextSite,    kSiteLatest, kCount,   kSiteFailures, kSerialCodes,
          kSerialRange, kSerialGaps, kFolders,    kLatestAudit};
}

// Stores the handle and path before compiling, since Failure needs both. It stops at the first
// statement that does not compile, so after a failure the later ones are not ready for use.
StoreStatus SqliteLineTallies::Prepare(sqlite3* db, const std::string& path) {
  db_ = db;
  path_ = path;
  const std::pair<Statement*, const char*> all[] = {
      {&firstSite_, kFirstSite},     {&nextSite_, kNextSite},       {&siteLatest_, kSiteLatest},
      {&count_, kCount},             {&siteFailures_, kSiteFailures}, {&serialCodes_, kSerialCodes},
      {&serialRange_, kSerialRange}, {&serialGaps_, kSerialGaps},   {&folders_, kFolders},
      {&latestAudit_, kLatestAudit},
  };
  for (const auto& [statement, sql] : all) {
    // A database without an index named by INDEXED BY is turned away here, before a question is
    // asked.
    if (const int result = statement->Prepare(db, sql); result != SQLITE_OK) {
      return Failure(result, "cannot read the records");
    }
  }
  return StoreStatus::Success();
}

StoreStatus SqliteLineTallies::Failure(int result, std::string_view what) const {
  return sqlite::Failure(db_, result, path_, what);
}

// Hops from one site to the next instead of reading all records. With sites (A,1,x), (A,1,y) and
// (B,1,x), kFirstSite gives the first, kNextSite the other two, and a fourth step finds nothing
// and ends the loop. An empty table ends it on the first step with an empty list.
StoreStatus SqliteLineTallies::Sites(std::vector<SiteKey>& sites) {
  sites.clear();
  Statement* next = &firstSite_;
  for (;;) {
    StatementUse use(*next);
    // The last site found is the starting point of the next seek; the list cannot be empty here,
    // since kFirstSite has already added one.
    if (next == &nextSite_) BindSite(nextSite_, 1, sites.back());
    const int result = next->Step();
    if (result == SQLITE_DONE) return StoreStatus::Success();
    if (result != SQLITE_ROW) return Failure(result, "cannot read the records");
    sites.push_back(SiteKey{next->Text(0), next->Text(1), next->Text(2)});
    next = &nextSite_;
  }
}

StoreStatus SqliteLineTallies::LatestPerSite(std::vector<SiteLatest>& latest) {
  std::vector<SiteKey> sites;
  if (StoreStatus s = Sites(sites); !s.Ok()) return s;
  latest.clear();
  for (SiteKey& site : sites) {
    StatementUse use(siteLatest_);
    BindSite(siteLatest_, 1, site);
    const int result = siteLatest_.Step();
    // Finding no row is a failure too: Sites has just seen a record of this site.
    if (result != SQLITE_ROW) return Failure(result, "cannot read the records");
    latest.push_back(SiteLatest{std::move(site), siteLatest_.Text(0), siteLatest_.Text(1), siteLatest_.Text(2),
                                ParseCodeText(siteLatest_.Text(3)).value_or(0), siteLatest_.Text(4),
                                ResultOf(siteLatest_, 5), siteLatest_.Text(6), siteLatest_.Text(7),
                                siteLatest_.Int(8) != 0});
  }
  return StoreStatus::Success();
}

// The span includes fromUtc and excludes toUtc, so a record exactly on a shared bound falls into
// the later of two neighbouring spans and is not counted twice.
StoreStatus SqliteLineTallies::Count(const SiteKey& site, RunResult runResult, const std::string& fromUtc,
                                     const std::string& toUtc, uint64_t& count) {
  StatementUse use(count_);
  BindResult(count_, 1, runResult);
  BindSite(count_, 2, site);
  count_.Bind(5, fromUtc);
  count_.Bind(6, toUtc);
  const int result = count_.Step();
  if (result != SQLITE_ROW) return Failure(result, "cannot read the records");
  count = static_cast<uint64_t>(count_.Int(0));
  return StoreStatus::Success();
}

// The bounds are the edges of the spans and must ascend: three bounds make spans 0 and 1.
// Combinations with a count of zero are left out, so a caller must take a missing entry as 0.
StoreStatus SqliteLineTallies::CountPerSite(const std::vector<std::string>& bounds, bool withUnknown,
                                            std::vector<SiteCount>& counts) {
  counts.clear();
  // One bound encloses no span, and front() and back() below need a list that is not empty.
  if (bounds.size() < 2) return StoreStatus::Success();
  std::vector<SiteKey> sites;
  if (StoreStatus s = Sites(sites); !s.Ok()) return s;
  std::vector<RunResult> results = {RunResult::Ok, RunResult::Failed};
  if (withUnknown) results.push_back(RunResult::Unknown);
  for (const SiteKey& site : sites) {
    for (RunResult r : results) {
      // A site without a record of the whole span costs one count.
      uint64_t all = 0;
      if (StoreStatus s = Count(site, r, bounds.front(), bounds.back(), all); !s.Ok()) return s;
      if (all == 0) continue;
      // With a single span the count of the whole is already the answer.
      if (bounds.size() == 2) {
        counts.push_back(SiteCount{site, 0, r, all});
        continue;
      }
      for (size_t span = 0; span + 1 < bounds.size(); ++span) {
        uint64_t n = 0;
        if (StoreStatus s = Count(site, r, bounds[span], bounds[span + 1], n); !s.Ok()) return s;
        if (n > 0) counts.push_back(SiteCount{site, span, r, n});
      }
    }
  }
  return StoreStatus::Success();
}

// Adds up equal causes across sites: 3 failures at one site and 2 at another with the same error
// and message give one entry of 5. The map orders the result by error, then message.
StoreStatus SqliteLineTallies::CountFailures(const std::string& fromUtc, const std::string& toUtc,
                                             std::vector<FailureTally>& failures) {
  std::vector<SiteKey> sites;
  if (StoreStatus s = Sites(sites); !s.Ok()) return s;
  std::map<std::pair<uint32_t, std::string>, uint64_t> byCause;
  for (const SiteKey& site : sites) {
    StatementUse use(siteFailures_);
    BindSite(siteFailures_, 1, site);
    siteFailures_.Bind(4, fromUtc);
    siteFailures_.Bind(5, toUtc);
    int result;
    while ((result = siteFailures_.Step()) == SQLITE_ROW) {
      byCause[{static_cast<uint32_t>(siteFailures_.Int(0)), siteFailures_.Text(1)}] +=
          static_cast<uint64_t>(siteFailures_.Int(2));
    }
    if (result != SQLITE_DONE) return Failure(result, "cannot read the records");
  }
  // The caller's list is replaced once all sites are read, so an error above leaves it as it was.
  failures.clear();
  for (const auto& [cause, count] : byCause) failures.push_back(FailureTally{cause.first, cause.second, count});
  return StoreStatus::Success();
}

// The totals come first, then the range and the gaps of one code after another. gapCount is the
// stored total while gaps is cut at listedGaps: 12 gaps with a limit of 5 give gapCount 12 and the
// 5 lowest serials.
StoreStatus SqliteLineTallies::TallySerials(size_t listedGaps, std::vector<SerialTally>& serials) {
  serials.clear();
  std::vector<std::string> codes;
  {
    StatementUse use(serialCodes_);
    int result;
    while ((result = serialCodes_.Step()) == SQLITE_ROW) {
      SerialTally t;
      t.code = ParseCodeText(serialCodes_.Text(0)).value_or(0);
      t.used = static_cast<uint64_t>(serialCodes_.Int(1));
      t.gapCount = static_cast<uint64_t>(serialCodes_.Int(2));
      t.decimal = serialCodes_.Int(3) != 0;
      // The stored text is kept for the later queries, at the same position as its tally; t.code
      // cannot replace it, since text that does not parse becomes 0.
      codes.push_back(serialCodes_.Text(0));
      serials.push_back(std::move(t));
    }
    if (result != SQLITE_DONE) return Failure(result, "cannot read the records");
  }
  for (size_t i = 0; i < serials.size(); ++i) {
    {
      StatementUse use(serialRange_);
      serialRange_.Bind(1, codes[i]);
      const int result = serialRange_.Step();
      if (result != SQLITE_ROW) return Failure(result, "cannot read the records");
      serials[i].lowest = static_cast<uint64_t>(serialRange_.Int(0));
      serials[i].highest = static_cast<uint64_t>(serialRange_.Int(1));
    }
    StatementUse use(serialGaps_);
    serialGaps_.Bind(1, codes[i]);
    // SQLite reads a negative LIMIT as no limit, so the largest size_t, which turns into -1 here,
    // lists all gaps.
    serialGaps_.Bind(2, static_cast<int64_t>(listedGaps));
    int result;
    while ((result = serialGaps_.Step()) == SQLITE_ROW) serials[i].gaps.push_back(static_cast<uint64_t>(serialGaps_.Int(0)));
    if (result != SQLITE_DONE) return Failure(result, "cannot read the records");
  }
  return StoreStatus::Success();
}

StoreStatus SqliteLineTallies::LatestFolders(std::vector<StationFolder>& folders) {
  folders.clear();
  StatementUse use(folders_);
  int result;
  while ((result = folders_.Step()) == SQLITE_ROW) {
    folders.push_back(StationFolder{folders_.Text(0), folders_.Text(1), folders_.Text(2)});
  }
  // After an error the folders read so far stay in the list, so the status must be checked before
  // using it.
  return result == SQLITE_DONE ? StoreStatus::Success() : Failure(result, "cannot read the audit trail");
}

StoreStatus SqliteLineTallies::LatestAuditEvents(size_t count, std::vector<AuditEvent>& events) {
  events.clear();
  StatementUse use(latestAudit_);
  latestAudit_.Bind(1, static_cast<int64_t>(count));
  int result;
  while ((result = latestAudit_.Step()) == SQLITE_ROW) events.push_back(AuditEventOf(latestAudit_));
  return result == SQLITE_DONE ? StoreStatus::Success() : Failure(result, "cannot read the audit trail");
}

// Reads columns by position, so a change to the column order of kLatestAudit must be made here as
// well.
AuditEvent AuditEventOf(const sqlite::Statement& s) {
  return AuditEvent{s.Text(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4),
                    s.Int(5) != 0, s.Text(6), s.Text(7), s.Text(8)};
}

}  // namespace tesvar::records

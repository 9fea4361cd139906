#include "records/win/odbc_record_store.h"
#include "records/record_row.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "project/code_serial.h"
#include "records/bounded_call.h"
#include "records/chip_tallies.h"
#include "records/connection_string.h"
#include "records/free_serial.h"
#include "records/postgres_schema.h"
#include "records/postgres_statements.h"
#include "records/session_mark.h"
#include "records/win/odbc_connection.h"
#include "records/win/station_process.h"
#include "records/win/writable_servers.h"

namespace tesvar::records {
namespace {

using odbc::Connection;
using odbc::Param;
using odbc::Statement;
using namespace postgres_sql;

constexpr size_t kAuditColumns = 10;
constexpr size_t kUsedPage = 1000;
constexpr size_t kRecordColumns = 23;
constexpr size_t kRecordPage = 2000;

// Not 16 hexadecimal digits: no manufacturer code's counter.
constexpr std::string_view kTryClaimCode = "installation-check";

Param Number(uint64_t value) { return static_cast<int64_t>(value); }

// On the line's server a gang's site claims as a station of its own: the
// station id its claims carry names the site too.
std::string ClaimingStationId(const StationIdentity& station) {
  return station.site.empty() ? station.stationId : station.stationId + "/" + station.site;
}

// The statement's values: the leading ones, then those that name the
// station's claims.
std::vector<Param> WithStation(std::vector<Param> values, const StationIdentity& station) {
  values.insert(values.end(), {station.computer, station.folder, ClaimingStationId(station), int64_t{station.session}});
  return values;
}

// 128 random bits: the attempt's name before the server gives it an id.
std::string NewAttemptKey() {
  std::random_device random;
  std::string key;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    key += part;
  }
  return key;
}

// The store on one connection, in the calling thread: each call may wait as
// long as the driver does.
class ServerStore final {
 public:
  ServerStore(SharedSecret connectionString, const OdbcStoreOptions& options)
      : connectionString_(connectionString),
        servers_(ListServers(connectionString->Text()).servers),
        timeouts_{options.loginTimeoutSeconds, options.queryTimeoutSeconds},
        callLimit_(std::chrono::seconds(options.callLimitSeconds)),
        connection_(std::move(connectionString), timeouts_),
        keepalive_(options.keepalive),
        stationId_(options.stationId),
        endOwnEarlier_(options.endOwnEarlierSession) {}

  // `givenUp`: sessions of this station's calls given up earlier, ended
  // first: one of them may still hold the station's identity, which no
  // other session of the station could take until the server notices a
  // dead connection, hours later.
  StoreStatus Open(const std::vector<ServerSession>& givenUp) {
    if (StoreStatus s = Connect(); !s.Ok()) return s;
    EndSessions(givenUp);
    if (StoreStatus s = Call("cannot set up the records", [&](bool) { return Migrate(); }); !s.Ok()) return s;
    StoreStatus owner = Call("cannot set up the records", [&](bool) {
      Statement owns(connection_);
      bool found = false;
      StoreStatus s = owns.ExecuteOneRow(kOwnsRuns, {}, "cannot set up the records", found);
      ownsTables_ = s.Ok() && found && (owns.Text(0) == "1" || owns.Text(0) == "t");
      return s;
    });
    if (ownsTables_) {
      OutputDebugStringW(L"Tesvar: this station's database role owns the line's tables and could delete records"
                         L" past their triggers; give the stations a role of their own (README, Line mode)\n");
    }
    return owner;
  }

  bool OwnsItsTables() const { return ownsTables_; }

  std::string Location() const { return connection_.Server(); }

  // From another thread, when the caller gave up waiting for this store:
  // it makes no new session, and the one it has is returned for ending.
  ServerSession Abandon() {
    const std::lock_guard lock(sessionMutex_);
    abandoned_ = true;
    return session_;
  }

  StoreStatus BeginAttempt(const Attempt& a, RecordId& id) {
    const std::string key = NewAttemptKey();
    return Call("cannot record the run", [&](bool) { return InsertWork(a, key, id); });
  }

  StoreStatus BeginUnlessProgrammed(const Attempt& a, RecordId& id, std::optional<ProgrammedChip>& taken) {
    const std::string key = NewAttemptKey();
    return Call("cannot record the run", [&](bool) {
      // Stations checking the same chip number wait for each other here.
      Statement lock(connection_);
      if (StoreStatus s = lock.Execute(kChipLock, {CodeText(a.code) + ":" + std::to_string(a.serial)},
                                       "cannot record the run");
          !s.Ok()) {
        return s;
      }
      // A repeat after a lost answer finds its own attempt: that is no chip
      // of another run.
      if (StoreStatus s = FindWork(a.code, a.serial, key, taken); !s.Ok() || taken) return s;
      return InsertWork(a, key, id);
    });
  }

  StoreStatus FinishAttempt(RecordId id, const Outcome& o) {
    return Call("cannot record the outcome of the run", [&](bool repeated) { return FinishWork(id, o, repeated); });
  }

  StoreStatus FindProgrammed(uint64_t code, uint64_t serial, std::optional<ProgrammedChip>& found) {
    return Call("cannot read the records", [&](bool) { return FindWork(code, serial, "", found); });
  }

  StoreStatus NextFreeSerial(uint64_t code, uint64_t from, uint64_t& serial) {
    const std::string codeText = CodeText(code);
    const UsedSerialSource used = [&](uint64_t start, const std::function<bool(uint64_t)>& visit) {
      for (;;) {
        std::vector<uint64_t> page;
        StoreStatus s = Call("cannot read the records", [&](bool) {
          page.clear();
          Statement list(connection_);
          if (StoreStatus e = list.Execute(kUsedSerials, {codeText, Number(start)}, "cannot read the records");
              !e.Ok()) {
            return e;
          }
          StoreStatus fetched;
          while (list.Fetch(fetched)) {
            uint64_t used = 0;
            if (StoreStatus e = SerialOf(list, "cannot read the records", used); !e.Ok()) return e;
            page.push_back(used);
          }
          return fetched;
        });
        if (!s.Ok()) return s;
        for (uint64_t value : page) {
          if (!visit(value)) return StoreStatus::Success();
        }
        if (page.size() < kUsedPage) return StoreStatus::Success();
        start = page.back() + 1;
      }
    };
    StoreStatus status = FindFreeSerial(from, kMaxSerialNumber, used, serial);
    if (status.code == StoreCode::NoFreeSerial) {
      status.reason = Location() + ": every serial number of code " + codeText + " is already programmed";
    }
    return status;
  }

  StoreStatus CountOkChips(const std::string& project, const std::string& fromUtc, const std::string& toUtc,
                           uint64_t& count) {
    return Call("cannot read the records", [&](bool) {
      Statement countOk(connection_);
      bool found = false;
      const TallySpan span = TallySpanOf(fromUtc, toUtc);
      const std::vector<Param> values = {project,      span.wholeFrom, span.wholeTo, span.from, span.wholeFrom,
                                         project,      span.wholeTo,   span.to,      project};
      if (StoreStatus s = countOk.ExecuteOneRow(kCountOk, values, "cannot read the records", found); !s.Ok()) {
        return s;
      }
      if (!found) return NoAnswer("cannot read the records");
      int64_t counted = 0;
      if (StoreStatus s = countOk.Int(0, counted); !s.Ok()) return s;
      count = static_cast<uint64_t>(std::max<int64_t>(counted, 0));
      return StoreStatus::Success();
    });
  }

  StoreStatus AddAuditEvent(const AuditEvent& e) {
    const std::vector<Param> values = {e.timeUtc,   e.computer, e.user,     e.folder,  e.stationId,
                                       int64_t{e.engineer ? 1 : 0}, e.what, e.oldValue, e.newValue};
    return Call("cannot record the change", [&](bool) {
      Statement add(connection_);
      return add.Execute(kAddAudit, values, "cannot record the change");
    });
  }

  // One page of the audit trail after (afterTime, afterId), with each event's id.
  StoreStatus AuditAfter(const std::string& afterTime, int64_t afterId,
                         std::vector<std::pair<int64_t, AuditEvent>>& page) {
    return Call("cannot read the audit trail", [&](bool) {
      page.clear();
      Statement list(connection_);
      if (StoreStatus e = list.Execute(kAuditAfter, {afterTime, afterId}, "cannot read the audit trail"); !e.Ok()) {
        return e;
      }
      StoreStatus fetched;
      while (list.Fetch(fetched)) {
        if (list.Columns() < kAuditColumns) return NoAnswer("cannot read the audit trail");
        page.emplace_back(list.Int(0), AuditEventOf(list));
      }
      return fetched;
    });
  }

  StoreStatus LatestAuditEvents(size_t count, std::vector<AuditEvent>& events) {
    return Rows("cannot read the audit trail", kLatestAudit, {static_cast<int64_t>(count)}, kAuditColumns,
                [&](const Statement& row) { events.push_back(AuditEventOf(row)); }, [&] { events.clear(); });
  }

  // One page of the records after (afterTime, afterId).
  StoreStatus RecordsAfter(const std::string& afterTime, int64_t afterId, std::vector<Record>& page) {
    return Call("cannot read the records", [&](bool) {
      page.clear();
      Statement list(connection_);
      if (StoreStatus e = list.Execute(kRecordsAfter, {afterTime, afterId}, "cannot read the records"); !e.Ok()) {
        return e;
      }
      StoreStatus fetched;
      while (list.Fetch(fetched)) {
        if (list.Columns() < kRecordColumns) return NoAnswer("cannot read the records");
        ReadRecord(list, page.emplace_back());
      }
      return fetched;
    });
  }

  StoreStatus ChipsOfCycle(const std::string& cycleId, std::vector<CycleChip>& chips) {
    return Rows("cannot read the records", kChipsOfCycle, {cycleId}, 5, [&](const Statement& row) {
      chips.push_back(CycleChip{static_cast<uint32_t>(row.Int(0)), ResultOf(row, 1), row.Text(2),
                                static_cast<uint32_t>(row.Int(3)), row.Text(4)});
    }, [&] { chips.clear(); });
  }

  StoreStatus LatestPerSite(std::vector<SiteLatest>& latest) {
    return Rows("cannot read the records", kLatestPerSite, {}, 12, [&](const Statement& row) {
      latest.push_back(SiteLatest{SiteKey{row.Text(0), row.Text(1), row.Text(2)}, row.Text(3), row.Text(4),
                                  row.Text(5), ParseCodeText(row.Text(6)).value_or(0), row.Text(7), ResultOf(row, 8),
                                  row.Text(9), row.Text(10), row.Int(11) != 0});
    }, [&] { latest.clear(); });
  }

  StoreStatus CountPerSite(const std::vector<std::string>& bounds, bool withUnknown, std::vector<SiteCount>& counts) {
    counts.clear();
    if (bounds.size() < 2) return StoreStatus::Success();
    std::string array = "{";
    for (size_t i = 0; i < bounds.size(); ++i) array += (i ? ",\"" : "\"") + bounds[i] + "\"";
    array += "}";
    std::vector<const char*> statements = {kCountPerSite};
    if (withUnknown) statements.push_back(kCountUnknownPerSite);
    return Call("cannot read the records", [&](bool) {
      counts.clear();
      for (const char* sql : statements) {
        Statement list(connection_);
        if (StoreStatus e = list.Execute(sql, {array, bounds.front(), bounds.back()}, "cannot read the records");
            !e.Ok()) {
          return e;
        }
        StoreStatus fetched;
        while (list.Fetch(fetched)) {
          if (list.Columns() < 6) return NoAnswer("cannot read the records");
          const int64_t span = list.Int(3);
          if (span < 0 || static_cast<size_t>(span) + 1 >= bounds.size()) continue;
          counts.push_back(SiteCount{SiteKey{list.Text(0), list.Text(1), list.Text(2)}, static_cast<size_t>(span),
                                     ResultOf(list, 4), static_cast<uint64_t>(std::max<int64_t>(list.Int(5), 0))});
        }
        if (!fetched.Ok()) return fetched;
      }
      return StoreStatus::Success();
    });
  }

  StoreStatus CountFailures(const std::string& fromUtc, const std::string& toUtc, std::vector<FailureTally>& failures) {
    return Rows("cannot read the records", kCountFailures, {fromUtc, toUtc}, 3, [&](const Statement& row) {
      failures.push_back(FailureTally{static_cast<uint32_t>(row.Int(0)), row.Text(1),
                                      static_cast<uint64_t>(std::max<int64_t>(row.Int(2), 0))});
    }, [&] { failures.clear(); });
  }

  StoreStatus TallySerials(size_t listedGaps, std::vector<SerialTally>& serials) {
    return Rows("cannot read the records", kTallySerials, {static_cast<int64_t>(listedGaps)}, 7,
                [&](const Statement& row) {
                  SerialTally t;
                  t.code = ParseCodeText(row.Text(0)).value_or(0);
                  t.used = static_cast<uint64_t>(std::max<int64_t>(row.Int(1), 0));
                  t.gapCount = static_cast<uint64_t>(std::max<int64_t>(row.Int(2), 0));
                  t.decimal = row.Int(3) != 0;
                  t.lowest = static_cast<uint64_t>(std::max<int64_t>(row.Int(4), 0));
                  t.highest = static_cast<uint64_t>(std::max<int64_t>(row.Int(5), 0));
                  const std::string gaps = row.Text(6);
                  for (size_t at = 0; at < gaps.size();) {
                    const size_t end = std::min(gaps.find(',', at), gaps.size());
                    t.gaps.push_back(std::strtoull(gaps.substr(at, end - at).c_str(), nullptr, 10));
                    at = end + 1;
                  }
                  serials.push_back(std::move(t));
                },
                [&] { serials.clear(); });
  }

  StoreStatus LatestFolders(std::vector<StationFolder>& folders) {
    return Rows("cannot read the audit trail", kLatestFolders, {}, 3, [&](const Statement& row) {
      folders.push_back(StationFolder{row.Text(0), row.Text(1), row.Text(2)});
    }, [&] { folders.clear(); });
  }

  StoreStatus Claim(uint64_t code, uint64_t firstSerial, const StationIdentity& station, uint64_t& serial) {
    const std::string codeText = CodeText(code);
    constexpr std::string_view what = "cannot claim a serial number";
    // A repeat after a commit whose answer was lost finds the claim it made
    // as this station's open claim, and hands it out again to the same station.
    return Call(what, [&](bool) {
      if (StoreStatus s = HoldIdentity(station, what); !s.Ok()) return s;
      // The counter's row lock lasts until the commit. The server commits
      // as the claim ends, so stations claiming at once wait for each
      // other's work only, never for another station's next round trip.
      if (StoreStatus s = connection_.CommitEachStatement(true, what); !s.Ok()) return s;
      StoreStatus claimed = ClaimStatement(codeText, firstSerial, station, what, serial);
      const StoreStatus back = connection_.CommitEachStatement(false, what);
      return claimed.Ok() ? back : claimed;
    });
  }

  StoreStatus ClaimStatement(const std::string& codeText, uint64_t firstSerial, const StationIdentity& station,
                             std::string_view what, uint64_t& serial) {
    Statement claim(connection_);
    bool found = false;
    if (StoreStatus s = claim.ExecuteOneRow(kClaim, WithStation({codeText, Number(firstSerial)}, station), what, found);
        !s.Ok()) {
      return s;
    }
    if (!found) return NoAnswer(what);
    return SerialOf(claim, what, serial);
  }

  // A claim as a station makes it, for a code no chip has, then undone:
  // the claim's round trip through the server's locks and functions, with
  // no serial number used and nothing left behind.
  StoreStatus TryClaim(const StationIdentity& station) {
    constexpr std::string_view what = "cannot try a claim";
    if (!connection_.Connected()) {
      if (StoreStatus s = Connect(); !s.Ok()) return s;
    }
    uint64_t serial = 0;
    const StoreStatus s = ClaimStatement(std::string(kTryClaimCode), 0, station, what, serial);
    connection_.Rollback();
    return s;
  }

  StoreStatus MarkUsed(uint64_t code, uint64_t serial, const StationIdentity& station) {
    return Call("cannot mark the serial number used", [&](bool) { return UseWork(code, serial, station); });
  }

  // One transaction: a station that stops between the two leaves neither,
  // and the attempt without outcome keeps the claim from anyone else.
  StoreStatus FinishClaimed(RecordId id, const Outcome& outcome, uint64_t code, uint64_t serial,
                            const StationIdentity& station) {
    return Call("cannot record the outcome of the run", [&](bool repeated) {
      StoreStatus s = FinishWork(id, outcome, repeated);
      if (s.Ok()) s = UseWork(code, serial, station);
      return s;
    });
  }

 private:
  // One transaction on the connection, made again and repeated once when
  // the connection was lost.
  template <class Work>
  StoreStatus Call(std::string_view what, Work work) {
    for (int attempt = 0;; ++attempt) {
      if (!connection_.Connected()) {
        if (StoreStatus s = Connect(); !s.Ok()) return s;
      }
      StoreStatus status = work(attempt > 0);
      if (status.Ok()) status = connection_.Commit(what);
      if (status.Ok()) return status;
      const bool lost = connection_.Lost();
      if (lost) {
        connection_.Disconnect();
      } else {
        connection_.Rollback();
      }
      if (!lost || attempt > 0 || Abandoned()) return status;
    }
  }

  // Connects, and learns the session's name for Abandon. A store abandoned
  // meanwhile keeps no session: its caller could no longer end it.
  StoreStatus Connect() {
    if (StoreStatus s = ConnectToPrimary(); !s.Ok()) return s;
    Statement which(connection_);
    bool found = false;
    StoreStatus s = which.ExecuteOneRow(kThisSession, {}, "cannot connect", found);
    if (s.Ok() && !found) s = NoAnswer("cannot connect");
    ServerSession named;
    if (s.Ok()) named = ServerSession{which.Text(0), which.Text(1)};
    connection_.Rollback();
    if (s.Ok()) s = SetUpSession();
    const std::lock_guard lock(sessionMutex_);
    if (s.Ok() && abandoned_) s = StoreStatus::Failure(StoreCode::Unavailable, Location() + ": the call was given up");
    if (!s.Ok()) {
      connection_.Disconnect();
      return s;
    }
    session_ = std::move(named);
    return s;
  }

  bool Abandoned() {
    const std::lock_guard lock(sessionMutex_);
    return abandoned_;
  }

  // With several servers listed, a failover leaves none accepting writes
  // for a moment: the connection is tried again until the standby has been
  // promoted, leaving time within the call limit to say which servers were
  // asked. Then every listed server is asked whether it accepts writes.
  StoreStatus ConnectToPrimary() {
    StoreStatus s = connection_.Connect();
    if (servers_.size() < 2) return s;
    const auto retryUntil = std::chrono::steady_clock::now() + callLimit_ -
                            std::chrono::seconds(timeouts_.loginSeconds + 1);
    while (!s.Ok() && !Abandoned() && std::chrono::steady_clock::now() < retryUntil) {
      std::this_thread::sleep_for(kReconnectPause);
      s = connection_.Connect();
    }
    const std::vector<std::string> writable = WritableServers(*connectionString_, servers_, timeouts_);
    std::vector<std::string> names;
    for (const ListedServer& server : servers_) names.push_back(server.Name());
    if (!s.Ok()) {
      if (writable.empty()) s.reason += "; none of the listed servers (" + JoinedNames(names) + ") accepts writes";
      return s;
    }
    if (writable.size() < 2) return s;
    connection_.Disconnect();
    return StoreStatus::Failure(StoreCode::Unavailable,
                                Location() + ": cannot connect: more than one listed server accepts writes (" +
                                    JoinedNames(writable) +
                                    "); stations connected to each would hand out the same serial numbers. Stop the"
                                    " server that is no longer the line's primary, or make it a standby again");
  }

  // The session's mark and keepalives, committed: a setting made in a
  // transaction that is rolled back would be undone with it.
  StoreStatus SetUpSession() {
    constexpr std::string_view what = "cannot set up the session";
    if (!stationId_.empty()) {
      Statement mark(connection_);
      if (StoreStatus s = mark.Execute(kMarkSession, {SessionMark(ThisProcessOwner(stationId_))}, what); !s.Ok()) {
        return s;
      }
    }
    if (!keepalive_.ServerDefaults()) {
      Statement keep(connection_);
      if (StoreStatus s = keep.Execute(kKeepalives,
                                       {std::to_string(keepalive_.idleSeconds), std::to_string(keepalive_.intervalSeconds),
                                        std::to_string(keepalive_.count), std::to_string(keepalive_.UserTimeoutMs())},
                                       what);
          !s.Ok()) {
        return s;
      }
    }
    return connection_.Commit(what);
  }

  // Sessions that are gone already, or that another role's station owns,
  // are left as they are: the claim that needs the identity says so.
  void EndSessions(const std::vector<ServerSession>& sessions) {
    for (const ServerSession& session : sessions) {
      Statement end(connection_);
      if (!end.Execute(kEndSession, {session.pid, session.started}, "cannot end a session given up").Ok()) break;
    }
    connection_.Rollback();
  }

  // Every row of one statement, read in one call: `restart` empties what
  // an earlier try of the call had read.
  template <class ReadRow, class Restart>
  StoreStatus Rows(std::string_view what, const char* sql, const std::vector<Param>& params, size_t columns,
                   ReadRow readRow, Restart restart) {
    return Call(what, [&](bool) {
      restart();
      Statement list(connection_);
      if (StoreStatus e = list.Execute(sql, params, what); !e.Ok()) return e;
      StoreStatus fetched;
      while (list.Fetch(fetched)) {
        if (list.Columns() < columns) return NoAnswer(what);
        readRow(list);
      }
      return fetched;
    });
  }

  static RunResult ResultOf(const Statement& row, size_t column) {
    if (row.IsNull(column)) return RunResult::Unknown;
    return row.Text(column) == "ok" ? RunResult::Ok : RunResult::Failed;
  }

  // A row of id and the event's columns in their table's order.
  static AuditEvent AuditEventOf(const Statement& row) {
    return AuditEvent{row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Text(5),
                      row.Int(6) != 0, row.Text(7), row.Text(8), row.Text(9)};
  }

  StoreStatus InsertWork(const Attempt& a, const std::string& key, RecordId& id) {
    const std::vector<Param> values = {
        key,          a.timeUtc,     a.computer,        a.user,           a.version,
        a.project,    a.mcu,         a.package,         a.writerName,     int64_t{a.writerKind},
        a.writerPort, a.writerIdentity, CodeText(a.code), Number(a.serial), a.serialText,
        int64_t{a.serialFormat}, a.stationId, a.fingerprint, a.cycleId, int64_t{a.cycleSite}};
    Statement insert(connection_);
    bool found = false;
    if (StoreStatus s = insert.ExecuteOneRow(kInsert, values, "cannot record the run", found); !s.Ok()) return s;
    if (found) return insert.Int(0, id);
    // A repeat after a commit whose answer was lost: the row is there.
    Statement byKey(connection_);
    if (StoreStatus s = byKey.ExecuteOneRow(kAttemptByKey, {key}, "cannot record the run", found); !s.Ok()) {
      return s;
    }
    if (!found) return NoAnswer("cannot record the run");
    return byKey.Int(0, id);
  }

  // The first record that programmed the chip, other than the attempt of
  // `ownKey`.
  StoreStatus FindWork(uint64_t code, uint64_t serial, const std::string& ownKey,
                       std::optional<ProgrammedChip>& found) {
    found.reset();
    Statement find(connection_);
    bool any = false;
    if (StoreStatus s = find.ExecuteOneRow(kFindProgrammed, {CodeText(code), Number(serial), ownKey},
                                           "cannot read the records", any);
        !s.Ok() || !any) {
      return s;
    }
    ProgrammedChip chip{0, find.Text(1), find.Text(2), find.IsNull(3) ? RunResult::Unknown : RunResult::Ok, std::string()};
    if (StoreStatus s = find.Int(0, chip.id); !s.Ok()) return s;
    found = std::move(chip);
    return StoreStatus::Success();
  }

  // A serial number the server answered: the station programs it, so
  // anything but one of the chip's serial numbers is refused.
  StoreStatus SerialOf(const Statement& row, std::string_view what, uint64_t& serial) const {
    int64_t value = 0;
    if (StoreStatus s = row.Int(0, value); !s.Ok()) return s;
    if (value < 0 || static_cast<uint64_t>(value) > kMaxSerialNumber) {
      return StoreStatus::Failure(StoreCode::Unavailable, Location() + ": " + std::string(what) +
                                                              ": the server answered serial number " +
                                                              std::to_string(value) + ", outside 0 to " +
                                                              std::to_string(kMaxSerialNumber));
    }
    serial = static_cast<uint64_t>(value);
    return StoreStatus::Success();
  }

  // Two live stations of one identity (a cloned computer) would share
  // their open claims and program the same serial numbers: the identity is
  // held by the first one's session for as long as it is connected, and a
  // second one is refused, naming the session that holds it. A holder that
  // is provably this computer's own earlier session (left by a process that
  // is gone, or by this one through a connection that vanished) is ended
  // instead: the server would keep it for hours.
  StoreStatus HoldIdentity(const StationIdentity& station, std::string_view what) {
    const std::string key = station.computer + "\n" + station.folder + "\n" + ClaimingStationId(station) + "\n" +
                            std::to_string(station.session);
    if (heldIdentity_ == key && heldOnSession_ == connection_.Session()) return StoreStatus::Success();
    bool held = false;
    if (StoreStatus s = TryHold(key, what, held); !s.Ok() || held) return s;
    std::optional<IdentityHolder> holder;
    if (StoreStatus s = HolderOf(key, what, holder); !s.Ok()) return s;
    if (endOwnEarlier_ && holder && IsOwnEarlierSession(*holder, ownAddress_, ThisProcessOwner(station.stationId), ProcessRuns)) {
      Statement end(connection_);
      if (StoreStatus s = end.Execute(kEndSession, {holder->pid, holder->started}, what); !s.Ok()) return s;
      if (StoreStatus s = TryHold(key, what, held); !s.Ok() || held) return s;
    }
    return StoreStatus::Failure(StoreCode::Unavailable,
                                Location() + ": " + std::string(what) + ": another station with this identity (computer " +
                                    station.computer + ", folder " + station.folder + ", station id " +
                                    ClaimingStationId(station) + ", Windows session " + std::to_string(station.session) +
                                    ") is connected to the server" + HolderText(holder) +
                                    "; it would program the same serial numbers."
                                    " Rename one of the computers (it then makes a station id of its own)");
  }

  StoreStatus TryHold(const std::string& key, std::string_view what, bool& held) {
    Statement hold(connection_);
    bool found = false;
    if (StoreStatus s = hold.ExecuteOneRow(kHoldIdentity, {key}, what, found); !s.Ok()) return s;
    if (!found) return NoAnswer(what);
    held = hold.Text(0) == "1" || hold.Text(0) == "t";
    if (held) {
      heldIdentity_ = key;
      heldOnSession_ = connection_.Session();
    }
    return StoreStatus::Success();
  }

  // Nothing when the lock was let go meanwhile.
  StoreStatus HolderOf(const std::string& key, std::string_view what, std::optional<IdentityHolder>& holder) {
    Statement find(connection_);
    bool found = false;
    if (StoreStatus s = find.ExecuteOneRow(kIdentityHolder, {key}, what, found); !s.Ok() || !found) return s;
    holder = IdentityHolder{find.Text(0), find.Text(1), find.Text(2), find.Text(3), find.Text(4)};
    ownAddress_ = find.Text(5);
    return StoreStatus::Success();
  }

  // The holder as the operator can find it: its computer's address and
  // since when it is connected.
  static std::string HolderText(const std::optional<IdentityHolder>& holder) {
    if (!holder) return "";
    const std::string from = holder->clientAddress.empty() ? "an address the server does not show"
                                                           : holder->clientAddress;
    const std::string since = holder->shownStart.empty() ? "" : " since " + holder->shownStart;
    const std::optional<SessionOwner> owner = ParseSessionMark(holder->mark);
    const std::string process = owner ? ", Tesvar process " + std::to_string(owner->processId) + " there" : "";
    return " from " + from + since + " (server session " + holder->pid + process + ")";
  }

  // A statement that must answer with a row answered none.
  StoreStatus NoAnswer(std::string_view what) const {
    return StoreStatus::Failure(StoreCode::Unavailable,
                                Location() + ": " + std::string(what) + ": the server answered no row");
  }

  StoreStatus FinishWork(RecordId id, const Outcome& o, bool repeated) {
    const std::string result = o.ok ? "ok" : "failed";
    Statement finish(connection_);
    if (StoreStatus s = finish.Execute(kFinish,
                                       {result, int64_t{o.error}, o.message, int64_t{o.downloaded ? 1 : 0},
                                        int64_t{o.durationMs}, int64_t{id}},
                                       "cannot record the outcome of the run");
        !s.Ok()) {
      return s;
    }
    if (finish.RowCount() == 1) return StoreStatus::Success();
    Statement check(connection_);
    bool found = false;
    if (StoreStatus s = check.ExecuteOneRow(kOutcomeOf, {int64_t{id}}, "cannot read the records", found); !s.Ok()) {
      return s;
    }
    if (!found) {
      return StoreStatus::Failure(StoreCode::UnknownRecord, Location() + ": there is no record " + std::to_string(id));
    }
    // The same outcome after a lost answer is the commit that went through.
    if (repeated && check.Text(0) == result && check.Int(1) == int64_t{o.error} && check.Text(2) == o.message &&
        check.Int(3) == (o.downloaded ? 1 : 0) && check.Int(4) == int64_t{o.durationMs}) {
      return StoreStatus::Success();
    }
    return StoreStatus::Failure(StoreCode::AlreadyFinished,
                                Location() + ": record " + std::to_string(id) + " already has its outcome");
  }

  StoreStatus UseWork(uint64_t code, uint64_t serial, const StationIdentity& station) {
    const std::string codeText = CodeText(code);
    constexpr std::string_view what = "cannot mark the serial number used";
    Statement use(connection_);
    bool found = false;
    if (StoreStatus s = use.ExecuteOneRow(kUseClaim, WithStation({codeText, Number(serial)}, station), what, found);
        !s.Ok()) {
      return s;
    }
    if (!found) return NoAnswer(what);
    if (use.Text(0) == "1" || use.Text(0) == "t") return StoreStatus::Success();
    return StoreStatus::Failure(StoreCode::UnknownRecord, Location() + ": serial number " + std::to_string(serial) +
                                                              " of code " + codeText +
                                                              " is not claimed by this station");
  }

  StoreStatus Migrate() {
    constexpr std::string_view what = "cannot set up the records";
    Statement lock(connection_);
    if (StoreStatus s = lock.Execute(kFormatLock, {}, what); !s.Ok()) return s;
    Statement has(connection_);
    bool found = false;
    if (StoreStatus s = has.ExecuteOneRow(kHasFormat, {}, what, found); !s.Ok()) return s;
    if (!found) return NoAnswer(what);
    const bool fresh = has.Text(0) != "1" && has.Text(0) != "t";
    int32_t version = 0;
    if (!fresh) {
      Statement read(connection_);
      if (StoreStatus s = read.ExecuteOneRow(kReadFormat, {}, what, found); !s.Ok()) return s;
      if (!found) {
        return StoreStatus::Failure(StoreCode::Damaged,
                                    Location() + ": the records' format is missing; the database was left unchanged");
      }
      int64_t stored = 0;
      if (StoreStatus s = read.Int(0, stored); !s.Ok()) return s;
      version = static_cast<int32_t>(std::clamp<int64_t>(stored, 0, INT32_MAX));
      if (version > postgres::kSchemaVersion) {
        return StoreStatus::Failure(StoreCode::NewerSchema,
                                    Location() + ": production records of a newer station (format " +
                                        std::to_string(version) + ", this station knows up to " +
                                        std::to_string(postgres::kSchemaVersion) +
                                        "); the database was left unchanged");
      }
      if (version == postgres::kSchemaVersion) return StoreStatus::Success();
    }
    for (int32_t step = version; step < postgres::kSchemaVersion; ++step) {
      for (const char* sql : postgres::MigrationStep(step)) {
        Statement run(connection_);
        if (StoreStatus s = run.Execute(sql, {}, "cannot bring the records to format " + std::to_string(step + 1));
            !s.Ok()) {
          return s;
        }
      }
    }
    Statement stamp(connection_);
    return stamp.Execute(fresh ? postgres::kStampNew : postgres::kStampMigrated,
                         {int64_t{postgres::kSchemaVersion}}, "cannot write the format");
  }

  static void ReadRecord(const Statement& s, Record& r) { ReadRecordRow(s, r); }

  static constexpr std::chrono::milliseconds kReconnectPause{250};

  SharedSecret connectionString_;
  std::vector<ListedServer> servers_;
  odbc::Timeouts timeouts_;
  std::chrono::milliseconds callLimit_;
  Connection connection_;
  ServerKeepalive keepalive_;
  std::string stationId_;
  bool endOwnEarlier_ = true;
  std::string ownAddress_;  // this session's client address, as the server sees it
  bool ownsTables_ = false;
  std::string heldIdentity_;
  uint64_t heldOnSession_ = 0;
  std::mutex sessionMutex_;  // session_ and abandoned_, which the caller's thread reads
  ServerSession session_;
  bool abandoned_ = false;
};

// Every call of the store on the store's call thread, bounded by the
// station: a server that stops answering in the middle of a statement
// (which its own statement timeout cannot end, and SQLCancel does not
// unblock a driver waiting in recv) costs the caller at most the call
// limit. The connection of a call given up is left to that thread, which
// ends it whenever the driver returns; the next call connects anew and ends
// the session given up on the server, whose locks would outlive it.
class BoundedStore final : public OdbcRecordStore {
 public:
  BoundedStore(SharedSecret connectionString, const OdbcStoreOptions& options)
      : connectionString_(std::move(connectionString)),
        options_(options),
        location_(RedactConnectionString(connectionString_->Text())),
        givenUp_(options.givenUp ? options.givenUp : std::make_shared<GivenUpSessions>()) {}

  // Opens the first connection; its failure is the store's. A list of
  // servers the driver would misread is refused before any is reached.
  StoreStatus Start() {
    if (const ServerList list = ListServers(connectionString_->Text()); list.problem != ServerListProblem::None) {
      return StoreStatus::Failure(StoreCode::Unavailable, location_ + ": " + ServerListMessage(list));
    }
    return Ensure("cannot set up the records");
  }

  bool OwnsItsTables() const override { return ownsTables_; }
  std::string Location() const override { return location_; }

  StoreStatus BeginAttempt(const Attempt& a, RecordId& id) override {
    return Bounded<RecordId>("cannot record the run", [a](ServerStore& s, RecordId& out) {
      return s.BeginAttempt(a, out);
    }, id);
  }

  StoreStatus BeginUnlessProgrammed(const Attempt& a, RecordId& id, std::optional<ProgrammedChip>& taken) override {
    std::pair<RecordId, std::optional<ProgrammedChip>> out;
    StoreStatus status = Bounded<decltype(out)>("cannot record the run", [a](ServerStore& s, decltype(out)& o) {
      return s.BeginUnlessProgrammed(a, o.first, o.second);
    }, out);
    if (status.Ok()) {
      id = out.first;
      taken = std::move(out.second);
    }
    return status;
  }

  StoreStatus FinishAttempt(RecordId id, const Outcome& o) override {
    bool unused = false;
    return Bounded<bool>("cannot record the outcome of the run", [id, o](ServerStore& s, bool&) {
      return s.FinishAttempt(id, o);
    }, unused);
  }

  StoreStatus FindProgrammed(uint64_t code, uint64_t serial, std::optional<ProgrammedChip>& found) override {
    found.reset();
    return Bounded<std::optional<ProgrammedChip>>("cannot read the records",
                                                  [code, serial](ServerStore& s, std::optional<ProgrammedChip>& out) {
                                                    return s.FindProgrammed(code, serial, out);
                                                  },
                                                  found);
  }

  StoreStatus NextFreeSerial(uint64_t code, uint64_t from, uint64_t& serial) override {
    return Bounded<uint64_t>("cannot read the records", [code, from](ServerStore& s, uint64_t& out) {
      return s.NextFreeSerial(code, from, out);
    }, serial);
  }

  StoreStatus CountOkChips(const std::string& project, const std::string& fromUtc, const std::string& toUtc,
                           uint64_t& count) override {
    return Bounded<uint64_t>("cannot read the records", [project, fromUtc, toUtc](ServerStore& s, uint64_t& out) {
      return s.CountOkChips(project, fromUtc, toUtc, out);
    }, count);
  }

  // Page by page, each page bounded; the visitor runs in the caller's thread.
  StoreStatus ForEachRecord(const std::string& fromUtc, const RecordVisitor& visit) override {
    // (fromUtc, -1) sorts before every record of that time: time_utc >= fromUtc.
    std::string afterTime = fromUtc;
    int64_t afterId = -1;
    for (;;) {
      std::vector<Record> page;
      StoreStatus s = Bounded<std::vector<Record>>(
          "cannot read the records",
          [afterTime, afterId](ServerStore& store, std::vector<Record>& out) {
            return store.RecordsAfter(afterTime, afterId, out);
          },
          page);
      if (!s.Ok()) return s;
      for (const Record& r : page) {
        if (!visit(r)) return StoreStatus::Success();
      }
      if (page.size() < kRecordPage) return StoreStatus::Success();
      afterTime = page.back().attempt.timeUtc;
      afterId = page.back().id;
    }
  }

  StoreStatus AddAuditEvent(const AuditEvent& e) override {
    bool unused = false;
    return Bounded<bool>("cannot record the change", [e](ServerStore& s, bool&) { return s.AddAuditEvent(e); },
                         unused);
  }

  StoreStatus ForEachAuditEvent(const std::string& fromUtc, const AuditVisitor& visit) override {
    std::string afterTime = fromUtc;
    int64_t afterId = -1;
    for (;;) {
      std::vector<std::pair<int64_t, AuditEvent>> page;
      StoreStatus s = Bounded<decltype(page)>(
          "cannot read the audit trail",
          [afterTime, afterId](ServerStore& store, decltype(page)& out) {
            return store.AuditAfter(afterTime, afterId, out);
          },
          page);
      if (!s.Ok()) return s;
      for (const auto& [id, event] : page) {
        if (!visit(event)) return StoreStatus::Success();
      }
      if (page.size() < kRecordPage) return StoreStatus::Success();
      afterTime = page.back().second.timeUtc;
      afterId = page.back().first;
    }
  }

  StoreStatus ChipsOfCycle(const std::string& cycleId, std::vector<CycleChip>& chips) override {
    return Bounded<std::vector<CycleChip>>("cannot read the records",
                                           [cycleId](ServerStore& s, std::vector<CycleChip>& out) {
                                             return s.ChipsOfCycle(cycleId, out);
                                           },
                                           chips);
  }

  StoreStatus LatestPerSite(std::vector<SiteLatest>& latest) override {
    return Bounded<std::vector<SiteLatest>>("cannot read the records", [](ServerStore& s, std::vector<SiteLatest>& out) {
      return s.LatestPerSite(out);
    }, latest);
  }

  StoreStatus CountPerSite(const std::vector<std::string>& bounds, bool withUnknown,
                           std::vector<SiteCount>& counts) override {
    return Bounded<std::vector<SiteCount>>("cannot read the records",
                                           [bounds, withUnknown](ServerStore& s, std::vector<SiteCount>& out) {
                                             return s.CountPerSite(bounds, withUnknown, out);
                                           },
                                           counts);
  }

  StoreStatus CountFailures(const std::string& fromUtc, const std::string& toUtc,
                            std::vector<FailureTally>& failures) override {
    return Bounded<std::vector<FailureTally>>("cannot read the records",
                                              [fromUtc, toUtc](ServerStore& s, std::vector<FailureTally>& out) {
                                                return s.CountFailures(fromUtc, toUtc, out);
                                              },
                                              failures);
  }

  StoreStatus TallySerials(size_t listedGaps, std::vector<SerialTally>& serials) override {
    return Bounded<std::vector<SerialTally>>("cannot read the records",
                                             [listedGaps](ServerStore& s, std::vector<SerialTally>& out) {
                                               return s.TallySerials(listedGaps, out);
                                             },
                                             serials);
  }

  StoreStatus LatestFolders(std::vector<StationFolder>& folders) override {
    return Bounded<std::vector<StationFolder>>("cannot read the audit trail",
                                               [](ServerStore& s, std::vector<StationFolder>& out) {
                                                 return s.LatestFolders(out);
                                               },
                                               folders);
  }

  StoreStatus LatestAuditEvents(size_t count, std::vector<AuditEvent>& events) override {
    return Bounded<std::vector<AuditEvent>>("cannot read the audit trail",
                                            [count](ServerStore& s, std::vector<AuditEvent>& out) {
                                              return s.LatestAuditEvents(count, out);
                                            },
                                            events);
  }

  StoreStatus Claim(uint64_t code, uint64_t firstSerial, const StationIdentity& station, uint64_t& serial) override {
    return Bounded<uint64_t>("cannot claim a serial number",
                             [code, firstSerial, station](ServerStore& s, uint64_t& out) {
                               return s.Claim(code, firstSerial, station, out);
                             },
                             serial);
  }

  StoreStatus TryClaim(const StationIdentity& station) override {
    bool unused = false;
    return Bounded<bool>("cannot try a claim", [station](ServerStore& s, bool&) { return s.TryClaim(station); },
                         unused);
  }

  StoreStatus MarkUsed(uint64_t code, uint64_t serial, const StationIdentity& station) override {
    bool unused = false;
    return Bounded<bool>("cannot mark the serial number used", [code, serial, station](ServerStore& s, bool&) {
      return s.MarkUsed(code, serial, station);
    }, unused);
  }

  StoreStatus FinishClaimed(RecordId id, const Outcome& outcome, uint64_t code, uint64_t serial,
                            const StationIdentity& station) override {
    bool unused = false;
    return Bounded<bool>("cannot record the outcome of the run",
                         [id, outcome, code, serial, station](ServerStore& s, bool&) {
                           return s.FinishClaimed(id, outcome, code, serial, station);
                         },
                         unused);
  }

  // The line's server gives no claim back: a failed chip's serial number
  // stays this station's open claim, as its functions have always kept it.
  StoreStatus FinishReturned(RecordId id, const Outcome& failed, uint64_t, uint64_t,
                             const StationIdentity&) override {
    return FinishAttempt(id, failed);
  }

 private:
  StoreStatus GivenUp(std::string_view what) const {
    return StoreStatus::Failure(StoreCode::Unavailable,
                                location_ + ": " + std::string(what) + ": the server did not answer within " +
                                    std::to_string(options_.callLimitSeconds) +
                                    " s; the connection was given up and is made again at the next call");
  }

  std::chrono::milliseconds Limit() const { return std::chrono::seconds(options_.callLimitSeconds); }

  // A connection for the next call: the one in use, or a new one.
  StoreStatus Ensure(std::string_view what) {
    if (server_) return StoreStatus::Success();
    OdbcStoreOptions forTheCall = options_;
    forTheCall.caller.reset();  // the caller's window is never touched from the call's thread
    auto opening = std::make_shared<ServerStore>(connectionString_, forTheCall);
    StoreStatus opened;
    const std::vector<ServerSession> givenUp = givenUp_->Pending();
    const bool ended = calls_.Run<StoreStatus>(Limit(), [opening, givenUp] {
      return opening->Open(givenUp);
    }, opened, options_.caller.get());
    if (!ended) {
      GiveUp(*opening);
      return GivenUp(what);
    }
    // Ended with the connection made; without one, at the next.
    if (!opened.Ok()) return opened;
    givenUp_->Ended(givenUp);
    server_ = std::move(opening);
    ownsTables_ = server_->OwnsItsTables();
    return StoreStatus::Success();
  }

  void GiveUp(ServerStore& store) { givenUp_->Add(store.Abandon()); }

  // `work` gets copies of the call's values and fills its own `Out`, which
  // reaches the caller only when the call ended in time.
  template <class Out>
  StoreStatus Bounded(std::string_view what, std::function<StoreStatus(ServerStore&, Out&)> work, Out& out) {
    if (StoreStatus s = Ensure(what); !s.Ok()) return s;
    using Answer = std::pair<StoreStatus, Out>;
    Answer answer;
    const bool ended = calls_.Run<Answer>(Limit(), [server = server_, work = std::move(work)] {
      Answer a;
      a.first = work(*server, a.second);
      return a;
    }, answer, options_.caller.get());
    if (!ended) {
      GiveUp(*server_);
      server_.reset();
      return GivenUp(what);
    }
    // A failed call leaves the caller's values as they were.
    if (answer.first.Ok()) out = std::move(answer.second);
    return answer.first;
  }

  SharedSecret connectionString_;
  OdbcStoreOptions options_;
  std::string location_;
  std::shared_ptr<ServerStore> server_;
  bool ownsTables_ = false;
  std::shared_ptr<GivenUpSessions> givenUp_;  // ended by the next connection
  CallThread calls_;
};

}  // namespace

StoreStatus OdbcRecordStore::Open(std::string connectionString, const OdbcStoreOptions& options,
                                  std::unique_ptr<OdbcRecordStore>& store) {
  return Open(std::make_shared<const SecretText>(std::move(connectionString)), options, store);
}

StoreStatus OdbcRecordStore::Open(SharedSecret connectionString, const OdbcStoreOptions& options,
                                  std::unique_ptr<OdbcRecordStore>& store) {
  store.reset();
  auto opened = std::make_unique<BoundedStore>(std::move(connectionString), options);
  if (StoreStatus s = opened->Start(); !s.Ok()) return s;
  store = std::move(opened);
  return StoreStatus::Success();
}

}  // namespace tesvar::records

// Moving old records out of the SQLite records file into an archive file:
// nothing lost, ids kept, the guard still refuses an archived serial number,
// a stopped move completed by the next one, a full disk and a running
// station each leave the records as they were.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "invariant.h"
#include "records/sqlite_archive.h"
#include "records/sqlite_presence.h"
#include "records/sqlite_record_store.h"
#include "temp_folder.h"

namespace tesvar::records {
namespace {

// All runs share one code, so their serials form a single series.
constexpr uint64_t kCode = 0x00000000CAFEF00Dull;
// Times are compared as text, which works because this fixed-width form sorts like the time
// itself. The run stamped exactly at this moment, serial 104, is not before it and stays.
constexpr char kBefore[] = "2025-03-01T00:00:00.000Z";

// Unknown stands for an attempt that was begun and never finished.
struct StoredRun {
  const char* timeUtc;
  uint64_t serial;
  RunResult result;
};

// Old ones of each kind, and recent ones that stay.
const StoredRun kRuns[] = {
    {"2025-01-10T08:00:00.000Z", 100, RunResult::Ok},      {"2025-01-10T08:01:00.000Z", 101, RunResult::Failed},
    {"2025-01-11T08:00:00.000Z", 101, RunResult::Ok},      {"2025-02-02T09:00:00.000Z", 102, RunResult::Unknown},
    {"2025-02-27T23:59:59.999Z", 103, RunResult::Ok},      {"2025-02-28T10:00:00.000Z", 107, RunResult::Failed},
    {"2025-03-01T00:00:00.000Z", 104, RunResult::Ok},      {"2025-03-05T12:00:00.000Z", 105, RunResult::Failed},
    {"2025-03-05T12:01:00.000Z", 106, RunResult::Unknown},
};

// Writes a run in two steps, the attempt and then its outcome. An Unknown run returns after the
// first step, which leaves a record without an outcome; a failed first step returns its status the
// same way.
StoreStatus AddRun(RecordStore& store, const StoredRun& run, RecordId& id) {
  Attempt a;
  a.timeUtc = run.timeUtc;
  a.computer = "BENCH-7";
  a.project = "C:\\Line\\Shift.wqf";
  a.code = kCode;
  a.serial = run.serial;
  a.serialText = std::to_string(run.serial);
  a.serialFormat = 1;
  a.stationId = "0123456789abcdef0123456789abcdef";
  if (StoreStatus s = store.BeginAttempt(a, id); !s.Ok() || run.result == RunResult::Unknown) return s;
  Outcome o;
  o.ok = run.result == RunResult::Ok;
  o.error = o.ok ? 0 : 0x31;
  o.message = o.ok ? "" : "verify failed";
  return store.FinishAttempt(id, o);
}

// Opens the file anew and closes it again on each call, so the result is what the file holds and
// no store stays open behind it. If opening fails, the test is marked failed and the map is empty.
std::map<RecordId, Record> RecordsOf(const std::string& path) {
  std::unique_ptr<RecordStore> store;
  EXPECT_TRUE(OpenSqliteRecordStore(path, {}, store).Ok());
  std::map<RecordId, Record> records;
  if (store) {
    EXPECT_TRUE(store->ForEachRecord("", [&](const Record& r) {
      records[r.id] = r;
      return true;
    }).Ok());
  }
  return records;
}

// Joins all tallies into one text, so that a single comparison before and after a move covers
// every figure and a failure prints them side by side.
std::string SerialTallyText(const std::string& path) {
  std::unique_ptr<RecordStore> store;
  EXPECT_TRUE(OpenSqliteRecordStore(path, {}, store).Ok());
  std::vector<SerialTally> tallies;
  if (store) EXPECT_TRUE(store->TallySerials(10, tallies).Ok());
  std::string text;
  for (const SerialTally& t : tallies) {
    text += std::to_string(t.code) + ": " + std::to_string(t.lowest) + "-" + std::to_string(t.highest) + " used " +
            std::to_string(t.used) + " gaps " + std::to_string(t.gapCount) + " [";
    for (uint64_t gap : t.gaps) text += std::to_string(gap) + " ";
    text += "]\n";
  }
  return text;
}

// Each test starts with its own folder and a live file holding kRuns. The archive is only a path
// until a test creates it, and the store used for filling is closed when SetUp returns.
class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    std::unique_ptr<RecordStore> store;
    ASSERT_TRUE(OpenSqliteRecordStore(live_, {}, store).Ok());
    for (const StoredRun& run : kRuns) {
      RecordId id = 0;
      ASSERT_TRUE(AddRun(*store, run, id).Ok());
      // The time serves as the key, so it must be unique within kRuns; a repeated one would
      // overwrite the earlier id.
      ids_[run.timeUtc] = id;
    }
  }

  // The ids of the runs that move: finished, and before the moment.
  std::set<RecordId> MovingIds() const {
    // Worked out from kRuns and not from the files, so it does not depend on the code under test.
    // Five runs qualify: serial 100, both of 101, 103 and 107.
    std::set<RecordId> ids;
    for (const StoredRun& run : kRuns) {
      // Without the std::string the two character pointers would be compared by address.
      if (std::string(run.timeUtc) < kBefore && run.result != RunResult::Unknown) ids.insert(ids_.at(run.timeUtc));
    }
    return ids;
  }

  // Must stay above the two paths: members are initialised in the order of declaration, and both
  // paths are built from the folder.
  TempFolder folder_;
  std::string live_ = folder_.File("Production.db");
  std::string archive_ = folder_.File("Archive 2025-02.db");
  std::map<std::string, RecordId> ids_;
};

std::set<RecordId> IdsOf(const std::map<RecordId, Record>& records) {
  std::set<RecordId> ids;
  for (const auto& [id, r] : records) ids.insert(id);
  return ids;
}

TEST_F(Archive, MovesFinishedOldRecordsWithTheirIdsAndLosesNone) {
  const std::map<RecordId, Record> before = RecordsOf(live_);
  const std::string tallies = SerialTallyText(live_);
  ArchiveCounts counts;
  const StoreStatus moved = ArchiveRecords(live_, archive_, kBefore, {}, counts);
  ASSERT_TRUE(moved.Ok()) << moved.reason;

  const std::map<RecordId, Record> live = RecordsOf(live_);
  const std::map<RecordId, Record> archived = RecordsOf(archive_);
  EXPECT_EQ(IdsOf(archived), MovingIds());
  // Nine records before the move must be four live and five archived ones after it.
  EXPECT_INVARIANT_EQ(before.size(), live.size() + archived.size());
  EXPECT_INVARIANT_EQ(counts.liveBefore + counts.archiveBefore, counts.liveAfter + counts.archiveAfter);
  EXPECT_EQ(counts.moved, MovingIds().size());
  EXPECT_EQ(counts.copied, counts.moved);
  for (const auto& [id, r] : before) {
    // Each record in exactly one file, as it was.
    const bool inArchive = archived.count(id) == 1;
    // Comparing the two booleans with != is an exclusive or: it fails for a record that is in
    // neither file and for one that is in both.
    EXPECT_INVARIANT(inArchive != (live.count(id) == 1)) << id;
    const Record& now = inArchive ? archived.at(id) : live.at(id);
    EXPECT_EQ(now.attempt.timeUtc, r.attempt.timeUtc);
    EXPECT_EQ(now.attempt.serial, r.attempt.serial);
    EXPECT_EQ(now.outcome.has_value(), r.outcome.has_value());
    if (now.outcome && r.outcome) EXPECT_EQ(now.outcome->message, r.outcome->message);
  }
  // The attempt without an outcome stays, old as it is.
  EXPECT_EQ(live.count(ids_.at("2025-02-02T09:00:00.000Z")), 1u);
  // The dashboard's serial figures count the moved records still.
  EXPECT_EQ(SerialTallyText(live_), tallies);

  // Nobody else deletes a record afterwards.
  sqlite3* db = nullptr;
  // Opened through SQLite directly, past the record store, so the refusal has to come from the
  // database file itself. It must still hold after a move that has just removed rows.
  ASSERT_EQ(sqlite3_open(live_.c_str(), &db), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(db, "DELETE FROM runs", nullptr, nullptr, nullptr), SQLITE_OK);
  // A locked or broken file would also give an error code, so the text is checked to be the one
  // about deleting.
  EXPECT_NE(std::string(sqlite3_errmsg(db)).find("never deleted"), std::string::npos);
  sqlite3_close(db);
}

// The live file is asked about serials whose records have left it. The answer must still say
// taken, and name the archive that holds the record.
TEST_F(Archive, GuardAndNextFreeSerialStillSeeArchivedGoodSerials) {
  ArchiveCounts counts;
  ASSERT_TRUE(ArchiveRecords(live_, archive_, kBefore, {}, counts).Ok());
  std::unique_ptr<RecordStore> store;
  ASSERT_TRUE(OpenSqliteRecordStore(live_, {}, store).Ok());
  const struct {
    uint64_t serial;
    bool programmed;
    bool archived;
    const char* timeUtc;
  } cases[] = {
      {100, true, true, "2025-01-10T08:00:00.000Z"},   // good, archived
      {101, true, true, "2025-01-11T08:00:00.000Z"},   // failed, then good: the good record
      {102, true, false, "2025-02-02T09:00:00.000Z"},  // no outcome: stays live
      {103, true, true, "2025-02-27T23:59:59.999Z"},
      {107, false, false, ""},                         // failed only: free
      {104, true, false, "2025-03-01T00:00:00.000Z"},  // after the moment
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    std::optional<ProgrammedChip> found;
    ASSERT_TRUE(store->FindProgrammed(kCode, c.serial, found).Ok());
    ASSERT_EQ(found.has_value(), c.programmed);
    // Serial 107 has only a failed run, so there is nothing further to compare.
    if (!found) continue;
    EXPECT_EQ(found->timeUtc, c.timeUtc);
    EXPECT_EQ(found->computer, "BENCH-7");
    EXPECT_EQ(found->archive, c.archived ? archive_ : std::string());
    if (c.archived) EXPECT_EQ(found->id, ids_.at(c.timeUtc));
  }
  uint64_t next = 0;
  // From 100 on, 100, 101 and 103 are taken in the archive and 102 and 104 in the live file. 105
  // has only a failed run, so it is the first free one.
  ASSERT_TRUE(store->NextFreeSerial(kCode, 100, next).Ok());
  EXPECT_EQ(next, 105u);
  // The guard and the attempt in one transaction refuse it too.
  Attempt again;
  again.timeUtc = "2025-04-01T08:00:00.000Z";
  again.code = kCode;
  again.serial = 100;
  RecordId id = 0;
  std::optional<ProgrammedChip> taken;
  // A taken serial is not a store error: the status is Ok and the refusal shows only in the chip
  // that is handed back, so callers must look at both.
  ASSERT_TRUE(store->BeginUnlessProgrammed(again, id, taken).Ok());
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->archive, archive_);
}

// Serial 106 is passed over although no good result is known for it: an attempt without an outcome
// blocks its serial, a failed one does not.
TEST_F(Archive, ClaimsPassOverArchivedGoodSerials) {
  ArchiveCounts counts;
  ASSERT_TRUE(ArchiveRecords(live_, archive_, kBefore, {}, counts).Ok());
  SqliteStoreOptions options;
  options.serialClaims = true;
  std::unique_ptr<RecordStore> store;
  ASSERT_TRUE(OpenSqliteRecordStore(live_, options, store).Ok());
  StationIdentity site;
  site.computer = "BENCH-7";
  site.folder = "C:\\Line";
  site.site = "0011223344";
  std::vector<uint64_t> claimed;
  for (int i = 0; i < 3; ++i) {
    uint64_t serial = 0;
    // Every claim asks from 100 again, so it is the store that passes over taken serials, not the
    // loop.
    ASSERT_TRUE(store->Serials()->Claim(kCode, 100, site, serial).Ok());
    ASSERT_TRUE(store->Serials()->MarkUsed(kCode, serial, site).Ok());
    claimed.push_back(serial);
  }
  // 100, 101 and 103 are in the archive, 102 and 104 live; 105 failed, 106
  // has no outcome, 107 only failed.
  EXPECT_INVARIANT_EQ(claimed, (std::vector<uint64_t>{105, 107, 108}));
}

// The copy is made before anything leaves the live file, so a stop in between leaves records twice
// and never loses one. Calling CopyToArchive alone produces that state.
TEST_F(Archive, MoveStoppedAfterItsCopyIsCompletedWithoutDuplicates) {
  const size_t total = RecordsOf(live_).size();
  ArchiveCounts copy;
  ASSERT_TRUE(CopyToArchive(live_, archive_, kBefore, {}, copy).Ok());
  EXPECT_EQ(copy.copied, MovingIds().size());
  // Stopped there: every record is still live, and a copy is in the archive.
  EXPECT_EQ(RecordsOf(live_).size(), total);

  ArchiveCounts rerun;
  const StoreStatus moved = ArchiveRecords(live_, archive_, kBefore, {}, rerun);
  ASSERT_TRUE(moved.Ok()) << moved.reason;
  // The second run finds the five copies under their ids and only has to remove the live rows.
  // That is why copied and moved differ here, while they are equal in a move that was not stopped.
  EXPECT_EQ(rerun.copied, 0u);
  EXPECT_EQ(rerun.moved, MovingIds().size());
  EXPECT_EQ(IdsOf(RecordsOf(archive_)), MovingIds());
  EXPECT_INVARIANT_EQ(total, RecordsOf(live_).size() + RecordsOf(archive_).size());

  // Once more: nothing left to move, nothing copied twice.
  ArchiveCounts third;
  ASSERT_TRUE(ArchiveRecords(live_, archive_, kBefore, {}, third).Ok());
  EXPECT_EQ(third.moved, 0u);
  EXPECT_EQ(third.copied, 0u);
  EXPECT_INVARIANT_EQ(total, RecordsOf(live_).size() + RecordsOf(archive_).size());
}

TEST_F(Archive, AFullArchiveLeavesBothFilesAsTheyWere) {
  // Old records enough to outgrow a few pages.
  {
    std::unique_ptr<RecordStore> store;
    ASSERT_TRUE(OpenSqliteRecordStore(live_, {}, store).Ok());
    for (uint64_t i = 0; i < 400; ++i) {
      RecordId id = 0;
      // Serials from 1000 up do not meet those of kRuns.
      ASSERT_TRUE(AddRun(*store, {"2025-01-20T08:00:00.000Z", 1000 + i, RunResult::Ok}, id).Ok());
    }
  }
  const std::map<RecordId, Record> before = RecordsOf(live_);
  ArchiveOptions small;
  // The page limit makes the archive run full however much room the disk has.
  small.archivePageLimit = 12;
  ArchiveCounts counts;
  const StoreStatus full = ArchiveRecords(live_, archive_, kBefore, small, counts);
  ASSERT_FALSE(full.Ok());
  EXPECT_NE(full.reason.find("the disk is full"), std::string::npos) << full.reason;
  EXPECT_NE(full.reason.find("left unchanged"), std::string::npos) << full.reason;
  EXPECT_INVARIANT_EQ(IdsOf(RecordsOf(live_)), IdsOf(before));
  // The copy is undone as a whole: not even the records that had fitted remain.
  EXPECT_TRUE(RecordsOf(archive_).empty());
  std::unique_ptr<RecordStore> store;
  ASSERT_TRUE(OpenSqliteRecordStore(live_, {}, store).Ok());
  std::optional<ProgrammedChip> found;
  ASSERT_TRUE(store->FindProgrammed(kCode, 1000, found).Ok());
  ASSERT_TRUE(found.has_value());
  // An empty archive path means that the record was found in the live file.
  EXPECT_TRUE(found->archive.empty());
}

// The lock works both ways: a running station keeps a move out, and a move keeps a station from
// starting. The inner blocks end each holder before the next step begins.
TEST_F(Archive, RefusedWhileAStationRunsAndNoStationStartsDuringAMove) {
  const size_t total = RecordsOf(live_).size();
  SqliteStoreOptions station;
  // Only a store opened with this option counts as a running station; those opened with default
  // options do not stand in the way.
  station.stationPresence = true;
  {
    std::unique_ptr<RecordStore> running;
    ASSERT_TRUE(OpenSqliteRecordStore(live_, station, running).Ok());
    ArchiveCounts counts;
    const StoreStatus refused = ArchiveRecords(live_, archive_, kBefore, {}, counts);
    EXPECT_EQ(refused.code, StoreCode::InUse) << refused.reason;
    EXPECT_EQ(RecordsOf(live_).size(), total);
  }
  {
    std::unique_ptr<RecordsPresence> moving;
    // Holding the lock by itself stands for a move under way, so the start of a station can be
    // tried without threads or timing.
    ASSERT_TRUE(HoldArchiveLock(live_, moving).Ok());
    std::unique_ptr<RecordStore> starting;
    const StoreStatus refused = OpenSqliteRecordStore(live_, station, starting);
    EXPECT_EQ(refused.code, StoreCode::InUse) << refused.reason;
    // InUse is the code in both directions, so the text has to tell that a move is the cause.
    EXPECT_NE(refused.reason.find("archive"), std::string::npos) << refused.reason;
    // A one-off reader (export, dashboard) reads alongside.
    std::unique_ptr<RecordStore> reader;
    EXPECT_TRUE(OpenSqliteRecordStore(live_, {}, reader).Ok());
  }
  ArchiveCounts counts;
  // Both holders are gone by now; that the same move succeeds shows that neither refusal left
  // anything locked.
  const StoreStatus moved = ArchiveRecords(live_, archive_, kBefore, {}, counts);
  EXPECT_TRUE(moved.Ok()) << moved.reason;
}

TEST_F(Archive, AnArchiveOfAnotherFileOrTheFileItselfIsRefused) {
  const std::string other = folder_.File("Other.db");
  {
    std::unique_ptr<RecordStore> store;
    ASSERT_TRUE(OpenSqliteRecordStore(other, {}, store).Ok());
    for (uint64_t i = 0; i < 3; ++i) {
      RecordId id = 0;
      ASSERT_TRUE(AddRun(*store, {"2024-06-01T08:00:00.000Z", 500 + i, RunResult::Ok}, id).Ok());
    }
  }
  const std::string otherArchive = folder_.File("Other archive.db");
  ArchiveCounts counts;
  // Makes a genuine archive that belongs to another records file. Its ids also occur in the live
  // file, but for different runs.
  ASSERT_TRUE(ArchiveRecords(other, otherArchive, kBefore, {}, counts).Ok());
  ASSERT_EQ(counts.moved, 3u);

  const std::map<RecordId, Record> before = RecordsOf(live_);
  const struct {
    std::string archive;
    const char* reason;
  } cases[] = {{otherArchive, "other records under the ids"}, {live_, "the records file itself"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const StoreStatus refused = ArchiveRecords(live_, c.archive, kBefore, {}, counts);
    ASSERT_FALSE(refused.Ok());
    EXPECT_NE(refused.reason.find(c.reason), std::string::npos) << refused.reason;
    // Checked after each refusal, as the live file must not lose a record to an archive that
    // cannot take it.
    EXPECT_INVARIANT_EQ(IdsOf(RecordsOf(live_)), IdsOf(before));
  }
  // Nothing was added to the foreign archive before the clash was noticed.
  EXPECT_EQ(RecordsOf(otherArchive).size(), 3u);
}

}  // namespace
}  // namespace tesvar::records

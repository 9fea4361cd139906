#include <gtest/gtest.h>
#include <sqlite3.h>

#include "actions/action_table.h"
#include "common/utf8_text.h"
#include "fake_station.h"
#include "invariant.h"
#include "records/sqlite_archive.h"
#include "records/sqlite_record_store.h"
#include "common/utc_time.h"
#include "temp_folder.h"

namespace tesvar {
namespace {

using testing::FakeDevices;
using testing::FakeView;

// The core with its records in an SQLite file of a temporary folder, driven
// as the window drives it.
class RecordsFixture : public ::testing::Test {
protected:
  TempFolder folder;
  FakeDevices devices;
  FakeView view;
  core::ProductionStation station{devices, view, view};
  std::string database = folder.File("Production.db");
  bool storeBroken = false;
  records::SqliteStoreOptions storeOptions;

  void SetUp() override {
    station.SetChip(u"QN47M2208");
    station.SetLanguage(u"English");
    station.SetProjectFile(u"C:\\Line\\Board.wqf");
    station.Project().veskPackage = u"QFN48";
    station.Project().snFormat = kDecimalFormat;
    // Automatic stepping is switched on in both the project and the view. With the serial at 100,
    // successful presses program 100, 101, 102 and so on.
    station.Project().autoIncrement = true;
    view.autoIncrement = true;
    view.serial = u"100";
    Configure(true);
    // These steps must stay in this order: the state is told that initialisation begins, the
    // libraries are loaded, the state accepts the end, and the writers are prepared before that
    // end is marked as handled. A failed assertion here keeps the test body from running.
    station.State().InitBegin();
    ASSERT_TRUE(station.InitialiseLibraries(devices::kWriterKindMask, devices::kChipDataInitValue));
    ASSERT_TRUE(station.State().InitEnd(false));
    station.PrepareWriters(false);
    station.State().InitEndHandled(false);
  }

  void Configure(bool guard) {
    core::StationContext context{u"BENCH-7", u"operator", u"1.1.0", {}, u"C:\\Station", {}, 0, {}};
    station.ConfigureRecords(core::RecordSettings{true, guard},
                             [this](std::unique_ptr<records::RecordStore>& store) {
                               if (storeBroken) {
                                 return records::StoreStatus::Failure(records::StoreCode::Unavailable,
                                                                      "C:\\ProgramData\\Tesvar\\Production.db: Access is denied");
                               }
                               return records::OpenSqliteRecordStore(database, storeOptions, store);
                             },
                             context);
  }

  // Returns whether a run was started, not whether the chip succeeded: a failing action still
  // gives true, with its code passed to OnActionEnd. When PressProgram refuses, the state is not
  // told of an action and nothing is executed.
  bool Press() {
    const core::RunStart start = station.PressProgram();
    if (!start.start) return false;
    station.State().ActionBegin();
    station.OnActionBegin();
    const int32_t result = station.ExecuteRun(kProductionActions, start.download);
    station.State().ActionEnd();
    station.OnActionEnd(result);
    return true;
  }

  // The attempt of a run whose station was stopped while the writer worked.
  void AddAttemptWithoutOutcome(uint64_t serial) {
    std::unique_ptr<records::RecordStore> file;
    ASSERT_TRUE(records::OpenSqliteRecordStore(database, {}, file).Ok());
    records::Attempt killed;
    killed.timeUtc = "2026-12-16T01:00:00.000Z";
    killed.computer = "BENCH-7";
    // The code that the fake devices report, as the first records test shows. The search for
    // programmed chips goes by code and serial together, so the attempt has to carry both.
    killed.code = 0x0123456789ABCDEFull;
    killed.serial = serial;
    records::RecordId id = 0;
    // No outcome follows, so the record reads as Unknown, and such a serial has to be treated as
    // possibly programmed.
    ASSERT_TRUE(file->BeginAttempt(killed, id).Ok());
  }

  // Opens a connection of its own, so it sees what is committed in the file and not what the
  // station holds in memory. That also lets it be called in the middle of a run.
  std::vector<records::Record> Records() {
    std::unique_ptr<records::RecordStore> store;
    EXPECT_TRUE(records::OpenSqliteRecordStore(database, {}, store).Ok());
    std::vector<records::Record> all;
    EXPECT_TRUE(store->ForEachRecord("", [&](const records::Record& r) {
      all.push_back(r);
      return true;
    }).Ok());
    return all;
  }
};

TEST_F(RecordsFixture, EveryRunIsRecordedWithWriterCodeSerialAndOutcome) {
  ASSERT_TRUE(Press());
  // A non-zero result for this action fails the run. The first press succeeded and stepped the
  // serial, so this one is recorded with 101, the error 0x1a2b and no download.
  devices.actionResults[u"ExecuteSmartProgramming"] = 0x1a2b;
  ASSERT_TRUE(Press());
  const std::vector<records::Record> all = Records();
  ASSERT_EQ(all.size(), 2u);
  const records::Attempt& first = all[0].attempt;
  EXPECT_EQ(first.computer, "BENCH-7");
  EXPECT_EQ(first.user, "operator");
  EXPECT_EQ(first.project, "C:\\Line\\Board.wqf");
  EXPECT_EQ(first.mcu, "QN47M2208");
  EXPECT_EQ(first.package, "QFN48");
  EXPECT_EQ(first.writerName, "W1");
  EXPECT_EQ(first.writerPort, "USB1");
  EXPECT_EQ(first.writerIdentity, "0102030405060708090A0B0C0D0E0F1011121314");
  EXPECT_EQ(first.code, 0x0123456789ABCDEFull);
  EXPECT_EQ(first.serial, 100u);
  EXPECT_EQ(first.serialText, "100");
  EXPECT_EQ(first.serialFormat, kDecimalFormat);
  EXPECT_EQ(all[0].Result(), records::RunResult::Ok);
  EXPECT_TRUE(all[0].outcome->downloaded);
  EXPECT_EQ(all[1].attempt.serial, 101u);
  EXPECT_EQ(all[1].Result(), records::RunResult::Failed);
  EXPECT_EQ(all[1].outcome->error, 0x1a2bu);
  EXPECT_FALSE(all[1].outcome->downloaded);
  EXPECT_EQ(view.statuses.back(), u"IDS_EXECUTE_FAILED_TODAY");
  EXPECT_EQ(view.statusParameter, u"1");
}

TEST_F(RecordsFixture, TheAttemptIsCommittedBeforeTheWriterPrograms) {
  std::vector<records::Record> seen;
  // The hook is called while the fake device executes an action, and the name check picks the
  // programming step out of the run. At that moment the file must already hold the attempt, whose
  // missing outcome reads as Unknown; after the press the same record reads Ok.
  devices.duringAction = [&] {
    if (devices.executed.back().name == u"ExecuteSmartProgramming") seen = Records();
  };
  ASSERT_TRUE(Press());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Result(), records::RunResult::Unknown);
  EXPECT_EQ(Records()[0].Result(), records::RunResult::Ok);
}

TEST_F(RecordsFixture, GuardOffersTheNextFreeSerialAndCancelProgramsNothing) {
  ASSERT_TRUE(Press());  // 100
  ASSERT_TRUE(Press());  // 101
  ASSERT_TRUE(Press());  // 102
  view.serial = u"100";  // the project as it was before an unsaved shift
  // Declining the offer must leave things as they were: the view keeps 100 and the devices still
  // count three runs.
  view.nextFreeAnswer = false;
  EXPECT_FALSE(Press());
  ASSERT_EQ(view.usedSerials.size(), 1u);
  EXPECT_EQ(view.usedSerials[0].serialText, u"100");
  EXPECT_EQ(view.usedSerials[0].computer, u"BENCH-7");
  EXPECT_EQ(view.usedSerials[0].nextText, u"103");
  EXPECT_EQ(view.serial, u"100");
  EXPECT_EQ(devices.Runs(), 3u);

  view.nextFreeAnswer = true;
  // Taken before the press to show that accepting an offered serial also counts as a change of the
  // project. The run programs 103 and then steps the view to 104.
  const int changes = view.projectChanges;
  ASSERT_TRUE(Press());
  EXPECT_EQ(devices.executed.back().serialEntry, 103u);
  EXPECT_EQ(view.serial, u"104");
  EXPECT_GT(view.projectChanges, changes);
  // A failed chip does not use its serial number up.
  devices.actionResults[u"ExecuteSmartProgramming"] = 0x5;
  ASSERT_TRUE(Press());
  devices.actionResults.clear();
  // The failed run left the view at 104. The next press must program 104 without a question, so
  // the number of questions may not grow.
  const size_t asked = view.usedSerials.size();
  ASSERT_TRUE(Press());
  EXPECT_EQ(view.usedSerials.size(), asked);
  EXPECT_EQ(devices.executed.back().serialEntry, 104u);
}

// What is typed or chosen is on record with its old and new value before a
// chip gets it; what the station steps or offers itself is not a typed
// change, and the guard's offer has an event of its own.
TEST_F(RecordsFixture, ChangesOfWhatIsProgrammedAreAudited) {
  // Takes the present values as the starting point, so what SetUp entered gives no events. Steps
  // made by the station move that point silently, which is why the first event below has 102 as
  // its old value.
  station.AuditBaseline();
  ASSERT_TRUE(Press());  // 100, steps to 101
  ASSERT_TRUE(Press());  // 101, steps to 102
  // This leads to two events in one press: the typed change from 102 to 100, then the accepted
  // offer from 100 to 102. After programming 102 the station steps to 103.
  view.serial = u"100";
  ASSERT_TRUE(Press());  // the guard offers 102
  EXPECT_EQ(view.serial, u"103");
  station.Project().snFormat = kHexFormat;
  // Hexadecimal 67 is decimal 103, so the number is unchanged and only the format may be reported.
  view.serial = u"67";  // 103, respelt by the format switch
  station.AuditChanges();
  // Comes before the next two changes because an event carries the sign-in state of the moment it
  // is recorded; the three events before it must say false.
  station.SetEngineerSignedIn(true);
  view.autoIncrement = false;
  station.Project().veskPackage = u"QFN32";
  station.AuditChanges();
  station.AuditChanges();  // nothing changed since

  std::unique_ptr<records::RecordStore> store;
  ASSERT_TRUE(records::OpenSqliteRecordStore(database, {}, store).Ok());
  std::vector<records::AuditEvent> events;
  ASSERT_TRUE(store->ForEachAuditEvent("", [&](const records::AuditEvent& e) {
    events.push_back(e);
    return true;
  }).Ok());
  // Compared by position, so the order in which the events are stored is part of the check.
  const struct {
    const char* what;
    const char* oldValue;
    const char* newValue;
    bool engineer;
  } expected[] = {
      {"serial", "102", "100", false},
      {"next_free_serial_accepted", "100", "102", false},
      {"serial_format", "DEC", "HEX", false},
      {"auto_increment", "on", "off", true},
      {"package", "QFN48", "QFN32", true},
  };
  ASSERT_EQ(events.size(), std::size(expected));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].what, expected[i].what) << i;
    EXPECT_EQ(events[i].oldValue, expected[i].oldValue) << i;
    EXPECT_EQ(events[i].newValue, expected[i].newValue) << i;
    EXPECT_EQ(events[i].engineer, expected[i].engineer) << i;
    EXPECT_EQ(events[i].computer, "BENCH-7");
    EXPECT_EQ(events[i].folder, "C:\\Station");
  }
}

// Every record keeps the fingerprint of the product it programmed.
TEST_F(RecordsFixture, RecordsKeepTheProductFingerprint) {
  class FirstBytes final : public core::IDigest {
  public:
    // A 32-bit FNV-1a hash in place of SHA-256. It gives four bytes, high byte first, and the
    // fingerprint spells each with two characters, hence the length of 8 expected below.
    bool Sha256(std::string_view bytes, std::vector<uint8_t>& digest) override {
      uint32_t sum = 2166136261u;
      for (const char c : bytes) sum = (sum ^ static_cast<uint8_t>(c)) * 16777619u;
      digest = {static_cast<uint8_t>(sum >> 24), static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 8),
                static_cast<uint8_t>(sum)};
      return true;
    }
  } digest;
  station.SetDigest(&digest);
  ASSERT_TRUE(Press());
  ASSERT_TRUE(Press());
  // The serial differs between the first two runs and their fingerprints agree, so the serial is
  // no part of it. The package is, and changing it must give another fingerprint.
  station.Project().veskPackage = u"QFN32";
  ASSERT_TRUE(Press());
  const std::vector<records::Record> all = Records();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].attempt.fingerprint.size(), 8u);
  EXPECT_EQ(all[1].attempt.fingerprint, all[0].attempt.fingerprint);
  EXPECT_NE(all[2].attempt.fingerprint, all[0].attempt.fingerprint);
}

// A handler's repeated start finds the chips of its cycle by these.
TEST_F(RecordsFixture, APressOfAHandlersCycleIsRecordedWithTheCycleAndTheSite) {
  station.SetCycle("lot7-cycle.3", 2);
  ASSERT_TRUE(Press());
  station.SetCycle("", 0);
  ASSERT_TRUE(Press());
  std::unique_ptr<records::RecordStore> store;
  ASSERT_TRUE(records::OpenSqliteRecordStore(database, {}, store).Ok());
  std::vector<records::CycleChip> chips;
  ASSERT_TRUE(store->ChipsOfCycle("lot7-cycle.3", chips).Ok());
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_EQ(chips[0].site, 2u);
  EXPECT_EQ(chips[0].serialText, "100");
  EXPECT_EQ(chips[0].result, records::RunResult::Ok);
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(RecordsFixture, GuardCanBeSwitchedOffWhileRecordsAreStillWritten) {
  // Replaces the guarded configuration from SetUp. The second press below programs 100 again
  // without a question, and both runs are recorded.
  Configure(false);
  ASSERT_TRUE(Press());
  view.serial = u"100";
  ASSERT_TRUE(Press());
  EXPECT_TRUE(view.usedSerials.empty());
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(RecordsFixture, AStoreThatCannotBeOpenedStopsThePressUntilItIsFixed) {
  storeBroken = true;
  // Configuring again makes the station use the opener anew, which now fails. The press is refused
  // before the devices are touched and counts as neither success nor failure, and the button stays
  // enabled for another try.
  Configure(true);
  EXPECT_FALSE(Press());
  ASSERT_FALSE(view.messages.empty());
  EXPECT_NE(view.messages.back().find(u"IDS_RECORDS_UNAVAILABLE|C:\\ProgramData\\Tesvar\\Production.db: Access is denied"),
            Text::npos);
  EXPECT_TRUE(devices.executed.empty());
  EXPECT_EQ(view.successes + view.failures, 0);
  EXPECT_TRUE(view.buttonEnabled);
  // No new configuration is needed: the next press calls the opener again and finds the store.
  storeBroken = false;
  EXPECT_TRUE(Press());
  EXPECT_EQ(Records().size(), 1u);
}

// An export whose file cannot be written (open in a spreadsheet, a folder
// gone) costs no run its outcome: the store stays open.
TEST_F(RecordsFixture, AFailedExportLeavesTheStoreOpenForTheRun) {
  ASSERT_TRUE(Press());
  // Kept for comparison: the same address after the failed export shows that the store was not
  // closed and opened again.
  records::RecordStore* open = station.Records().Store();
  ASSERT_NE(open, nullptr);
  // The parent folder does not exist, so the file cannot be created.
  const records::StoreStatus failed = station.Records().Export("", folder.File("no-such-folder/Shift.csv"));
  EXPECT_FALSE(failed.Ok());
  EXPECT_EQ(station.Records().Store(), open);
  ASSERT_TRUE(station.Records().Export("", folder.File("Shift.csv")).Ok());
  ASSERT_TRUE(Press());
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_EQ(Records()[1].Result(), records::RunResult::Ok);
}

// Another program holding the records file's write lock, as a spreadsheet or
// a backup tool does for a few seconds.
class HeldFile {
public:
  explicit HeldFile(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~HeldFile() { Release(); }
  void Release() {
    if (db_ == nullptr) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

private:
  sqlite3* db_ = nullptr;
};

size_t MessagesWith(const std::vector<Text>& messages, TextView key) {
  size_t found = 0;
  for (const Text& m : messages) found += m.starts_with(key) ? 1 : 0;
  return found;
}

// The writer programmed and locked the chip while the file was held: the
// operator is told not to program it again, the outcome is kept, and the next
// press writes it to the same record before it programs anything.
TEST_F(RecordsFixture, AChipProgrammedWhileTheFileIsHeldEndsRecordedWithItsOutcome) {
  storeOptions.busyTimeoutMs = 50;
  Configure(true);
  for (const int32_t result : {0, 0x1a2b}) {
    SCOPED_TRACE(result == 0 ? "good chip" : "failed chip");
    devices.actionResults[u"ExecuteSmartProgramming"] = 0;
    ASSERT_TRUE(Press());
    std::unique_ptr<HeldFile> held;
    devices.duringAction = [&] {
      if (devices.executed.back().name == u"ExecuteSmartProgramming") held = std::make_unique<HeldFile>(database);
    };
    devices.actionResults[u"ExecuteSmartProgramming"] = result;
    view.messages.clear();
    ASSERT_TRUE(Press());
    devices.duringAction = nullptr;
    ASSERT_FALSE(view.messages.empty());
    EXPECT_TRUE(view.messages.back().starts_with(result == 0 ? u"IDS_GOOD_CHIP_NOT_RECORDED|" : u"IDS_OUTCOME_NOT_RECORDED|"))
        << ToUtf8(view.messages.back());
    EXPECT_EQ(MessagesWith(view.messages, u"IDS_RECORDS_UNAVAILABLE"), 0u);
    EXPECT_FALSE(station.OutcomesRecorded());
    // Still held: this press programs nothing and the outcome stays kept.
    const size_t executed = devices.executed.size();
    EXPECT_FALSE(Press());
    EXPECT_EQ(devices.executed.size(), executed);
    EXPECT_FALSE(station.WritePendingOutcomes(true));
    EXPECT_TRUE(view.messages.back().starts_with(u"IDS_OUTCOME_STILL_NOT_RECORDED|")) << ToUtf8(view.messages.back());
    held->Release();
    devices.actionResults[u"ExecuteSmartProgramming"] = 0;
    ASSERT_TRUE(Press());
    EXPECT_TRUE(station.OutcomesRecorded());
  }
  // Good, good (kept), good; good, failed (kept), good: each chip once, and
  // the counts equal the records.
  const std::vector<records::Record> all = Records();
  ASSERT_EQ(all.size(), 6u);
  const std::vector<uint64_t> serials{100, 101, 102, 103, 104, 104};
  const std::vector<records::RunResult> results{records::RunResult::Ok, records::RunResult::Ok,
                                                records::RunResult::Ok, records::RunResult::Ok,
                                                records::RunResult::Failed, records::RunResult::Ok};
  int ok = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_INVARIANT_EQ(all[i].attempt.serial, serials[i]);
    EXPECT_INVARIANT_EQ(all[i].Result(), results[i]);
    ok += all[i].Result() == records::RunResult::Ok ? 1 : 0;
  }
  EXPECT_INVARIANT_EQ(view.successes, ok);
  EXPECT_INVARIANT_EQ(view.failures, 1);
  EXPECT_EQ(all[4].outcome->error, 0x1a2bu);
}

// A run that ended before the writer was asked (its thread could not start)
// leaves the chip untouched: its record says so, and the serial number is
// not taken as programmed.
TEST_F(RecordsFixture, ARunThatNeverAskedTheWriterIsRecordedAsNotProgrammed) {
  const core::RunStart start = station.PressProgram();
  ASSERT_TRUE(start.start);
  station.State().ActionBegin();
  station.OnActionBegin();
  station.State().ActionEnd();
  EXPECT_FALSE(station.OnActionEnd(-1));
  ASSERT_TRUE(Press());
  EXPECT_TRUE(view.usedSerials.empty());
  const std::vector<records::Record> all = Records();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].Result(), records::RunResult::Failed);
  EXPECT_EQ(all[0].outcome->message, core::kNeverProgrammedMessage);
  EXPECT_EQ(all[1].attempt.serial, 100u);
  EXPECT_NE(all[1].outcome->message, core::kNeverProgrammedMessage);
}

// The guard's question says what the records know: programmed, or an
// attempt without outcome whose chip may carry the serial number.
TEST_F(RecordsFixture, TheGuardSaysASerialMayBeProgrammedWhenItsOutcomeIsUnknown) {
  AddAttemptWithoutOutcome(100);
  ASSERT_TRUE(Press());  // asked about 100, programs 101
  view.serial = u"101";
  ASSERT_TRUE(Press());  // asked about 101, programs 102
  ASSERT_EQ(view.usedSerials.size(), 2u);
  EXPECT_TRUE(view.usedSerials[0].outcomeUnknown);
  EXPECT_EQ(Text(view.usedSerials[0].HeadlineKey()), u"IDS_SERIAL_MAYBE_USED");
  EXPECT_FALSE(view.usedSerials[1].outcomeUnknown);
  EXPECT_EQ(Text(view.usedSerials[1].HeadlineKey()), u"IDS_SERIAL_USED");
}

// A serial number whose good record went to an archive file is still
// programmed, and the question names the archive.
TEST_F(RecordsFixture, TheGuardRefusesASerialWhoseRecordWasArchived) {
  ASSERT_TRUE(Press());  // 100
  ASSERT_TRUE(Press());  // 101
  ASSERT_TRUE(Press());  // 102
  const std::string archive = folder.File("Archive.db");
  records::ArchiveCounts counts;
  const records::StoreStatus moved =
      records::ArchiveRecords(database, archive, UtcTimestampText(std::chrono::system_clock::now() +
                                                                  std::chrono::hours(1)),
                              {}, counts);
  ASSERT_TRUE(moved.Ok()) << moved.reason;
  ASSERT_EQ(counts.moved, 3u);
  ASSERT_TRUE(Records().empty());
  view.serial = u"100";
  view.nextFreeAnswer = false;
  EXPECT_FALSE(Press());
  ASSERT_EQ(view.usedSerials.size(), 1u);
  EXPECT_EQ(view.usedSerials[0].archive, FromUtf8(archive));
  EXPECT_EQ(Text(view.usedSerials[0].HeadlineKey()), u"IDS_SERIAL_USED_ARCHIVED");
  EXPECT_EQ(view.usedSerials[0].nextText, u"103");
  EXPECT_INVARIANT_EQ(devices.Runs(), 3u);
}

TEST(LocalDay, RangeCoversTheLocalCalendarDayInUtc) {
  using namespace std::chrono;
  // 2026-12-16 01:30 UTC is 09:30 on the 16th at UTC+8 and 17:30 on the 15th at UTC-8.
  const system_clock::time_point now = sys_days(year{2026} / 12 / 16) + hours(1) + minutes(30);
  const auto zone = [](int hoursAhead) {
    return records::LocalMidnightUtc([hoursAhead](const std::string& day) {
      const int hour = (24 - hoursAhead) % 24;
      const std::string utcDay = hoursAhead > 0 ? DayBefore(day) : day;
      return utcDay + "T" + (hour < 10 ? "0" : "") + std::to_string(hour) + ":00:00.000Z";
    });
  };
  EXPECT_EQ(core::LocalDayUtcRange(now, zone(8)),
            std::make_pair(std::string("2026-12-15T16:00:00.000Z"), std::string("2026-12-16T16:00:00.000Z")));
  EXPECT_EQ(core::LocalDayUtcRange(now, zone(-8)),
            std::make_pair(std::string("2026-12-15T08:00:00.000Z"), std::string("2026-12-16T08:00:00.000Z")));
  // Without the system's word, the UTC day.
  EXPECT_EQ(core::LocalDayUtcRange(now, {}),
            std::make_pair(std::string("2026-12-16T00:00:00.000Z"), std::string("2026-12-17T00:00:00.000Z")));
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// What a line's server keeps between the station's connections.
struct LineState {
  std::optional<uint64_t> next;
  // The serial claimed but not yet used. While it is set, Claim hands out this number again and
  // leaves the counter alone.
  std::optional<uint64_t> open;
  std::vector<uint64_t> used;
  // One "computer|folder" entry for each call of Claim, repeated claims included.
  std::vector<std::string> claimedBy;
  bool blip = false;  // the next FinishClaimed fails as a lost connection would
};

// A line's server as the core sees it: the records of an SQLite file and a
// serial authority in memory that hands out numbers from its counter.
class LineStore final : public records::RecordStore, public records::SerialAuthority {
public:
  LineStore(std::unique_ptr<records::RecordStore> records, LineState& state)
      : records_(std::move(records)), state_(state) {}
  std::string Location() const override { return "line server"; }
  records::StoreStatus BeginAttempt(const records::Attempt& a, records::RecordId& id) override {
    return records_->BeginAttempt(a, id);
  }
  records::StoreStatus BeginUnlessProgrammed(const records::Attempt& a, records::RecordId& id,
                                             std::optional<records::ProgrammedChip>& taken) override {
    return records_->BeginUnlessProgrammed(a, id, taken);
  }
  records::StoreStatus FinishAttempt(records::RecordId id, const records::Outcome& o) override {
    return records_->FinishAttempt(id, o);
  }
  records::StoreStatus FindProgrammed(uint64_t c, uint64_t s, std::optional<records::ProgrammedChip>& f) override {
    return records_->FindProgrammed(c, s, f);
  }
  records::StoreStatus NextFreeSerial(uint64_t c, uint64_t from, uint64_t& s) override {
    return records_->NextFreeSerial(c, from, s);
  }
  records::StoreStatus CountOkChips(const std::string& p, const std::string& f, const std::string& t,
                                    uint64_t& n) override {
    return records_->CountOkChips(p, f, t, n);
  }
  records::StoreStatus AddAuditEvent(const records::AuditEvent& e) override { return records_->AddAuditEvent(e); }
  records::StoreStatus ForEachAuditEvent(const std::string& f, const records::AuditVisitor& v) override {
    return records_->ForEachAuditEvent(f, v);
  }
  records::StoreStatus ChipsOfCycle(const std::string& cycle, std::vector<records::CycleChip>& chips) override {
    return records_->ChipsOfCycle(cycle, chips);
  }
  records::StoreStatus ForEachRecord(const std::string& f, const records::RecordVisitor& v) override {
    return records_->ForEachRecord(f, v);
  }
  records::StoreStatus LatestPerSite(std::vector<records::SiteLatest>& l) override { return records_->LatestPerSite(l); }
  records::StoreStatus CountPerSite(const std::vector<std::string>& b, bool u,
                                    std::vector<records::SiteCount>& c) override {
    return records_->CountPerSite(b, u, c);
  }
  records::StoreStatus CountFailures(const std::string& f, const std::string& t,
                                     std::vector<records::FailureTally>& c) override {
    return records_->CountFailures(f, t, c);
  }
  records::StoreStatus TallySerials(size_t g, std::vector<records::SerialTally>& s) override {
    return records_->TallySerials(g, s);
  }
  records::StoreStatus LatestAuditEvents(size_t count, std::vector<records::AuditEvent>& e) override {
    return records_->LatestAuditEvents(count, e);
  }
  records::StoreStatus LatestFolders(std::vector<records::StationFolder>& f) override {
    return records_->LatestFolders(f);
  }
  records::SerialAuthority* Serials() override { return this; }

  records::StoreStatus Claim(uint64_t, uint64_t first, const records::StationIdentity& station,
                             uint64_t& serial) override {
    state_.claimedBy.push_back(station.computer + "|" + station.folder);
    if (state_.open) {
      serial = *state_.open;
      return records::StoreStatus::Success();
    }
    if (!state_.next) state_.next = first;
    serial = *state_.next;
    state_.next = SerialSuccessor(*state_.next);
    state_.open = serial;
    return records::StoreStatus::Success();
  }
  records::StoreStatus MarkUsed(uint64_t, uint64_t serial, const records::StationIdentity&) override {
    state_.used.push_back(serial);
    state_.open.reset();
    return records::StoreStatus::Success();
  }
  // All or nothing, as the server's one transaction.
  records::StoreStatus FinishClaimed(records::RecordId id, const records::Outcome& o, uint64_t code, uint64_t serial,
                                     const records::StationIdentity& station) override {
    if (state_.blip) return records::StoreStatus::Failure(records::StoreCode::Unavailable, "line server: connection lost");
    records::StoreStatus s = records_->FinishAttempt(id, o);
    if (s.Ok()) s = MarkUsed(code, serial, station);
    return s;
  }
  // The line's server keeps a failed chip's claim with its station.
  records::StoreStatus FinishReturned(records::RecordId id, const records::Outcome& o, uint64_t, uint64_t,
                                      const records::StationIdentity&) override {
    return records_->FinishAttempt(id, o);
  }

private:
  std::unique_ptr<records::RecordStore> records_;
  LineState& state_;
};

// A gang's site on the records file: a failed chip's serial number goes to
// the next claim of any site, or with ReturnFailedSerials=off stays with
// this site for its next chip.
TEST_F(RecordsFixture, ASitesFailedChipGivesItsSerialToTheNextClaimUnlessReturnsAreOff) {
  for (const bool returns : {true, false}) {
    SCOPED_TRACE(returns ? "returned" : "kept");
    TempFolder own;
    database = own.File("Production.db");
    storeOptions.serialClaims = true;
    core::RecordSettings settings{true, true};
    settings.returnFailedSerials = returns;
    station.ConfigureRecords(settings,
                             [this](std::unique_ptr<records::RecordStore>& store) {
                               return records::OpenSqliteRecordStore(database, storeOptions, store);
                             },
                             core::StationContext{u"BENCH-7", u"operator", u"1.1.0", {}, u"C:\\Station", {}, 0,
                                                  u"47414E470000000000000000000000000000000A"});
    view.serial = u"100";
    devices.actionResults[u"ExecuteSmartProgramming"] = 0x1a2b;
    ASSERT_TRUE(Press());
    devices.actionResults.clear();
    ASSERT_EQ(devices.executed.back().serialEntry, 100u);
    const uint64_t code = Records().back().attempt.code;
    std::unique_ptr<records::RecordStore> other;
    ASSERT_TRUE(records::OpenSqliteRecordStore(database, storeOptions, other).Ok());
    const records::StationIdentity siteB{"BENCH-7", "C:\\Station", "", 0, "47414E470000000000000000000000000000000B"};
    uint64_t serial = 0;
    ASSERT_TRUE(other->Serials()->Claim(code, 100, siteB, serial).Ok());
    EXPECT_INVARIANT_EQ(serial, returns ? 100u : 101u);
    ASSERT_TRUE(Press());
    EXPECT_INVARIANT_EQ(devices.executed.back().serialEntry, returns ? 101u : 100u);
    station.ConfigureRecords(core::RecordSettings{}, nullptr, {});
  }
}

class LineModeFixture : public RecordsFixture {
protected:
  // Puts the station in line mode on a fake server over the fixture's file,
  // whose state outlives the station's connections to it.
  void UseLineServer(std::optional<uint64_t> open, uint64_t next, bool guard = true) {
    // Assigned in place, so the address that the stores refer to stays the same. Calling this
    // again in one test starts a new server state, while the records in the file remain.
    lineState = LineState{next, open, {}, {}, false};
    line = &lineState;
    station.ConfigureRecords(core::RecordSettings{true, guard},
                             [this](std::unique_ptr<records::RecordStore>& store) {
                               std::unique_ptr<records::RecordStore> file;
                               records::StoreStatus status = records::OpenSqliteRecordStore(database, {}, file);
                               // Each opening wraps a new file connection around the same state,
                               // as a reconnection to a running server would.
                               store = std::make_unique<LineStore>(std::move(file), lineState);
                               return status;
                             },
                             core::StationContext{u"BENCH-7", u"operator", u"1.1.0", {}, u"C:\\Station", {}, 0, {}});
  }


  // Destroyed before the station in the base class, so the destructor of a LineStore still held
  // there must not touch the state.
  LineState lineState;
  LineState* line = nullptr;
};

TEST_F(LineModeFixture, LineModeProgramsTheClaimedSerialAndAFailedChipKeepsItsClaim) {
  // The view still says 100 from SetUp; the claimed 500 is what must be programmed, and the view
  // follows with 501.
  UseLineServer(std::nullopt, 500);  // other stations have taken the serials before 500
  ASSERT_TRUE(Press());
  EXPECT_EQ(devices.executed.back().serialEntry, 500u);
  EXPECT_EQ(view.serial, u"501");
  devices.actionResults[u"ExecuteSmartProgramming"] = 0x7;
  ASSERT_TRUE(Press());
  EXPECT_EQ(devices.executed.back().serialEntry, 501u);
  devices.actionResults.clear();
  ASSERT_TRUE(Press());
  EXPECT_EQ(devices.executed.back().serialEntry, 501u);  // the failed chip's claim, not a gap
  ASSERT_NE(line, nullptr);
  // 501 was claimed for two runs but is listed once, because the failed one did not use it up.
  EXPECT_EQ(line->used, (std::vector<uint64_t>{500, 501}));
  EXPECT_EQ(line->claimedBy.front(), "BENCH-7|C:\\Station");
}

TEST_F(LineModeFixture, LineModeGuardMovesToTheServersNextClaimNeverToAGap) {
  // The claim returns 501 first. The guard finds its unfinished attempt and asks, and accepting
  // marks 501 as used, which frees the counter to give 502. Hence both numbers end up in the used
  // list although this station programmed only 502 here.
  UseLineServer(501, 502);  // this station's claim, left by a kill while the writer worked
  AddAttemptWithoutOutcome(501);  // the killed run's: the chip may carry 501
  ASSERT_TRUE(Press());
  ASSERT_EQ(view.usedSerials.size(), 1u);
  EXPECT_EQ(view.usedSerials[0].serialText, u"501");
  EXPECT_EQ(view.usedSerials[0].nextText, u"502");
  EXPECT_EQ(devices.executed.back().serialEntry, 502u);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->used, (std::vector<uint64_t>{501, 502}));
}

TEST_F(LineModeFixture, WithTheGuardOffAClaimWhoseChipMayBeProgrammedIsPassedWithoutAsking) {
  // The same start as in the test before, but with the guard off. The unfinished attempt must
  // still be noticed, and the station passes on to 502 without asking.
  UseLineServer(501, 502, false);
  AddAttemptWithoutOutcome(501);
  ASSERT_TRUE(Press());
  EXPECT_TRUE(view.usedSerials.empty());
  EXPECT_EQ(devices.executed.back().serialEntry, 502u);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->used, (std::vector<uint64_t>{501, 502}));
}

// A server that fails after the chip was programmed: the outcome and the
// claim's use are kept together and written by the next press before it
// claims, guard on or off, so the chip ends recorded good and its serial
// number is never handed out again.
TEST_F(LineModeFixture, AFailedFinishIsWrittenAgainBeforeTheNextClaim) {
  for (const auto& [guard, first] : {std::pair{true, uint64_t{700}}, std::pair{false, uint64_t{800}}}) {
    SCOPED_TRACE(guard ? "guard on" : "guard off");
    UseLineServer(std::nullopt, first, guard);
    view.nextFreeAnswer = true;
    view.usedSerials.clear();
    devices.duringAction = [&] { lineState.blip = true; };
    ASSERT_TRUE(Press());
    ASSERT_EQ(devices.executed.back().serialEntry, first);
    ASSERT_FALSE(view.messages.empty());
    EXPECT_NE(view.messages.back().find(u"IDS_GOOD_CHIP_NOT_RECORDED|line server: connection lost"), Text::npos);
    devices.duringAction = nullptr;
    lineState.blip = false;
    ASSERT_TRUE(Press());
    EXPECT_INVARIANT_EQ(devices.executed.back().serialEntry, first + 1);
    EXPECT_TRUE(view.usedSerials.empty());
    EXPECT_INVARIANT_EQ(lineState.used, (std::vector<uint64_t>{first, first + 1}));
  }
  for (const records::Record& r : Records()) EXPECT_INVARIANT_EQ(r.Result(), records::RunResult::Ok);
}

}  // namespace
}  // namespace tesvar

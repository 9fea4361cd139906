// What opening a records file does with a file of an older format, one
// without statistics and one with a damaged index; and what the whole check
// finds there.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>

#include "record_fixtures.h"
#include "records/sqlite_inspection.h"
#include "records/sqlite_record_store.h"
#include "records/sqlite_schema.h"
#include "temp_folder.h"

namespace tesvar::records {
namespace {

constexpr uint64_t kCode = 0x00000000C0FFEE01;

void Exec(const std::string& path, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(raw);
}

int64_t Number(const std::string& path, const std::string& sql) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  int64_t value = -1;
  if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
    value = sqlite3_column_int64(s, 0);
  }
  sqlite3_finalize(s);
  sqlite3_close(raw);
  return value;
}

// A file as the first station wrote it, with one good chip (serial 77).
void MakeFirstFormatFile(const std::string& path, const std::string& extra = "") {
  Exec(path,
       "CREATE TABLE runs (id INTEGER PRIMARY KEY, time_utc TEXT NOT NULL, computer TEXT NOT NULL,"
       " user_name TEXT NOT NULL, version TEXT NOT NULL, project TEXT NOT NULL, mcu TEXT NOT NULL,"
       " package TEXT NOT NULL, writer_name TEXT NOT NULL, writer_kind INTEGER NOT NULL,"
       " writer_port TEXT NOT NULL, writer_identity TEXT NOT NULL, code TEXT NOT NULL,"
       " serial INTEGER NOT NULL, serial_text TEXT NOT NULL, serial_format INTEGER NOT NULL,"
       " result TEXT CHECK (result IN ('ok', 'failed')), error INTEGER, message TEXT,"
       " downloaded INTEGER, duration_ms INTEGER);"
       "CREATE INDEX runs_by_time ON runs (time_utc);"
       "INSERT INTO runs VALUES (1, '2023-01-01T00:00:00.000Z', 'OLD-PC', 'op', '0.9', 'p.wqf', 'QN47M2208',"
       " 'QFN32', 'W', 1, 'USB1', '00', '00000000C0FFEE01', 77, '77', 1, 'ok', 0, '', 1, 900);" +
           extra + "PRAGMA application_id = " + std::to_string(sqlite::kApplicationId) + "; PRAGMA user_version = 1;");
}

class SqliteStoreOpeningTest : public ::testing::Test {
 protected:
  StoreStatus Open(std::unique_ptr<RecordStore>& store, bool backup = true) {
    SqliteStoreOptions options;
    options.backupBeforeMigrating = backup;
    return OpenSqliteRecordStore(path_, options, store);
  }

  TempFolder folder_;
  const std::string path_ = folder_.File("Production.db");
  const std::string backup_ = sqlite::BackupPath(path_, 1);
};

TEST_F(SqliteStoreOpeningTest, AnOlderFileIsCopiedOnceBeforeItIsBroughtUpToDate) {
  MakeFirstFormatFile(path_);
  std::unique_ptr<RecordStore> store;
  ASSERT_TRUE(Open(store).Ok());
  EXPECT_EQ(backup_, path_ + ".format1.bak");
  ASSERT_TRUE(std::filesystem::exists(backup_));
  EXPECT_FALSE(std::filesystem::exists(backup_ + ".part"));
  // The copy is the file as the older station left it.
  EXPECT_EQ(Number(backup_, "PRAGMA user_version"), 1);
  EXPECT_EQ(Number(backup_, "SELECT serial FROM runs WHERE id = 1"), 77);
  EXPECT_EQ(Number(path_, "PRAGMA user_version"), sqlite::kSchemaVersion);
  const std::string notice = store->OpeningNotice();
  EXPECT_NE(notice.find("from format 1 to " + std::to_string(sqlite::kSchemaVersion)), std::string::npos) << notice;
  EXPECT_NE(notice.find(backup_), std::string::npos) << notice;
  std::optional<ProgrammedChip> found;
  ASSERT_TRUE(store->FindProgrammed(kCode, 77, found).Ok());
  EXPECT_TRUE(found.has_value());
  store.reset();

  // Once: the next open finds the current format and copies nothing.
  std::filesystem::remove(backup_);
  ASSERT_TRUE(Open(store).Ok());
  EXPECT_EQ(store->OpeningNotice(), "");
  EXPECT_FALSE(std::filesystem::exists(backup_));
}

TEST_F(SqliteStoreOpeningTest, WithTheCopyOffAnOlderFileIsBroughtUpToDateInPlace) {
  MakeFirstFormatFile(path_);
  std::unique_ptr<RecordStore> store;
  ASSERT_TRUE(Open(store, false).Ok());
  EXPECT_FALSE(std::filesystem::exists(backup_));
  EXPECT_NE(store->OpeningNotice().find("in place"), std::string::npos) << store->OpeningNotice();
  EXPECT_EQ(Number(path_, "PRAGMA user_version"), sqlite::kSchemaVersion);
}

// A migration that cannot be made, or whose copy cannot be written, leaves
// the file byte for byte as it was and no copy beside it.
TEST_F(SqliteStoreOpeningTest, AFailedMigrationLeavesTheFileAsItWasAndNoCopy) {
  struct Case {
    const char* name;
    std::string extra;  // in the older file
    std::function<void(const std::string& backup)> around;
    const char* reasonPart;
  };
  const Case cases[] = {
      // A later step's table already there: the step fails.
      {"a step fails", "CREATE TABLE serial_use (x);", nullptr, "cannot bring the records to format"},
      // A folder where the copy goes, with a file in it: the copy cannot be
      // made, as on a full disk.
      {"the copy cannot be written", "",
       [](const std::string& backup) {
         std::filesystem::create_directories(backup + ".part");
         WriteBytes(backup + ".part/kept", "x");
       },
       "cannot keep a copy"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string path = folder.File("Production.db");
    MakeFirstFormatFile(path, c.extra);
    if (c.around) c.around(sqlite::BackupPath(path, 1));
    const std::string before = ReadBytes(path);
    std::unique_ptr<RecordStore> store;
    const StoreStatus status = OpenSqliteRecordStore(path, {}, store);
    EXPECT_FALSE(status.Ok()) << c.name;
    EXPECT_FALSE(store) << c.name;
    EXPECT_NE(status.reason.find(c.reasonPart), std::string::npos) << c.name << ": " << status.reason;
    EXPECT_NE(status.reason.find(path), std::string::npos) << c.name << ": " << status.reason;
    EXPECT_EQ(ReadBytes(path), before) << c.name;
    EXPECT_FALSE(std::filesystem::exists(sqlite::BackupPath(path, 1))) << c.name;
    EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << c.name;
  }
}

// The station never gathers statistics; a file that has them (made by hand,
// or by a tool) or has lost them is used the same.
TEST_F(SqliteStoreOpeningTest, AStoreWithOrWithoutStatisticsOpensGuardsAndCounts) {
  const struct {
    const char* name;
    const char* sql;
  } cases[] = {
      {"never analysed", ""},
      {"analysed", "ANALYZE;"},
      {"statistics dropped", "ANALYZE; DROP TABLE sqlite_stat1;"},
      {"statistics emptied", "ANALYZE; DELETE FROM sqlite_stat1;"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    const std::string path = folder.File("Production.db");
    {
      std::unique_ptr<RecordStore> store;
      ASSERT_TRUE(OpenSqliteRecordStore(path, {}, store).Ok()) << c.name;
      for (uint64_t serial = 1; serial <= 50; ++serial) {
        RecordId id = 0;
        ASSERT_TRUE(store->BeginAttempt(MakeAttempt(kCode, serial), id).Ok());
        ASSERT_TRUE(store->FinishAttempt(id, OkOutcome()).Ok());
      }
    }
    if (*c.sql != '\0') Exec(path, c.sql);
    std::unique_ptr<RecordStore> store;
    const StoreStatus opened = OpenSqliteRecordStore(path, {}, store);
    ASSERT_TRUE(opened.Ok()) << c.name << ": " << opened.reason;
    RecordId id = 0;
    std::optional<ProgrammedChip> taken;
    ASSERT_TRUE(store->BeginUnlessProgrammed(MakeAttempt(kCode, 30), id, taken).Ok()) << c.name;
    EXPECT_TRUE(taken.has_value()) << c.name << ": a programmed serial passed the guard";
    taken.reset();
    ASSERT_TRUE(store->BeginUnlessProgrammed(MakeAttempt(kCode, 51), id, taken).Ok()) << c.name;
    EXPECT_FALSE(taken.has_value()) << c.name;
    ASSERT_TRUE(store->FinishAttempt(id, OkOutcome()).Ok()) << c.name;
    uint64_t count = 0;
    ASSERT_TRUE(store->CountOkChips(MakeAttempt(kCode, 1).project, "2024-05-01T00:00:00.000Z",
                                    "2024-05-02T00:00:00.000Z", count)
                    .Ok());
    EXPECT_EQ(count, 51u) << c.name;
  }
}

// The first page of the guard's index overwritten: opening reads nothing of
// it and still opens (at any size it reads the same few pages), the guard's
// look-up that reaches it is refused as damage, and the whole check names
// the index. Nothing is written to the file.
TEST_F(SqliteStoreOpeningTest, ADamagedIndexIsNamedByTheCheckAndRefusedWhereItIsRead) {
  {
    std::unique_ptr<RecordStore> store;
    ASSERT_TRUE(OpenSqliteRecordStore(path_, {}, store).Ok());
    for (uint64_t serial = 1; serial <= 300; ++serial) {
      RecordId id = 0;
      ASSERT_TRUE(store->BeginAttempt(MakeAttempt(kCode, serial), id).Ok());
    }
  }
  Exec(path_, "PRAGMA wal_checkpoint(TRUNCATE)");
  const int64_t root = Number(path_, "SELECT rootpage FROM sqlite_schema WHERE name = 'runs_by_chip'");
  const int64_t pageSize = Number(path_, "PRAGMA page_size");
  ASSERT_GT(root, 1);
  std::string bytes = ReadBytes(path_);
  for (int64_t i = 0; i < pageSize; ++i) bytes[(root - 1) * pageSize + i] = static_cast<char>(i * 7919 % 251);
  WriteBytes(path_, bytes);

  RecordsInspection found;
  const StoreStatus check = InspectSqliteRecords(path_, true, found);
  EXPECT_EQ(check.code, StoreCode::Damaged) << check.reason;
  EXPECT_NE(check.reason.find("index runs_by_chip"), std::string::npos) << check.reason;
  EXPECT_EQ(found.damaged, std::vector<std::string>{"index runs_by_chip"});
  EXPECT_TRUE(InspectSqliteRecords(path_, false, found).Ok());

  std::unique_ptr<RecordStore> store;
  const StoreStatus opened = OpenSqliteRecordStore(path_, {}, store);
  ASSERT_TRUE(opened.Ok()) << opened.reason;
  std::optional<ProgrammedChip> programmed;
  const StoreStatus guard = store->FindProgrammed(kCode, 30, programmed);
  EXPECT_EQ(guard.code, StoreCode::Damaged) << guard.reason;
  EXPECT_FALSE(programmed.has_value());
  RecordId id = 0;
  std::optional<ProgrammedChip> taken;
  EXPECT_EQ(store->BeginUnlessProgrammed(MakeAttempt(kCode, 301), id, taken).code, StoreCode::Damaged);
  store.reset();
  EXPECT_EQ(ReadBytes(path_), bytes);
}

}  // namespace
}  // namespace tesvar::records

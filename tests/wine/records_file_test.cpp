// The production records on Windows file semantics: UTF-8 paths with Chinese
// folder names reach SQLite and the C++ library intact, missing folders are
// made, and the CSV export replaces an existing file.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "records/csv_export.h"
#include "records/sqlite_record_store.h"
#include "records/store_path.h"

namespace tesvar::records {
namespace {

// Runs the SQLite record store and the CSV export against real files in a temporary folder of the
// test's own. The tests build paths as wide filesystem paths, hand them over as UTF-8, and then
// look at the disk through the wide path again, so a wrong conversion shows up as a missing file.
// The folder is cleared before each test but not created, which lets the first test start from
// missing parents.
class RecordsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    root_ = std::filesystem::path(temp) / (L"tesvar-records-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::remove_all(root_);
  }
  void TearDown() override {
    // The overload with an error code does not throw for a file that cannot be removed, so
    // cleaning up cannot fail a test.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string Utf8(const std::filesystem::path& path) const { return PathToUtf8(path); }

  // A file that cannot be opened reads as an empty string, the same as an empty file.
  static std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static Attempt AttemptFor(uint64_t serial) {
    Attempt a;
    a.timeUtc = "2024-05-01T08:00:00.000Z";
    a.computer = "BENCH-3";
    // The escapes are the UTF-8 bytes of two Chinese characters, so the stored text does not
    // depend on how the compiler reads this source.
    a.project = "C:\\\xE7\x94\x9F\xE4\xBA\xA7\\line.wqf";
    a.code = 0xC0FFEE01;
    a.serial = serial;
    a.serialText = std::to_string(serial);
    a.serialFormat = 1;
    return a;
  }

  std::filesystem::path root_;
};

TEST_F(RecordsFileTest, StoreInANewChineseFolderKeepsItsRecords) {
  const std::filesystem::path file = root_ / L"Tesvar" / L"\u751f\u4ea7\u8bb0\u5f55" / L"Production.db";
  const std::string path = Utf8(file);

  std::unique_ptr<RecordStore> store;
  StoreStatus status = OpenSqliteRecordStore(path, {}, store);
  // Opening must not make the parent folders by itself; that is left to CreateParentFolders,
  // called next.
  EXPECT_EQ(status.code, StoreCode::Unavailable);
  EXPECT_NE(status.reason.find("does not exist"), std::string::npos) << status.reason;

  ASSERT_TRUE(CreateParentFolders(path).Ok());
  ASSERT_TRUE(std::filesystem::is_directory(file.parent_path()));
  status = OpenSqliteRecordStore(path, {}, store);
  ASSERT_TRUE(status.Ok()) << status.reason;
  RecordId id = 0;
  ASSERT_TRUE(store->BeginAttempt(AttemptFor(100), id).Ok());
  ASSERT_TRUE(store->FinishAttempt(id, Outcome{true, 0, "", true, 900}).Ok());
  // Drops the first store, so the checks below see what a new open finds in the file and nothing
  // held in memory.
  store.reset();

  EXPECT_TRUE(std::filesystem::exists(file));
  ASSERT_TRUE(OpenSqliteRecordStore(path, {}, store).Ok());
  std::optional<ProgrammedChip> found;
  ASSERT_TRUE(store->FindProgrammed(0xC0FFEE01, 100, found).Ok());
  EXPECT_TRUE(found.has_value());
  uint64_t next = 0;
  ASSERT_TRUE(store->NextFreeSerial(0xC0FFEE01, 100, next).Ok());
  // Serial 100 is taken by the finished attempt, so the search that starts at 100 gives 101.
  EXPECT_EQ(next, 101u);
}

TEST_F(RecordsFileTest, ExportReplacesAnExistingFile) {
  ASSERT_TRUE(std::filesystem::create_directories(root_ / L"\u5bfc\u51fa"));
  std::unique_ptr<RecordStore> store;
  ASSERT_TRUE(OpenSqliteRecordStore(Utf8(root_ / L"Production.db"), {}, store).Ok());
  RecordId id = 0;
  // This attempt is never finished, which is why the export below must show its result as unknown.
  ASSERT_TRUE(store->BeginAttempt(AttemptFor(7), id).Ok());

  const std::filesystem::path csv = root_ / L"\u5bfc\u51fa" / L"records.csv";
  // The temporary stream closes at the end of this statement, so the export does not meet a file
  // still open here.
  std::ofstream(csv, std::ios::binary) << "old contents that are longer than nothing";
  const StoreStatus status = ExportCsvFile(*store, "", Utf8(csv));
  ASSERT_TRUE(status.Ok()) << status.reason;
  const std::string bytes = ReadBytes(csv);
  // A reverse search limited to position 0 finds the preamble only at the very start of the file.
  EXPECT_EQ(bytes.rfind(CsvPreamble(), 0), 0u);
  EXPECT_NE(bytes.find("C:\\\xE7\x94\x9F\xE4\xBA\xA7\\line.wqf"), std::string::npos);
  EXPECT_NE(bytes.find(",unknown,"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(csv.native() + L".part"));
}

TEST_F(RecordsFileTest, AFolderOrAnotherProgramsFileIsRefusedAndKept) {
  ASSERT_TRUE(std::filesystem::create_directories(root_ / L"folder.db"));
  std::unique_ptr<RecordStore> store;
  StoreStatus status = OpenSqliteRecordStore(Utf8(root_ / L"folder.db"), {}, store);
  EXPECT_EQ(status.code, StoreCode::Unavailable);
  EXPECT_NE(status.reason.find("is a folder"), std::string::npos) << status.reason;

  const std::filesystem::path other = root_ / L"other.db";
  // 4096 equal bytes cannot be a database, since an SQLite file begins with a fixed text header.
  const std::string bytes(4096, '\x5A');
  std::ofstream(other, std::ios::binary) << bytes;
  status = OpenSqliteRecordStore(Utf8(other), {}, store);
  EXPECT_EQ(status.code, StoreCode::Damaged) << status.reason;
  EXPECT_EQ(ReadBytes(other), bytes);
  // A refused file must not gain a write-ahead log beside it either.
  EXPECT_FALSE(std::filesystem::exists(other.native() + L"-wal"));
}

}  // namespace
}  // namespace tesvar::records

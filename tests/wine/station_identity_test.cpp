// The installation's station id as this computer keeps it: made once,
// kept, and made again for a renamed computer or a damaged file.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/utf8_text.h"
#include "core/win/station_identity.h"
#include "records/station_id.h"

namespace tesvar {
namespace {

// Checks how KeepStationId makes, keeps and replaces the id in StationId.txt, using real files in
// a scratch folder under the temp path. Each fixture test starts with that folder empty, calls
// KeepStationId mostly through Keep(), and compares the returned ids and the names left in the
// folder. The last test needs no folder and compares the computer name and session with what
// Windows reports.
class StationIdentityTest : public ::testing::Test {
protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    folder_ = std::wstring(temp) + L"tesvar-id-" + std::to_wstring(GetCurrentProcessId());
    // Leftovers must go first: CreateDirectoryW fails on a folder that already exists, and process
    // ids are reused.
    Clean();
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
  }
  void TearDown() override { Clean(); }

  void Clean() {
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        // Fails harmlessly on "." and "..", which the search also returns.
        DeleteFileW((folder_ + L"\\" + found.cFileName).c_str());
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
    // Removes only an empty folder, so the files are deleted and the search handle closed before
    // this.
    RemoveDirectoryW(folder_.c_str());
  }

  // Copies unit by unit, which is enough because wchar_t is 16 bits on Windows.
  Text Folder() const { return Text(folder_.begin(), folder_.end()); }
  std::wstring File() const { return folder_ + L"\\StationId.txt"; }

  std::string Keep(const Text& computer) {
    std::string id;
    const records::StoreStatus status = KeepStationId(Folder(), computer, id);
    // EXPECT rather than ASSERT, as a fatal assertion cannot return from a function with a result.
    EXPECT_TRUE(status.Ok()) << status.reason;
    return id;
  }

  // Every name in the folder: no temporary file may stay behind.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
  }

  std::wstring folder_;
};

TEST_F(StationIdentityTest, MadeOnceKeptAndMadeAgainForARenamedComputer) {
  const std::string first = Keep(u"LINE-7.plant.example");
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(Keep(u"LINE-7.plant.example"), first);
  // A difference in case alone is not a rename, so the id stays.
  EXPECT_EQ(Keep(u"line-7.PLANT.example"), first);
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"StationId.txt"});
  // A clone of this computer's image, renamed.
  const std::string renamed = Keep(u"LINE-8.plant.example");
  EXPECT_NE(renamed, first);
  EXPECT_EQ(Keep(u"LINE-8.plant.example"), renamed);
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"StationId.txt"});
}

TEST_F(StationIdentityTest, ADamagedFileIsReplaced) {
  // An empty file, a complete layout whose id has 3 characters instead of 32, and 5000 bytes
  // without a line break.
  const std::string cases[] = {"", "Tesvar station id 1\r\nid=xyz\r\ncomputer=PC\r\n", std::string(5000, 'a')};
  for (const std::string& bytes : cases) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // Keep() reads them. Binary mode keeps "\r\n" as written.
    std::ofstream(std::filesystem::path(File()), std::ios::binary | std::ios::trunc) << bytes;
    const std::string id = Keep(u"PC");
    EXPECT_EQ(id.size(), 32u) << bytes.size();
    // The same id again shows that the replacement was stored, not just returned.
    EXPECT_EQ(Keep(u"PC"), id);
  }
}

// Two processes starting at once on a new installation: both use the one
// id that stays in the file.
TEST_F(StationIdentityTest, ThoseMakingItAtOnceAllUseTheOneThatStays) {
  constexpr int kThreads = 8;
  // Sized before the threads start, so each writes only its own elements and no lock is needed.
  std::vector<std::string> ids(kThreads);
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop goes on changing it.
    threads.emplace_back([&, i] { failures[i] = KeepStationId(Folder(), u"PC", ids[i]).reason; });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures, std::vector<std::string>(kThreads));
  const std::set<std::string> distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), 1u);
  // A later call reads the file, so this ties the shared id to the one stored there.
  EXPECT_EQ(Keep(u"PC"), ids[0]);
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"StationId.txt"});
}

TEST_F(StationIdentityTest, NoComputerNameNoId) {
  std::string id = "unchanged";
  EXPECT_FALSE(KeepStationId(Folder(), u"", id).Ok());
  // A refusal leaves the caller's id untouched and creates no file.
  EXPECT_EQ(id, "unchanged");
  EXPECT_TRUE(Names().empty());
}

TEST(StationIdentity, ThisComputerHasAFullNameAndASession) {
  const Text name = FullComputerName();
  EXPECT_FALSE(name.empty());
  wchar_t shortName[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(shortName, &size));
  // The full name starts with the NetBIOS name (which may be its first 15 characters only).
  EXPECT_EQ(_wcsnicmp(reinterpret_cast<const wchar_t*>(name.c_str()), shortName, size), 0);
  DWORD session = 99;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
  EXPECT_EQ(WindowsSessionId(), session);
}

}  // namespace
}  // namespace tesvar

// The counters' lock held by a program that froze: TesvarCmd, the window
// and a gang's sites program meanwhile, and when the holder writes back the
// counts it read and lets go, no chip is missing from the profile's counts.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "app/win/named_mutex_lock.h"
#include "invariant.h"
#include "res/resource.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

class QueuedCountsTest : public EnglishStationTest {};

// The counters' lock, taken as any front end takes it; let go at scope exit
// whatever the test does in between.
class FrozenHolder {
public:
  FrozenHolder() : mutex_(CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(kProfileCountLockName))) {
    held_ = mutex_ != nullptr && WaitForSingleObject(mutex_, 0) == WAIT_OBJECT_0;
  }
  ~FrozenHolder() {
    Release();
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  bool Held() const { return held_; }
  void Release() {
    if (held_) ReleaseMutex(mutex_);
    held_ = false;
  }

private:
  HANDLE mutex_;
  bool held_ = false;
};

size_t PendingValues() {
  const std::vector<std::wstring> names = Profile::Names();
  return static_cast<size_t>(std::count_if(names.begin(), names.end(), [](const std::wstring& name) {
    return name.rfind(L"PendingCount.", 0) == 0;
  }));
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(toupper(c)); });
  return text;
}

// The records' good and failed chips of one manufacturer code, as
// TesvarCmd of the folder exports them.
bool RecordedChips(const StationFolder& folder, const std::wstring& code, size_t& good, size_t& failed) {
  const CommandResult exported = RunTesvarCmd(folder, L"records export Counts.csv");
  if (exported.exitCode != 0) return false;
  const std::vector<std::string> lines = CsvLines(folder.Dir() / L"Counts.csv");
  if (lines.empty()) return false;
  const std::vector<std::string> header = CsvFields(lines[0]);
  const auto column = [&](const char* name) { return std::find(header.begin(), header.end(), name) - header.begin(); };
  const size_t codeColumn = column("code");
  const size_t resultColumn = column("result");
  const std::string wanted(code.begin(), code.end());
  good = failed = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = CsvFields(lines[i]);
    if (fields.size() <= std::max(codeColumn, resultColumn)) continue;
    if (Upper(fields[codeColumn]).find(wanted) == std::string::npos) continue;
    good += fields[resultColumn] == "ok";
    failed += fields[resultColumn] == "failed";
  }
  return true;
}

TEST_F(QueuedCountsTest, AFrozenHoldersStaleCountsLoseNoChipOfAnyFrontEnd) {
  // A code of this run's own: a case run again finds none of its serials used.
  wchar_t code[17];
  swprintf(code, 17, L"C0C0%012llX", static_cast<unsigned long long>(std::time(nullptr)));
  const std::wstring codeValue = std::wstring(L"ManufacturerCode=") + code;
  StationFolder command("queued_counts_command");
  command.QuickBench(L"0");
  command.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  ASSERT_TRUE(command.WriteProject(L"Run.wqf", {codeValue, L"SerialNumber=1", L"SnFormat=1", L"AutoIncrement=True",
                                                L"VeskPackage=QFN32"}));
  StationFolder window("queued_counts_window");
  window.QuickBench(L"0");
  window.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  window.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"Result", L"5");
  window.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"ResultOn", L"1");
  ASSERT_TRUE(window.WriteProject(L"Run.wqf", {codeValue, L"SerialNumber=100", L"SnFormat=1", L"AutoIncrement=True",
                                               L"VeskPackage=QFN32"}));
  StationFolder gang("queued_counts_gang");
  gang.GangBench(2, L"0");
  ASSERT_TRUE(gang.WriteProject(L"Run.wqf", {codeValue, L"SerialNumber=200", L"SnFormat=1", L"AutoIncrement=True",
                                             L"VeskPackage=QFN32"}));
  Profile::Set(L"OKCount", L"20");
  Profile::Set(L"FailCount", L"1");
  Profile::Set(L"CurrentFile", (window.Dir() / L"Run.wqf").wstring());

  FrozenHolder holder;  // it has read 20 and 1, and does not let go
  ASSERT_TRUE(holder.Held());
  StationProcess station(window);
  MainWindowPage page = WaitUntilReady(station);
  ASSERT_NE(page.Hwnd(), nullptr) << station.Describe();

  const CommandResult program = RunTesvarCmd(command, L"program --project Run.wqf --count 3", 120s);
  ASSERT_TRUE(program.finished);
  EXPECT_EQ(program.exitCode, 0u) << program.err;
  page.Click(IDC_PROGRAM_AND_LOCK);
  // The window shows the stored count with its own queued failure.
  EXPECT_TRUE(page.WaitForItemText(IDC_FAIL_COUNT, L"2", 60s)) << page.ItemText(IDC_FAIL_COUNT);
  EXPECT_TRUE(page.WaitForEnabled(IDC_PROGRAM_AND_LOCK, 30s));
  const CommandResult sites = RunTesvarCmd(gang, L"gang --project Run.wqf --count 1", 180s);
  ASSERT_TRUE(sites.finished);
  EXPECT_EQ(sites.exitCode, 0u) << sites.err;
  // Nothing wrote a count without the lock: every change waits in the profile.
  EXPECT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(L"20"));
  EXPECT_EQ(Profile::Get(L"FailCount"), std::optional<std::wstring>(L"1"));
  EXPECT_EQ(PendingValues(), 6u);
  SaveScreenshot(page.Hwnd(), "queued_counts_held");

  // The holder wakes, writes back what it read, and lets go.
  Profile::Set(L"OKCount", L"20");
  Profile::Set(L"FailCount", L"1");
  holder.Release();
  page.Click(IDC_PROGRAM_AND_LOCK);
  EXPECT_TRUE(page.WaitForItemText(IDC_SUCCESS_COUNT, L"26", 30s)) << page.ItemText(IDC_SUCCESS_COUNT);
  EXPECT_EQ(page.ItemText(IDC_FAIL_COUNT), L"2");
  EXPECT_EQ(PendingValues(), 0u);
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, page, IDNO));

  size_t good = 0, failed = 0;
  for (const StationFolder* folder : {&command, &window, &gang}) {
    size_t folderGood = 0, folderFailed = 0;
    ASSERT_TRUE(RecordedChips(*folder, code, folderGood, folderFailed)) << folder->Dir();
    good += folderGood;
    failed += folderFailed;
  }
  EXPECT_EQ(good, 6u);
  EXPECT_EQ(failed, 1u);
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(std::to_wstring(20 + good)));
  EXPECT_INVARIANT_EQ(Profile::Get(L"FailCount"), std::optional<std::wstring>(std::to_wstring(1 + failed)));
}

}  // namespace
}  // namespace tesvar::e2e

// TesvarGang.exe on a simulated bench: one press programs every ready
// socket, each tile shows its own site, and the window shares the gang's
// claims, lot and bench lock with TesvarCmd gang.
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <set>

#include "gangui/win/gang_window_ids.h"
#include "res/resource.h"
#include "frozen_process.h"
#include "held_records.h"
#include "invariant.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

using namespace tesvar::gangui;

// Drives the gang window from outside its process: Bench writes a simulated station folder,
// GangWindowPage starts the program on it and posts messages, and the tests read back control
// texts, the chip log and the project file. WaitForWindow has to come first, since the page's
// window methods work on the handle it stores. Commands are posted and return at once, so outcomes
// have to be awaited by polling. Settings reach the program through ini files and the profile,
// which the tests fill in before they start it.
constexpr uint64_t kFirstSerial = 5000;

// The starting serial has to stay equal to kFirstSerial, from which the tests work out the numbers
// they expect. AutoIncrement moves the stored number on: after four chips from 5000 the project
// holds 5004.
bool WriteLot(const StationFolder& folder) {
  return folder.WriteProject(L"Lot.wqf", {L"ManufacturerCode=00C0FFEE00C0FFEE", L"SerialNumber=5000", L"SnFormat=1",
                                          L"AutoIncrement=True", L"VeskPackage=QFN32"});
}

// The chip log writes serials in hexadecimal, so 1388 is read as 5000. Sorting removes the order
// in which the sockets finished and brings equal serials next to each other, which the
// adjacent_find checks rely on. Duplicates are kept on purpose.
std::vector<uint64_t> GoodSerials(const StationFolder& folder) {
  std::vector<uint64_t> serials;
  for (const LogFields& chip : ReadChipLog(folder, "chip")) serials.push_back(std::stoull(chip.at("serial"), nullptr, 16));
  std::sort(serials.begin(), serials.end());
  return serials;
}

// The gang window, driven by messages as a person drives it.
class GangWindowPage {
 public:
  GangWindowPage(const StationFolder& folder, const std::wstring& arguments = {})
      : process_(folder, L"TesvarGang.exe", arguments) {}

  StationProcess& Process() { return process_; }

  HWND WaitForWindow(std::chrono::milliseconds timeout = 30s) {
    WaitFor(
        [&] {
          for (HWND w : TopLevelWindowsOf(process_.Id())) {
            if (ClassOf(w) == L"TesvarGangWindow" && IsWindowVisible(w)) hwnd_ = w;
          }
          return hwnd_ != nullptr;
        },
        timeout);
    return hwnd_;
  }
  std::wstring Text(int id) const { return WindowTextOf(GetDlgItem(hwnd_, id)); }
  std::wstring Tile(int site, int part) const { return Text(TileId(site, part)); }
  bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(hwnd_, id)) != FALSE; }
  bool TileShown(int site) const { return IsWindowVisible(GetDlgItem(hwnd_, TileId(site, kTileFrame))) != FALSE; }
  // Every site's writer is open and waits for a press.
  bool WaitUntilReady(int sites, std::chrono::milliseconds timeout = 60s) {
    return WaitFor(
        [&] {
          for (int i = 0; i < sites; ++i) {
            if (!Enabled(TileId(i, kTileButton))) return false;
          }
          return true;
        },
        timeout);
  }
  void PressAll() const { PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(kIdProgramAll, BN_CLICKED), 0); }
  // Returns once the window has taken the press, before the lines that came meanwhile.
  void PressAllNow() const { SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(kIdProgramAll, BN_CLICKED), 0); }
  void Command(int id) const { PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  void PressSite(int site) const { Command(TileId(site, kTileButton)); }
  std::wstring Title() const { return WindowTextOf(hwnd_); }
  // Types the password into the sign-in dialog, presses OK and waits until
  // the dialog has checked it.
  bool SignIn(const std::wstring& password) {
    Command(kIdSignIn);
    HWND dialog = process_.WaitForDialogWith(IDC_SIGN_IN_PASSWORD);
    if (dialog == nullptr) return false;
    SetWindowTextW(GetDlgItem(dialog, IDC_SIGN_IN_PASSWORD), password.c_str());
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    return WaitFor([&] { return !IsWindow(dialog); }, 60s);
  }
  void PressSpace() const {
    PostMessageW(GetDlgItem(hwnd_, kIdProgramAll), WM_KEYDOWN, VK_SPACE, 0);
  }
  bool WaitForTotals(const std::wstring& part, std::chrono::milliseconds timeout = 60s) const {
    return WaitFor([&] { return Text(kIdTotals).find(part) != std::wstring::npos; }, timeout);
  }
  bool Shot(const std::string& name) const { return SaveScreenshot(hwnd_, name); }
  bool Close() {
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    return process_.WaitForExit(60s);
  }

 private:
  StationProcess process_;
  // Null until WaitForWindow succeeds. The window belongs to the other process and is never
  // destroyed from here.
  HWND hwnd_ = nullptr;
};

class GangWindowTest : public EnglishStationTest {
 protected:
  // Prepares everything a window needs before it starts. A test adds its own ini settings to the
  // returned folder and constructs the GangWindowPage last.
  StationFolder Bench(const std::string& scenario, int writers, const wchar_t* delayMs = L"300") {
    StationFolder folder(scenario);
    folder.GangBench(writers, delayMs);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a folder.
    EXPECT_TRUE(WriteLot(folder));
    // The window gets no project on its command line; it opens the one the profile names, here by
    // its full path.
    Profile::Set(L"CurrentFile", (folder.Dir() / L"Lot.wqf").wstring());
    return folder;
  }
};

TEST_F(GangWindowTest, OnePressProgramsFourChipsWithFourDistinctSerials) {
  StationFolder folder = Bench("gang_window_press", 4);
  GangWindowPage window(folder);
  ASSERT_NE(window.WaitForWindow(), nullptr);
  ASSERT_TRUE(window.WaitUntilReady(4));
  EXPECT_NE(window.Text(kIdProject).find(L"Lot.wqf"), std::wstring::npos) << window.Text(kIdProject);
  EXPECT_NE(window.Text(kIdProject).find(L"00C0FFEE00C0FFEE"), std::wstring::npos) << window.Text(kIdProject);
  EXPECT_EQ(window.Tile(0, kTileName), L"Gang 1(00016)") << "name and the last four of the identity";
  EXPECT_FALSE(window.TileShown(4));
  window.PressSpace();
  const bool counted = window.WaitForTotals(L"Total: 4 good, 0 failed");
  window.Shot("gang_window_one_press");
  ASSERT_TRUE(counted) << window.Text(kIdTotals) << " / " << window.Text(kIdStatus);
  EXPECT_INVARIANT_EQ(GoodSerials(folder), (std::vector<uint64_t>{kFirstSerial, kFirstSerial + 1, kFirstSerial + 2, kFirstSerial + 3}));
  std::set<std::wstring> serials;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(window.Tile(i, kTileCounts), L"1 good   0 failed") << "site " << i;
    EXPECT_EQ(window.Tile(i, kTileStatus), L"OK: put in the next chip") << "site " << i;
    serials.insert(window.Tile(i, kTileSerial));
  }
  EXPECT_INVARIANT_EQ(serials.size(), 4u) << "each tile shows its own serial number";
  ASSERT_TRUE(window.Close());
  EXPECT_EQ(folder.ReadProjectValue(L"Lot.wqf", L"SerialNumber"), std::optional<std::wstring>(L"5004"));
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(L"4"));
}

// The operator presses as soon as the window opens (Space, while the button
// is still greyed) or the moment the button can be pressed: a socket whose
// worker is still preparing holds a chip all the same, says that its press
// waits, and programs it once ready.
TEST_F(GangWindowTest, APressWhileSocketsStillPrepareProgramsEveryChip) {
  struct Case {
    const char* scenario;
    bool firstReady;   // pressed once the first socket is ready, else at once
    int leastWaiting;  // sockets still preparing at the press, at the least
  };
  const Case cases[] = {{"gang_window_press_at_once", false, 1}, {"gang_window_press_first_ready", true, 0}};
  int good = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    StationFolder folder = Bench(c.scenario, 4);
    // A slow start keeps every socket preparing at a press made at once, on
    // a loaded machine too, where the sockets could be ready before the test
    // finds the window.
    if (!c.firstReady) folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"InitialDelay513", L"3000");
    GangWindowPage window(folder);
    ASSERT_NE(window.WaitForWindow(), nullptr);
    if (c.firstReady) {
      // Looked at more often than WaitFor does: the sockets get ready moments apart.
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (!window.Enabled(kIdProgramAll) && std::chrono::steady_clock::now() < deadline) Sleep(1);
    }
    window.PressAllNow();
    int waiting = 0;
    for (int i = 0; i < 4; ++i) {
      waiting += window.Tile(i, kTileStatus) == L"Pressed: programs as soon as the socket is ready" ? 1 : 0;
    }
    window.Shot(c.scenario);
    std::cout << c.scenario << ": sockets whose press waited: " << waiting << std::endl;
    EXPECT_GE(waiting, c.leastWaiting);
    const bool counted = window.WaitForTotals(L"Total: 4 good, 0 failed");
    ASSERT_TRUE(counted) << window.Text(kIdTotals) << " / " << window.Text(kIdStatus) << " / " << waiting
                         << " sockets waited";
    EXPECT_INVARIANT_EQ(GoodSerials(folder), (std::vector<uint64_t>{kFirstSerial, kFirstSerial + 1, kFirstSerial + 2, kFirstSerial + 3}));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(window.Tile(i, kTileCounts), L"1 good   0 failed") << "site " << i;
      EXPECT_EQ(window.Tile(i, kTileStatus), L"OK: put in the next chip") << "site " << i;
    }
    ASSERT_TRUE(window.Close());
    good += 4;
    // The profile's counts are the station's, over both benches.
    EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(std::to_wstring(good)));
  }
}

// One socket's writer asks to update its firmware: the operator is asked
// with that socket named while the other programs; declined, that socket
// alone pauses and counts nothing; pressed again and accepted, it programs
// and is not asked again.
TEST_F(GangWindowTest, AFirmwareQuestionAtOneSocketIsAskedOnceNamingTheSocket) {
  StationFolder folder = Bench("gang_window_firmware", 2, L"0");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Writer.G2", L"FirmwareResult", L"0x12014");
  GangWindowPage window(folder);
  ASSERT_NE(window.WaitForWindow(), nullptr);
  ASSERT_TRUE(window.WaitUntilReady(2));
  window.PressAll();
  std::optional<MessageBoxPage> asked = window.Process().WaitForMessageBox(60s);
  ASSERT_TRUE(asked.has_value());
  EXPECT_NE(asked->Text().find(L"Gang 2(00017)"), std::wstring::npos) << asked->Text();
  EXPECT_NE(asked->Text().find(L"The writer firmware needs to be updated."), std::wstring::npos) << asked->Text();
  EXPECT_TRUE(window.WaitForTotals(L"Total: 1 good, 0 failed")) << "the other socket programs meanwhile";
  window.Shot("gang_window_firmware_question");
  asked->Press(IDCANCEL);
  ASSERT_TRUE(WaitFor([&] { return window.Tile(1, kTileStatus) == L"firmware not updated"; }, 30s))
      << window.Tile(1, kTileStatus);
  EXPECT_EQ(window.Tile(1, kTileCounts), L"0 good   0 failed");

  window.PressSite(1);
  asked = window.Process().WaitForMessageBox(60s);
  ASSERT_TRUE(asked.has_value()) << "a declined socket asks again when pressed";
  asked->Press(IDOK);
  ASSERT_TRUE(window.WaitForTotals(L"Total: 2 good, 0 failed")) << window.Text(kIdTotals);
  ASSERT_TRUE(window.WaitUntilReady(2));
  // A question now would hold the socket: the totals could not reach four.
  window.PressAll();
  ASSERT_TRUE(window.WaitForTotals(L"Total: 4 good, 0 failed")) << window.Text(kIdTotals);
  ASSERT_TRUE(window.Close());
  EXPECT_INVARIANT_EQ(GoodSerials(folder), (std::vector<uint64_t>{kFirstSerial, kFirstSerial + 1, kFirstSerial + 2, kFirstSerial + 3}));
}

// A writer plugged in while the window runs gets a tile of its own, which a
// press programs with the others.
TEST_F(GangWindowTest, AWriterPluggedInAppearsAsATileWithoutARestart) {
  StationFolder folder = Bench("gang_window_join", 3, L"0");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"Writers", L"G1,G2");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"EventClock", L"bench");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Events", L"Plug", L"on:join,plug,G3");
  GangWindowPage window(folder);
  ASSERT_NE(window.WaitForWindow(), nullptr);
  ASSERT_TRUE(window.WaitUntilReady(2));
  EXPECT_FALSE(window.TileShown(2));
  TriggerSimEvent(folder, L"join");
  ASSERT_TRUE(WaitFor([&] { return window.TileShown(2); }, 60s)) << "no tile for the writer plugged in";
  EXPECT_EQ(window.Tile(2, kTileName), L"Gang 3(00018)");
  ASSERT_TRUE(window.WaitUntilReady(3));
  window.PressAll();
  ASSERT_TRUE(window.WaitForTotals(L"Total: 3 good, 0 failed")) << window.Text(kIdTotals);
  window.Shot("gang_window_joined");
  EXPECT_EQ(window.Tile(2, kTileCounts), L"1 good   0 failed");
  ASSERT_TRUE(window.Close());
  EXPECT_INVARIANT_EQ(GoodSerials(folder), (std::vector<uint64_t>{kFirstSerial, kFirstSerial + 1, kFirstSerial + 2}));
}

TEST_F(GangWindowTest, AWriterFailingEveryOtherChipShowsARedTileWhileTheOthersAreGreen) {
  StationFolder folder = Bench("gang_window_failing", 4);
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G2", L"Result", L"0x1A2B");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G2", L"ResultEvery", L"2");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G2", L"Message", L"Verify failed");
  GangWindowPage window(folder);
  ASSERT_NE(window.WaitForWindow(), nullptr);
  ASSERT_TRUE(window.WaitUntilReady(4));
  window.PressAll();
  ASSERT_TRUE(window.WaitForTotals(L"Total: 4 good"));
  ASSERT_TRUE(window.WaitUntilReady(4));
  window.PressAll();
  ASSERT_TRUE(window.WaitForTotals(L"Total: 7 good, 1 failed")) << window.Text(kIdTotals);
  EXPECT_EQ(window.Tile(1, kTileCounts), L"1 good   1 failed");
  EXPECT_NE(window.Tile(1, kTileStatus), L"OK: put in the next chip");
  EXPECT_FALSE(window.Tile(1, kTileStatus).empty()) << "the writer's message or the failure stands on the tile";
  for (int i : {0, 2, 3}) EXPECT_EQ(window.Tile(i, kTileStatus), L"OK: put in the next chip") << "site " << i;
  window.Shot("gang_window_red_tile");
  // The failed serial goes into that socket's next chip: no good chip repeats one.
  const std::vector<uint64_t> good = GoodSerials(folder);
  EXPECT_INVARIANT_EQ(std::adjacent_find(good.begin(), good.end()), good.end());
  ASSERT_TRUE(window.Close());
}

// The records file held by another program while a socket's chip is
// programmed: the tile says the chip is good but not yet recorded, and the
// next chip's press writes it, so every chip ends recorded good.
TEST_F(GangWindowTest, AChipProgrammedWhileTheRecordsAreHeldIsGoodNotYetRecordedThenRecorded) {
  StationFolder folder = Bench("gang_window_held_records", 1, L"50");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", L"1500");
  GangWindowPage window(folder);
  ASSERT_NE(window.WaitForWindow(), nullptr);
  ASSERT_TRUE(window.WaitUntilReady(1));
  window.PressAll();
  ASSERT_TRUE(window.WaitForTotals(L"Total: 1 good"));
  ASSERT_TRUE(window.WaitUntilReady(1));
  RecordsHolder holder(folder, 2);
  window.PressAll();
  ASSERT_TRUE(window.WaitForTotals(L"Total: 2 good", 90s)) << window.Text(kIdTotals);
  EXPECT_EQ(window.Tile(0, kTileStatus), L"OK, not yet recorded: put in the next chip, and never program this one again");
  window.Shot("gang_window_not_yet_recorded");
  EXPECT_TRUE(holder.Join());
  ASSERT_TRUE(window.WaitUntilReady(1));
  window.PressAll();
  ASSERT_TRUE(window.WaitForTotals(L"Total: 3 good, 0 failed", 90s)) << window.Text(kIdTotals);
  EXPECT_EQ(window.Tile(0, kTileStatus), L"OK: put in the next chip");
  ASSERT_TRUE(window.Close());
  ExpectEveryChipRecordedGood(folder, 3, "00C0FFEE00C0FFEE");
}

TEST_F(GangWindowTest, AnUnpluggedWriterSaysSoKeepsItsCountsAndGoesOnWhenPluggedBack) {
  StationFolder folder = Bench("gang_window_unplug", 4, L"200");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Events", L"Unplug", L"on:away,unplug,G3");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Events", L"Plug", L"on:back,plug,G3");
  GangWindowPage window(folder);
  ASSERT_NE(window.WaitForWindow(), nullptr);
  ASSERT_TRUE(window.WaitUntilReady(4));
  window.PressAll();
  ASSERT_TRUE(window.WaitForTotals(L"Total: 4 good"));
  // Every site's library takes the writer away.
  TriggerSimEvent(folder, L"away");
  ASSERT_TRUE(WaitForChipLog(folder, "unplug", 4, 30s));
  ASSERT_TRUE(window.WaitUntilReady(4));
  window.PressAll();
  ASSERT_TRUE(WaitFor([&] { return window.Tile(2, kTileStatus) == L"unplugged"; }, 30s)) << window.Tile(2, kTileStatus);
  ASSERT_TRUE(window.WaitForTotals(L"Total: 7 good")) << window.Text(kIdTotals);
  EXPECT_EQ(window.Tile(2, kTileCounts), L"1 good   0 failed") << "the unplugged socket keeps its counts";
  window.Shot("gang_window_unplugged");
  TriggerSimEvent(folder, L"back");
  ASSERT_TRUE(WaitForChipLog(folder, "plug", 4, 40s));
  ASSERT_TRUE(WaitFor([&] { return window.Tile(2, kTileStatus) != L"unplugged"; }, 40s));
  ASSERT_TRUE(window.WaitUntilReady(4));
  window.PressAll();
  ASSERT_TRUE(window.WaitForTotals(L"Total: 11 good")) << window.Text(kIdTotals);
  EXPECT_EQ(window.Tile(2, kTileCounts), L"2 good   0 failed");
  ASSERT_TRUE(window.Close());
}

TEST_F(GangWindowTest, ALotOfTwentyEndsAtExactlyTwentyGoodChips) {
  StationFolder folder = Bench("gang_window_lot", 4, L"0");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G4", L"Result", L"0x1A2B");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G4", L"ResultEvery", L"3");
  GangWindowPage window(folder, L"--lot 20");
  ASSERT_NE(window.WaitForWindow(), nullptr);
  const auto lotDone = [&] { return window.Text(kIdTotals).find(L"Lot: 20 / 20") != std::wstring::npos; };
  for (int presses = 0; !lotDone() && presses < 20; ++presses) {
    ASSERT_TRUE(WaitFor([&] { return window.Enabled(kIdProgramAll) || lotDone(); }, 60s)) << window.Text(kIdTotals);
    if (lotDone()) break;
    window.PressAll();
    WaitFor([&] { return !window.Enabled(kIdProgramAll); }, 5s);
  }
  ASSERT_TRUE(window.WaitForTotals(L"Lot: 20 / 20")) << window.Text(kIdTotals);
  ASSERT_TRUE(WaitFor([&] { return window.Text(kIdStatus).find(L"The lot is complete") != std::wstring::npos; }, 30s));
  EXPECT_FALSE(window.Enabled(kIdProgramAll)) << "nothing starts after the lot";
  // A failed chip's serial waits for its socket's next chip, which the lot
  // may no longer need: no serial twice, but not always consecutive.
  const std::vector<uint64_t> good = GoodSerials(folder);
  ASSERT_INVARIANT_EQ(good.size(), 20u);
  EXPECT_INVARIANT_EQ(std::adjacent_find(good.begin(), good.end()), good.end());
  window.Shot("gang_window_lot_done");
  ASSERT_TRUE(window.Close());
  const std::optional<std::wstring> next = folder.ReadProjectValue(L"Lot.wqf", L"SerialNumber");
  ASSERT_TRUE(next.has_value());
  EXPECT_GT(std::stoull(*next), good.back()) << "the project goes on after every claimed serial";
}

// A socket's worker frozen mid-chip: its tile says it is lost while the
// window ends it, and its chip's place in the lot stays held (a press starts
// nothing) until it has ended; then the tile says the chip is unknown and
// the next press makes the lot's last chip at the other socket.
TEST_F(GangWindowTest, AFrozenSocketIsLostItsChipUnknownAndTheLotStaysExact) {
  StationFolder folder = Bench("gang_window_frozen", 2, L"100");
  folder.SetIniValue(L"Setting.ini", L"Production", L"SiteSilentSeconds", L"10");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G2", L"DelayMs", L"600000");
  GangWindowPage window(folder, L"--lot 2");
  ASSERT_NE(window.WaitForWindow(), nullptr);
  ASSERT_TRUE(window.WaitUntilReady(2));
  window.PressAll();
  ASSERT_TRUE(window.WaitForTotals(L"Total: 1 good")) << window.Text(kIdTotals);
  // Socket 2 is in its long action; socket 1 and the watcher wait: freezing
  // them all leaves only socket 2 with a chip in progress.
  std::vector<std::vector<HANDLE>> frozen;
  for (const DWORD worker : ChildrenOf(window.Process().Id(), L"TesvarCmd.exe")) frozen.push_back(Freeze(worker));
  ASSERT_GE(frozen.size(), 2u);
  const bool ending = WaitFor([&] { return window.Tile(1, kTileStatus) == L"lost, ending its worker"; }, 60s);
  const std::wstring whileEnding = window.Tile(1, kTileStatus);
  window.PressAll();
  const bool unknown = WaitFor([&] { return window.Tile(1, kTileStatus) == L"lost, chip unknown"; }, 90s);
  const std::wstring otherWhileHeld = window.Tile(0, kTileStatus);
  for (std::vector<HANDLE>& threads : frozen) Thaw(threads);
  window.Shot("gang_window_frozen_socket");
  ASSERT_TRUE(ending) << whileEnding;
  ASSERT_TRUE(unknown) << window.Tile(1, kTileStatus);
  EXPECT_EQ(otherWhileHeld, L"OK: put in the next chip") << "a chip started while the lost socket's chip was held";
  ASSERT_TRUE(WaitFor([&] { return window.Enabled(kIdProgramAll); }, 30s)) << window.Text(kIdTotals);
  window.PressAll();
  ASSERT_TRUE(window.WaitForTotals(L"Lot: 2 / 2")) << window.Text(kIdTotals);
  const std::vector<uint64_t> good = GoodSerials(folder);
  EXPECT_INVARIANT_EQ(good.size(), 2u);
  EXPECT_INVARIANT_EQ(std::adjacent_find(good.begin(), good.end()), good.end()) << "a serial was programmed twice";
  EXPECT_EQ(window.Tile(1, kTileCounts), L"0 good   0 failed");
  ASSERT_TRUE(window.Close());
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(L"2"));
}

TEST_F(GangWindowTest, TheWindowAndTesvarCmdGangRefuseToDriveTheSameBench) {
  StationFolder folder = Bench("gang_window_bench", 2);
  GangWindowPage window(folder);
  ASSERT_NE(window.WaitForWindow(), nullptr);
  ASSERT_TRUE(window.WaitUntilReady(2));
  // The window is still open and idle, so it is its mere presence on the bench that makes the
  // command stop with exit code 3.
  const CommandResult refused = RunTesvarCmd(folder, L"gang --project Lot.wqf --total 1");
  EXPECT_EQ(refused.exitCode, 3u) << refused.err;
  EXPECT_NE(refused.err.find("Another Tesvar station"), std::string::npos) << refused.err;
  ASSERT_TRUE(window.Close());
  EXPECT_TRUE(ReadChipLog(folder, "chip").empty()) << "nothing was programmed";

  // And a gang running first keeps the window out.
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", L"3000");
  const HANDLE gang = StartTesvarCmd(folder, L"gang --project Lot.wqf --total 8");
  ASSERT_NE(gang, nullptr);
  // The first action in the log proves that the gang has the bench. Starting the window earlier
  // would leave open which of the two comes first.
  ASSERT_TRUE(WaitFor([&] { return !ReadChipLog(folder, "action").empty(); }, 60s));
  GangWindowPage second(folder);
  const std::optional<MessageBoxPage> box = second.Process().WaitForMessageBox(30s);
  ASSERT_TRUE(box.has_value()) << second.Process().Describe();
  EXPECT_NE(box->Text().find(L"Another Tesvar station"), std::wstring::npos) << box->Text();
  box->Press(IDOK);
  EXPECT_TRUE(second.Process().WaitForExit(30s));
  // The command has to end before the test does, because it works in the folder that the test
  // owns. Two minutes leave ample room for its 12 seconds of delay.
  WaitForSingleObject(gang, 120000);
  CloseHandle(gang);
}

// Operator mode as in the station: the project is the engineer's to change,
// each sign-in and sign-out is on the station folder's audit trail, and the
// project the engineer opens is released for every front end of the computer.
TEST_F(GangWindowTest, OperatorModeLocksTheProjectAuditsSignInsAndKeepsTheOpenedProject) {
  StationFolder folder = Bench("gang_window_operator", 2, L"0");
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  ASSERT_TRUE(folder.WriteProject(L"Other.wqf", {L"ManufacturerCode=00C0FFEE00C0FFEF", L"SerialNumber=7000",
                                                 L"SnFormat=1", L"AutoIncrement=True", L"VeskPackage=QFN32"}));
  const fs::path other = folder.Dir() / L"Other.wqf";
  ClearMachineScope();
  SetEngineerPassword(folder, "gang-engineer");
  ReleaseProject(folder, L"Lot.wqf", "gang-engineer");
  GangWindowPage window(folder);
  ASSERT_NE(window.WaitForWindow(), nullptr);
  ASSERT_TRUE(window.WaitUntilReady(2));

  window.Command(kIdOpenProject);
  std::optional<MessageBoxPage> locked = window.Process().WaitForMessageBox();
  ASSERT_TRUE(locked.has_value());
  EXPECT_NE(locked->Text().find(L"Locked in operator mode"), std::wstring::npos) << locked->Text();
  locked->Press(IDOK);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(locked->hwnd); }));

  ASSERT_TRUE(window.SignIn(L"not the password"));
  std::optional<MessageBoxPage> refused = window.Process().WaitForMessageBox();
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->Text().find(L"The engineer password is wrong."), std::wstring::npos) << refused->Text();
  refused->Press(IDOK);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(refused->hwnd); }));

  ASSERT_TRUE(window.SignIn(L"gang-engineer"));
  ASSERT_TRUE(WaitFor([&] { return window.Title().ends_with(L" (engineer)"); })) << window.Title();
  window.Command(kIdOpenProject);
  ChooseFileInDialog(window.Process(), other.wstring());
  ASSERT_TRUE(WaitFor([&] { return window.Text(kIdProject).find(L"Other.wqf") != std::wstring::npos; }, 60s))
      << window.Text(kIdProject);
  ASSERT_TRUE(window.WaitUntilReady(2));
  // Released for the computer; the operator's profile chose nothing.
  EXPECT_EQ(MachineScopeValue(L"ReleasedProject"), std::optional<std::wstring>(other.wstring()));
  EXPECT_EQ(Profile::Get(L"CurrentFile"), std::optional<std::wstring>((folder.Dir() / L"Lot.wqf").wstring()));
  window.Shot("gang_window_engineer");
  window.Command(kIdSignOut);
  ASSERT_TRUE(WaitFor([&] { return !window.Title().ends_with(L" (engineer)"); })) << window.Title();
  ASSERT_TRUE(window.Close());
  ClearMachineScope();

  const std::vector<std::string> audit = AuditLinesOf(folder);
  const char* expected[] = {",0,password_set,,",     ",1,project_released,,",    ",0,sign_in,,refused",
                            ",1,sign_in,,ok",         ",1,project_opened,,",      ",1,project_released,",
                            ",1,sign_out,,operator"};
  std::string all;
  for (const std::string& line : audit) all += line + "\n";
  ASSERT_EQ(audit.size(), std::size(expected)) << all;
  for (size_t i = 0; i < audit.size(); ++i) EXPECT_NE(audit[i].find(expected[i]), std::string::npos) << audit[i];
  EXPECT_NE(audit[4].find("Other.wqf"), std::string::npos) << audit[4];
  EXPECT_NE(audit[5].find("Lot.wqf"), std::string::npos) << audit[5] << ": what the release replaced";
}

// Each language with one, four and eight sockets, for a person to look at.
TEST_F(GangWindowTest, ScreenshotsInThreeLanguagesWithOneFourAndEightSites) {
  // `profile` is the value stored as CurrentLanguage, `name` goes into the folder and picture
  // names, and `programAll` is the button text that proves the language took effect.
  struct Language {
    const wchar_t* profile;
    const char* name;
    const wchar_t* programAll;
  };
  const Language languages[] = {{L"English", "en", L"Program all"},
                                {L"Simplified Chinese", "zh-Hans", L"全部烧录"},
                                {L"Traditional Chinese", "zh-Hant", L"全部燒錄"}};
  for (const Language& language : languages) {
    for (const int sites : {1, 4, 8}) {
      StationFolder folder = Bench("gang_window_shot_" + std::string(language.name) + "_" + std::to_string(sites),
                                   sites, L"0");
      // With a single site there is no G2 to fail; with four or eight its tile shows a failure
      // among the good ones.
      if (sites > 1) {
        folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G2", L"Result", L"0x1A2B");
      }
      // Has to be set before the window starts. Bench leaves the language alone, so the order of
      // these two does not matter.
      Profile::Set(L"CurrentLanguage", language.profile);
      GangWindowPage window(folder, L"--lot 100");
      ASSERT_NE(window.WaitForWindow(), nullptr);
      ASSERT_TRUE(window.WaitUntilReady(sites)) << language.name << " " << sites;
      EXPECT_EQ(window.Text(kIdProgramAll), language.programAll);
      // Goes through all eight tiles whatever the bench size, so it also checks that the unused
      // ones stay hidden.
      for (int i = 0; i < 8; ++i) EXPECT_EQ(window.TileShown(i), i < sites) << "tile " << i;
      window.PressAll();
      // The first serial shows that the posted press was carried out. Without this wait the sites
      // could still look ready from before it, and the picture would show empty tiles.
      ASSERT_TRUE(WaitFor([&] { return !window.Tile(0, kTileSerial).empty(); }, 60s)) << language.name << " " << sites;
      ASSERT_TRUE(window.WaitUntilReady(sites)) << language.name << " " << sites;
      EXPECT_TRUE(window.Shot("gang_window_" + std::string(language.name) + "_" + std::to_string(sites)));
      ASSERT_TRUE(window.Close());
    }
  }
}

}  // namespace
}  // namespace tesvar::e2e

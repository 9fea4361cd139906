#include "app/tesvar_app.h"

#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fake_ini_reader.h"
#include "memory_profile.h"

namespace tesvar {
namespace {

using testing::MemoryProfile;

// Each step adds a short word to calls, so a test can compare the whole startup sequence,
// including steps that must not happen. Set conflict or benchBusy before InitInstance to make it
// refuse.
class FakeStartup final : public IStartupPlatform {
public:
  void InitCommonControls() override { calls.push_back("controls"); }
  Text ProgramFilePath() override {
    calls.push_back("path");
    return u"C:\\Station\\Tool.exe";
  }
  bool ConflictingSoftwareRunning() override {
    calls.push_back("conflict?");
    return conflict;
  }
  void ShowAppMessage(TextView text) override {
    calls.push_back("message");
    shown.emplace_back(text);
  }
  bool AcquireBench() override {
    calls.push_back("bench?");
    return !benchBusy;
  }
  void RunMainWindow() override { calls.push_back("window"); }
  bool conflict = false;
  bool benchBusy = false;
  std::vector<std::string> calls;
  std::vector<Text> shown;
};

TEST(TesvarApp, FoldersStandBesideTheProgram) {
  CTesvarApp app;
  // Only the folder part of the program path counts; the program's own name does not appear in any
  // result.
  app.InitFolders(u"C:\\Station\\Tool.exe");
  EXPECT_EQ(app.programFolder, u"C:\\Station");
  EXPECT_EQ(app.systemFolder, u"C:\\Station\\ZSystem");
  EXPECT_EQ(app.settingFile, u"C:\\Station\\Setting.ini");
  EXPECT_EQ(app.packagesFolder, u"C:\\Station\\Packages");
  EXPECT_EQ(app.imagesFolder, u"C:\\Station\\Images");
  EXPECT_EQ(app.manualFolder, u"C:\\Station\\Manual");
  EXPECT_EQ(app.defaultProject, u"C:\\Station\\DefaultSetting.wqf");
}

TEST(TesvarApp, ProfileRoundTripNormalisesTheCounts) {
  MemoryProfile profile;
  profile.values[u"Tesvar\\OKCount"] = u"007";
  // Counts are kept as unsigned 32-bit numbers but stored as signed text: -1 loads as 4294967295
  // and is saved as -1 again. The total is signed too, so 7 and -1 give 6. Leading zeros are lost
  // on saving: 007 becomes 7.
  profile.values[u"Tesvar\\FailCount"] = u"-1";
  profile.values[u"Tesvar\\CurrentLanguage"] = u"ENGLISH";
  profile.values[u"Tesvar\\CurrentFile"] = u"C:\\Work\\Board.wqf";
  CTesvarApp app;
  app.LoadProfile(profile);
  EXPECT_EQ(app.successCount, 7u);
  EXPECT_EQ(app.failCount, 4294967295u);
  EXPECT_EQ(app.totalCount, 6);
  EXPECT_EQ(app.CurrentLanguage(), u"ENGLISH");
  // Buzzer was not in the profile; it loads as empty, and saving writes the empty value.
  EXPECT_EQ(app.buzzerName, u"");

  app.SaveProfile(profile);
  EXPECT_EQ(profile.values[u"Tesvar\\OKCount"], u"7");
  EXPECT_EQ(profile.values[u"Tesvar\\FailCount"], u"-1");
  EXPECT_EQ(profile.values[u"Tesvar\\CurrentLanguage"], u"ENGLISH");
  EXPECT_EQ(profile.values[u"Tesvar\\Buzzer"], u"");
  EXPECT_EQ(profile.values[u"Tesvar\\CurrentFile"], u"C:\\Work\\Board.wqf");
}

TEST(TesvarApp, NoProfileGivesZeroCounts) {
  MemoryProfile profile;
  CTesvarApp app;
  app.LoadProfile(profile);
  app.SaveProfile(profile);
  // A missing count is written back as 0, not as empty text.
  EXPECT_EQ(profile.values[u"Tesvar\\OKCount"], u"0");
  EXPECT_EQ(profile.values[u"Tesvar\\FailCount"], u"0");
}

TEST(TesvarApp, CountsWrapModulo32Bits) {
  CTesvarApp app;
  app.successCount = 4294967295u;
  app.failCount = 2;
  // 4294967295 + 1 wraps to 0, and with the 2 failures the total is 2.
  app.CountSuccess();
  EXPECT_EQ(app.successCount, 0u);
  EXPECT_EQ(app.totalCount, 2);
  app.CountFailure();
  EXPECT_EQ(app.totalCount, 3);
  app.ResetCounts();
  EXPECT_EQ(app.successCount + app.failCount, 0u);
  EXPECT_EQ(app.totalCount, 0);
}

TEST(TesvarApp, CountsReachTheStoreAsSoonAsTheyChange) {
  MemoryProfile profile;
  CTesvarApp app;
  // The profile holds no OKCount yet, so the app's own count is the base of the next change:
  // 4294967295 + 1 gives 0, where starting from an empty profile would give 1.
  app.successCount = 4294967295u;
  app.SetCountStore(&profile);
  app.CountSuccess();
  EXPECT_EQ(profile.values[u"Tesvar\\OKCount"], u"0");
  app.CountFailure();
  EXPECT_EQ(profile.values[u"Tesvar\\FailCount"], u"1");
  app.successCount = 9;
  app.ResetCounts();
  EXPECT_EQ(profile.values[u"Tesvar\\OKCount"], u"0");
  EXPECT_EQ(profile.values[u"Tesvar\\FailCount"], u"0");
  EXPECT_EQ(profile.values.count(u"Tesvar\\CurrentLanguage"), 0u);  // the rest waits for the exit step
}

// A std::mutex cannot be locked twice by one thread, so the app must not take the lock again while
// it holds it.
class ThreadLock final : public IProcessLock {
public:
  bool Lock() override {
    mutex.lock();
    return true;
  }
  void Unlock() override { mutex.unlock(); }
  std::mutex mutex;
};

// The window of one station folder and TesvarCmd of another count into one
// profile: each change is the profile's count plus one, and the window's
// exit write keeps what the other wrote.
TEST(TesvarApp, FrontEndsCountingIntoOneProfileLoseNoCount) {
  MemoryProfile profile;
  profile.values[u"Tesvar\\OKCount"] = u"100";
  ThreadLock lock;
  CTesvarApp window;
  CTesvarApp command;
  window.LoadProfile(profile);
  window.SetCountStore(&profile, &lock, u"1.1");
  command.LoadProfile(profile);
  command.SetCountStore(&profile, &lock, u"2.1");
  for (int i = 0; i < 3; ++i) command.CountSuccess();
  for (int i = 0; i < 5; ++i) window.CountSuccess();
  EXPECT_EQ(window.successCount, 108u);
  command.CountFailure();
  window.SaveProfile(profile);
  EXPECT_EQ(profile.values[u"Tesvar\\OKCount"], u"108");
  EXPECT_EQ(profile.values[u"Tesvar\\FailCount"], u"1");

  std::thread other([&] {
    for (int i = 0; i < 2000; ++i) command.CountSuccess();
  });
  for (int i = 0; i < 2000; ++i) window.CountFailure();
  other.join();
  EXPECT_EQ(profile.values[u"Tesvar\\OKCount"], u"2108");
  EXPECT_EQ(profile.values[u"Tesvar\\FailCount"], u"2001");
}

TEST(TesvarApp, StartIsRefusedBesideTheOtherSoftware) {
  testing::FakeIniReader ini;
  ini.Set(u"English", u"IDS_ZOLVAN77_CONFLICT_WARNING1", u"Close the other programmer first");
  MemoryProfile profile;
  // Lower case on purpose: the text is still found under the English section.
  profile.values[u"Tesvar\\CurrentLanguage"] = u"english";

  CTesvarApp app;
  app.SetSettingReader(&ini);
  FakeStartup platform;
  platform.conflict = true;
  EXPECT_FALSE(app.InitInstance(platform, profile));
  // The start stops at the message: the bench is not asked for and the window does not open.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"controls", "path", "conflict?", "message"}));
  // The profile's language is used as read, before the window settles it.
  EXPECT_EQ(platform.shown, std::vector<Text>{u"Close the other programmer first"});
  EXPECT_EQ(ini.lastFile, u"C:\\Station\\Setting.ini");
}

TEST(TesvarApp, NormalStartRunsTheMainWindow) {
  testing::FakeIniReader ini;
  MemoryProfile profile;
  CTesvarApp app;
  app.SetSettingReader(&ini);
  FakeStartup platform;
  // The result is false after a normal run too, so it does not tell a run from a refusal. The list
  // of calls does.
  EXPECT_FALSE(app.InitInstance(platform, profile));
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"controls", "path", "conflict?", "bench?", "window"}));
  EXPECT_GE(ini.reads, 1);  // the conflict text is fetched in both outcomes
}

TEST(TesvarApp, StartIsRefusedWhileTheCommandLineStationDrivesTheBench) {
  testing::FakeIniReader ini;
  ini.Set(u"English", u"IDS_BENCH_IN_USE", u"The command line station is running");
  MemoryProfile profile;
  profile.values[u"Tesvar\\CurrentLanguage"] = u"English";
  CTesvarApp app;
  app.SetSettingReader(&ini);
  FakeStartup platform;
  platform.benchBusy = true;
  EXPECT_FALSE(app.InitInstance(platform, profile));
  // The bench is asked for only after the conflict check has passed, and the window would come
  // after it.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"controls", "path", "conflict?", "bench?", "message"}));
  EXPECT_EQ(platform.shown, std::vector<Text>{u"The command line station is running"});
}

}  // namespace
}  // namespace tesvar

#include "app/tesvar_app.h"

#include <utility>

#include "app/profile_values.h"
#include "config/language_text.h"
#include "config/languages.h"

namespace tesvar {

CTesvarApp& TheApp() {
  static CTesvarApp app;
  return app;
}

Text CTesvarApp::CurrentLanguage() const {
  std::lock_guard lock(languageMutex_);
  return currentLanguage_;
}

void CTesvarApp::SetCurrentLanguage(TextView name) {
  std::lock_guard lock(languageMutex_);
  currentLanguage_ = Text(name);
}

void CTesvarApp::SettleLanguage() {
  std::lock_guard lock(languageMutex_);
  currentLanguage_ = LanguageName(LanguageIndexOf(currentLanguage_, 0));
}

void CTesvarApp::InitFolders(TextView programFilePath) {
  const size_t slash = programFilePath.rfind(u'\\');
  programFolder = Text(slash == TextView::npos ? TextView() : programFilePath.substr(0, slash));
  auto join = [this](TextView name) { return programFolder + u"\\" + Text(name); };
  systemFolder = join(u"ZSystem");
  packagesFolder = join(u"Packages");
  settingFile = join(u"Setting.ini");
  imagesFolder = join(u"Images");
  manualFolder = join(u"Manual");
  defaultProject = join(u"DefaultSetting.wqf");
}

void CTesvarApp::ReadCounts(const IProfileStore& store) {
  const Text ok = store.ReadString(kProfileSection, u"OKCount");
  if (!ok.empty()) successCount = ParseProfileCount(ok);
  const Text fail = store.ReadString(kProfileSection, u"FailCount");
  if (!fail.empty()) failCount = ParseProfileCount(fail);
  totalCount = static_cast<int32_t>(successCount + failCount);
}

void CTesvarApp::LoadProfile(const IProfileStore& store) {
  ReadCounts(store);
  SetCurrentLanguage(store.ReadString(kProfileSection, u"CurrentLanguage"));
  buzzerName = store.ReadString(kProfileSection, u"Buzzer");
  currentFile = store.ReadString(kProfileSection, u"CurrentFile");
}

void CTesvarApp::SaveProfile(IProfileStore& store) const {
  // Counts kept as they change are in the profile already, and another
  // process may have counted since: the profile's own counts are written back
  // (in the counters' spelling), this process's only where the profile has none.
  const bool kept = countStore_ == &store;
  const bool locked = kept && countLock_ != nullptr && countLock_->Lock();
  for (const auto& [name, count] : {std::pair{u"OKCount", successCount}, std::pair{u"FailCount", failCount}}) {
    const Text stored = kept ? store.ReadString(kProfileSection, name) : Text();
    store.WriteString(kProfileSection, name, FormatCount(stored.empty() ? count : ParseProfileCount(stored)));
  }
  if (locked) countLock_->Unlock();
  store.WriteString(kProfileSection, u"CurrentLanguage", CurrentLanguage());
  store.WriteString(kProfileSection, u"Buzzer", buzzerName);
  store.WriteString(kProfileSection, u"CurrentFile", currentFile);
}

Text CTesvarApp::GetLanguageText(TextView key) const {
  if (ini_ == nullptr) return ReplaceAll(TrimRight(key, u" "), u"#n", u"\n");
  return LookUpLanguageText(*ini_, settingFile, CurrentLanguage(), key);
}

template <typename Change>
void CTesvarApp::ChangeCounts(Change change) {
  // Without the lock the count still changes: losing it would be worse.
  const bool locked = countLock_ != nullptr && countLock_->Lock();
  if (countStore_ != nullptr) ReadCounts(*countStore_);
  change();
  totalCount = static_cast<int32_t>(successCount + failCount);
  if (countStore_ != nullptr) {
    countStore_->WriteString(kProfileSection, u"OKCount", FormatCount(successCount));
    countStore_->WriteString(kProfileSection, u"FailCount", FormatCount(failCount));
  }
  if (locked) countLock_->Unlock();
}

void CTesvarApp::CountSuccess() {
  ChangeCounts([this] { ++successCount; });
}

void CTesvarApp::CountFailure() {
  ChangeCounts([this] { ++failCount; });
}

void CTesvarApp::ResetCounts() {
  ChangeCounts([this] {
    successCount = 0;
    failCount = 0;
  });
}

bool CTesvarApp::InitInstance(IStartupPlatform& platform, const IProfileStore& store) {
  platform.InitCommonControls();
  LoadProfile(store);
  InitFolders(platform.ProgramFilePath());
  const bool conflict = platform.ConflictingSoftwareRunning();
  const Text warning = GetLanguageText(u"IDS_ZOLVAN77_CONFLICT_WARNING1");
  if (conflict) {
    platform.ShowAppMessage(warning);
    return false;
  }
  if (!platform.AcquireBench()) {
    platform.ShowAppMessage(GetLanguageText(u"IDS_BENCH_IN_USE"));
    return false;
  }
  platform.RunMainWindow();
  return false;
}

}  // namespace tesvar

#include "app/tesvar_app.h"

#include <algorithm>
#include <chrono>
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
  // "C:\Tesvar\a.exe" gives "C:\Tesvar" without the last backslash, which join adds again.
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
  // An absent count keeps the value in memory instead of resetting it to 0.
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

void CTesvarApp::SaveProfile(IProfileStore& store) {
  if (countStore_ != &store) {
    store.WriteString(kProfileSection, u"OKCount", FormatCount(successCount));
    store.WriteString(kProfileSection, u"FailCount", FormatCount(failCount));
  } else if (countLock_ == nullptr) {
    FoldCounts(store, nullptr);
  } else if (countLock_->Lock()) {
    // Another process may have counted since: the profile's counts are
    // written back with what waits in the queue, in the counters' spelling.
    FoldCounts(store, nullptr);
    countLock_->Unlock();
  }
  store.WriteString(kProfileSection, u"CurrentLanguage", CurrentLanguage());
  store.WriteString(kProfileSection, u"Buzzer", buzzerName);
  if (rememberCurrentFile) store.WriteString(kProfileSection, u"CurrentFile", currentFile);
}

Text CTesvarApp::GetLanguageText(TextView key) const {
  // Without a reader the trimmed key itself is the text, with #n turned into line breaks as in a
  // real lookup.
  if (ini_ == nullptr) return ReplaceAll(TrimRight(key, u" "), u"#n", u"\n");
  return LookUpLanguageText(*ini_, settingFile, CurrentLanguage(), key);
}

void CTesvarApp::StoredCounts(const IProfileStore& store, uint32_t& good, uint32_t& failed) const {
  const bool queued = !ownPending_.empty();
  const Text ok = store.ReadString(kProfileSection, u"OKCount");
  good = !ok.empty() ? ParseProfileCount(ok) : queued ? unqueuedGood_ : successCount;
  const Text fail = store.ReadString(kProfileSection, u"FailCount");
  failed = !fail.empty() ? ParseProfileCount(fail) : queued ? unqueuedFailed_ : failCount;
}

void CTesvarApp::FoldCounts(IProfileStore& store, const CountChange* change) {
  uint32_t good = 0;
  uint32_t failed = 0;
  StoredCounts(store, good, failed);
  const std::vector<PendingCount> pending = ReadPendingCounts(store, kProfileSection);
  for (const PendingCount& queued : pending) ApplyCountChange(queued.change, good, failed);
  if (change != nullptr) ApplyCountChange(*change, good, failed);
  const bool written = store.WriteString(kProfileSection, u"OKCount", FormatCount(good)) &&
                       store.WriteString(kProfileSection, u"FailCount", FormatCount(failed));
  // Folded changes are deleted only once the counts hold them; counts that
  // were not written leave every change queued, this one too.
  if (!written) {
    if (change != nullptr) QueueChange(store, *change);
    return;
  }
  for (const PendingCount& queued : pending) store.DeleteValue(kProfileSection, queued.name);
  ownPending_.clear();
  successCount = good;
  failCount = failed;
  totalCount = static_cast<int32_t>(successCount + failCount);
}

void CTesvarApp::QueueChange(IProfileStore& store, const CountChange& change) {
  const std::vector<PendingCount> pending = ReadPendingCounts(store, kProfileSection);
  // Own changes that another front end has folded in are in the stored counts.
  std::erase_if(ownPending_, [&](const PendingCount& own) {
    return std::none_of(pending.begin(), pending.end(), [&](const PendingCount& p) { return p.name == own.name; });
  });
  // What this process counted before, for a profile that holds no counts yet.
  if (ownPending_.empty()) {
    unqueuedGood_ = successCount;
    unqueuedFailed_ = failCount;
  }
  // After every change already queued, by any process, and after this
  // process's own even when the clock steps back.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  uint64_t stamp = std::max<uint64_t>(static_cast<uint64_t>(now.count()), lastStamp_ + 1);
  if (!pending.empty()) stamp = std::max(stamp, pending.back().stamp + 1);
  lastStamp_ = stamp;
  PendingCount queued{PendingCountName(pendingOwner_, ++pendingNumber_), stamp, change};
  if (store.WriteString(kProfileSection, queued.name, FormatPendingCount(stamp, change))) {
    ownPending_.push_back(std::move(queued));
  }
  uint32_t good = 0;
  uint32_t failed = 0;
  StoredCounts(store, good, failed);
  for (const PendingCount& own : ownPending_) ApplyCountChange(own.change, good, failed);
  successCount = good;
  failCount = failed;
  totalCount = static_cast<int32_t>(successCount + failCount);
}

void CTesvarApp::ChangeCounts(const CountChange& change) {
  if (countStore_ == nullptr) {
    ApplyCountChange(change, successCount, failCount);
    totalCount = static_cast<int32_t>(successCount + failCount);
  } else if (countLock_ == nullptr) {
    FoldCounts(*countStore_, &change);
  } else if (countLock_->Lock()) {
    FoldCounts(*countStore_, &change);
    countLock_->Unlock();
  } else {
    // A holder that does not let go (frozen, or slower than the wait) would
    // write back counts read before this change: the change waits instead.
    QueueChange(*countStore_, change);
  }
}

void CTesvarApp::CountSuccess() { ChangeCounts(CountChange{false, 1, 0}); }

void CTesvarApp::CountFailure() { ChangeCounts(CountChange{false, 0, 1}); }

void CTesvarApp::ResetCounts() { ChangeCounts(CountChange{true, 0, 0}); }

bool CTesvarApp::InitInstance(IStartupPlatform& platform, const IProfileStore& store) {
  platform.InitCommonControls();
  // This and InitFolders have to precede the first GetLanguageText: one supplies the language, the
  // other the setting file to look in.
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

#pragma once
// The station's application object: folders, persisted counters and choices,
// and the localised-text lookup that every other part reaches through it.
#include <cstdint>
#include <mutex>

#include "app/process_lock.h"
#include "app/profile_store.h"
#include "app/startup_platform.h"
#include "config/ini_reader.h"

namespace tesvar {

inline constexpr char16_t kProfileSection[] = u"Tesvar";
inline constexpr char16_t kConflictWindowClass[] = u"ZOLVAN77";

class CTesvarApp {
public:
  Text programFolder;
  Text systemFolder;
  Text settingFile;
  Text packagesFolder;
  Text imagesFolder;
  Text manualFolder;
  Text buzzerName;
  Text defaultProject;
  Text currentFile;
  int32_t totalCount = 0;
  uint32_t successCount = 0;
  uint32_t failCount = 0;

  // The current language is read by the initialisation thread while the UI
  // thread may switch it, so it is kept behind a lock.
  Text CurrentLanguage() const;
  void SetCurrentLanguage(TextView name);
  // As the window settles it at its start: a language the profile does not
  // name (a fresh account) is English, so that no text is shown as its key.
  void SettleLanguage();

  void SetSettingReader(const IIniReader* reader) { ini_ = reader; }
  const IIniReader* SettingReader() const { return ini_; }

  void InitFolders(TextView programFilePath);
  void LoadProfile(const IProfileStore& store);
  void SaveProfile(IProfileStore& store) const;
  // Where the counts are kept as soon as they change, so that a station that
  // ends without its exit step (killed, power cut) loses no count. Each
  // change reads the stored counts, changes them and writes them back under
  // `lock`: the window and TesvarCmd of other station folders count into the
  // same profile, and none overwrites another's count.
  // The user's profile the counts go to; null before it is set.
  IProfileStore* Profile() const { return countStore_; }
  void SetCountStore(IProfileStore* store, IProcessLock* lock = nullptr) {
    countStore_ = store;
    countLock_ = lock;
  }

  // Never fails: a key without an entry (or no setting reader) is itself.
  Text GetLanguageText(TextView key) const;

  // Counting rule: 32-bit counters wrapping modulo 2^32.
  void CountSuccess();
  void CountFailure();
  void ResetCounts();

  // Start sequence; always false, so that the exit step follows.
  bool InitInstance(IStartupPlatform& platform, const IProfileStore& store);

private:
  template <typename Change>
  void ChangeCounts(Change change);
  // The counts another process may have written since this one read them.
  void ReadCounts(const IProfileStore& store);

  mutable std::mutex languageMutex_;
  Text currentLanguage_;
  const IIniReader* ini_ = nullptr;
  IProfileStore* countStore_ = nullptr;
  IProcessLock* countLock_ = nullptr;
};

// The one instance, in static storage.
CTesvarApp& TheApp();

}  // namespace tesvar

#pragma once
// The station's application object: folders, persisted counters and choices,
// and the localised-text lookup that every other part reaches through it.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "app/pending_counts.h"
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
  // Off in operator mode: the released project is machine scope's, and the
  // profile keeps what it remembered.
  bool rememberCurrentFile = true;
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
  // The counts reach the profile only under the counters' lock; without it
  // they stay queued for the next front end that holds it.
  void SaveProfile(IProfileStore& store);
  // Where the counts are kept as soon as they change, so that a station that
  // ends without its exit step (killed, power cut) loses no count. The window
  // and TesvarCmd of other station folders count into the same profile: each
  // change reads the stored counts, changes them and writes them back under
  // `lock`. A change that cannot have the lock is queued in the profile under
  // a value name of `pendingOwner` (this process's own) instead, and the
  // next front end that holds the lock folds it in.
  void SetCountStore(IProfileStore* store, IProcessLock* lock, Text pendingOwner) {
    countStore_ = store;
    countLock_ = lock;
    pendingOwner_ = std::move(pendingOwner);
  }
  // A profile whose counts no other process changes: no lock is needed.
  void SetCountStore(IProfileStore* store) { SetCountStore(store, nullptr, Text()); }
  // The user's profile the counts go to; null before it is set.
  IProfileStore* Profile() const { return countStore_; }

  // Never fails: a key without an entry (or no setting reader) is itself.
  Text GetLanguageText(TextView key) const;

  // Counting rule: 32-bit counters wrapping modulo 2^32. The counts shown
  // are the profile's plus this process's changes still queued.
  void CountSuccess();
  void CountFailure();
  void ResetCounts();

  // Start sequence; always false, so that the exit step follows.
  bool InitInstance(IStartupPlatform& platform, const IProfileStore& store);

private:
  void ChangeCounts(const CountChange& change);
  // The counts another process may have written since this one read them.
  void ReadCounts(const IProfileStore& store);
  // Under the lock: the stored counts, every queued change in order, then
  // `change` (when given), written back; the folded changes are deleted.
  void FoldCounts(IProfileStore& store, const CountChange* change);
  // Without the lock: `change` waits in the profile under this process's name.
  void QueueChange(IProfileStore& store, const CountChange& change);
  // The stored counts, or the ones this process last had where there are none.
  void StoredCounts(const IProfileStore& store, uint32_t& good, uint32_t& failed) const;

  mutable std::mutex languageMutex_;
  Text currentLanguage_;
  const IIniReader* ini_ = nullptr;
  IProfileStore* countStore_ = nullptr;
  IProcessLock* countLock_ = nullptr;
  Text pendingOwner_;
  // This process's queued changes that no front end has folded in yet.
  std::vector<PendingCount> ownPending_;
  uint32_t unqueuedGood_ = 0;
  uint32_t unqueuedFailed_ = 0;
  uint64_t pendingNumber_ = 0;
  uint64_t lastStamp_ = 0;
};

// The one instance, in static storage.
CTesvarApp& TheApp();

}  // namespace tesvar

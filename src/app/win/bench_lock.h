#pragma once
// One bench, one driver: the window and the command-line station of a
// station folder never drive its writers at once. Each front end holds a
// named mutex for the folder and looks for the other's; a second
// command-line station is refused as well, a second window is not.
#include <windows.h>

#include "common/text.h"
#include "common/win/scoped.h"

namespace tesvar {

enum class BenchFrontEnd { Window, CommandLine };

// The station folder as a part of a kernel object's name, which holds no
// backslash: the same for every spelling of the folder.
Text BenchFolderKey(const Text& programFolder);

class BenchLock {
public:
  // False when the other front end (or another command-line station) holds
  // the folder's bench.
  [[nodiscard]] bool Acquire(BenchFrontEnd frontEnd, const Text& programFolder);
  // A gang's site: the gang holds the folder's bench (as a command-line
  // station), and no other site of any gang drives this writer. False
  // otherwise.
  [[nodiscard]] bool AcquireSite(const Text& programFolder, const Text& writerIdentity);
  // A gang's watcher of its writers: drives none, so holds nothing; true
  // while a gang (a command-line station) holds the folder's bench.
  [[nodiscard]] static bool HeldByGang(const Text& programFolder);
  // The command-line bench of the folder is held by process `pid`: a site
  // worker checks its gang so, since the bench's own mutex names no holder.
  [[nodiscard]] static bool HeldByProcess(const Text& programFolder, DWORD pid);

private:
  wnd::ScopedHandle mine_;
  wnd::ScopedHandle holder_;
};

}  // namespace tesvar

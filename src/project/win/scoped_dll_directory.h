#pragma once
// Points the process's extra library search folder at a folder for the life
// of a scope (the System folder around every project-file load and save, so
// that Olvo.dll is found there) and puts the previous setting back after it.
#include "common/text.h"

namespace tesvar {

class ScopedDllDirectory {
public:
  explicit ScopedDllDirectory(const Text& folder);
  ~ScopedDllDirectory();
  ScopedDllDirectory(const ScopedDllDirectory&) = delete;
  ScopedDllDirectory& operator=(const ScopedDllDirectory&) = delete;

private:
  Text previous_;
};

// The folder set now; empty when none is set.
Text CurrentDllDirectory();

}  // namespace tesvar

#pragma once
// Runs a program without a window and keeps what it writes to its standard
// output, for at most a given time: a program that does not end by then is
// ended, so the caller never waits longer.
#include <windows.h>

#include <string>

#include "common/text.h"

namespace tesvar {

struct CapturedRun {
  bool started = false;
  bool finished = false;  // ended by itself within the time
  DWORD exitCode = 0;
  std::string out;        // as written: UTF-8 for the station's programs
};

CapturedRun RunCaptured(const Text& program, const Text& arguments, DWORD limitMs);

}  // namespace tesvar

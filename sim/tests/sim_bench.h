#pragma once
// Shared ground of the simulated-library tests: one folder with copies of the
// three libraries, a world file the tests write, the chip log they read, and
// a window that receives what the writer library sends.
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/sim_libraries.h"

namespace simtest {

// Section -> key -> value.
using World = std::map<std::wstring, std::map<std::wstring, std::wstring>>;
using LogFields = std::map<std::string, std::string>;

inline constexpr char16_t kAccess[] = u"testbench0key016";
inline constexpr char16_t kMcu[] = u"QN47M2208";

// Two attached writers, Bench1 (kind 1) and Bench2 (kind 512), a third one
// (Bench3, kind 8) described but not attached; no delays, every action succeeds.
World BaseWorld();

class Bench {
 public:
  // Loaded once per test program from the folder named by SIM_ZSYSTEM_DIR.
  static Bench& Get();

  const sim::SimLibraries& Libs() const { return libs_; }
  // The libraries' folder, with its trailing backslash.
  const std::wstring& Folder() const { return folder_; }
  void WriteWorld(const World& world) const;
  void RemoveWorld() const;
  void ClearLog() const;
  std::vector<LogFields> LogLines() const;
  std::vector<LogFields> LogLines(const std::string& type) const;

 private:
  Bench();
  std::wstring folder_;
  sim::SimLibraries libs_;
};

struct Notice {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Notice&) const = default;
};

// A message-only window that records the writer messages (0x722) and the
// notices 0x720 and 0x721 (answering 0, as the station does), and counts the
// writer-change notices (0x723) it receives.
class MessageWindow {
 public:
  MessageWindow();
  ~MessageWindow();
  HWND Hwnd() const { return hwnd_; }
  std::vector<std::u16string> texts;
  std::vector<Notice> notices;
  int changes = 0;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
};

// Dispatches this thread's messages until `done` holds; false if it does not
// within a generous guard time.
bool PumpUntil(const std::function<bool()>& done);
// Runs `work` on a new thread while this thread keeps dispatching messages,
// as the station's window does during an action run.
void RunWhilePumping(const std::function<void()>& work);

}  // namespace simtest

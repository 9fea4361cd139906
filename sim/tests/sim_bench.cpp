/*
 * Gives the tests a private folder holding library copies, the world file and the chip log.
 * Bench::Get copies and loads the libraries on first use; a test then writes a world, calls the
 * exports and reads the log back. MessageWindow collects what it is sent, but messages from
 * another thread arrive only while the owning thread pumps. PumpUntil does that pumping, and
 * RunWhilePumping moves blocking work to a second thread meanwhile.
 */
#include "tests/sim_bench.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/chip_log.h"
#include "common/module_path.h"
#include "common/private_messages.h"

namespace simtest {

namespace {

constexpr DWORD kGuardMs = 20000;

// _wgetenv returns null for an unset variable; the caller gets an empty string instead.
std::wstring Env(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? value : L"";
}

}  // namespace

// Returned by value, so a test can change single keys before WriteWorld without affecting other
// tests. Both AccessString values equal kAccess.
World BaseWorld() {
  World w;
  w[L"Ordalis"] = {{L"AccessString", L"testbench0key016"},
                   {L"McuNames", L"QN47M2208,QN47M2216"},
                   {L"Packages", L"QFN32,QFN48 LQFP48"},
                   {L"OptionName", L"SPEAKER"},
                   {L"OptionType", L"2"},
                   {L"OptionFlags", L"1,0,1"}};
  w[L"Brevant"] = {{L"AccessString", L"testbench0key016"}, {L"Writers", L"Bench1,Bench2"}};
  w[L"Writer.Bench1"] = {{L"Name", L"QN-Writer"},
                         {L"Kind", L"1"},
                         {L"Port", L"USB1"},
                         {L"Identity", L"51 4E 57 52 2D 31 00 00 00 00 00 00 00 00 00 00 01 02 03 04"}};
  w[L"Writer.Bench2"] = {{L"Name", L"QN-Writer II"},
                         {L"Kind", L"512"},
                         {L"Port", L"USB2"},
                         {L"Identity", L"51 4E 57 52 2D 32 00 00 00 00 00 00 00 00 00 00 00 00 02 11"}};
  w[L"Writer.Bench3"] = {{L"Name", L"QN-Writer S"},
                         {L"Kind", L"8"},
                         {L"Port", L"USB3"},
                         {L"Identity", L"51 4E 57 52 2D 33 00 00 00 00 00 00 00 00 00 00 09 08 07 06"}};
  return w;
}

Bench& Bench::Get() {
  static Bench bench;
  return bench;
}

// The copies live in a fresh folder of the test prefix's temporary files and
// stay loaded until the program ends; the prefix is made anew for each run.
Bench::Bench() {
  std::wstring source = Env(L"SIM_ZSYSTEM_DIR");
  // File names are appended directly, so the folder needs its trailing backslash; an empty value
  // is left alone.
  if (!source.empty() && source.back() != L'\\') source += L'\\';
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  folder_ = std::wstring(temp) + L"simbench" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(folder_.c_str(), nullptr);
  for (const wchar_t* file : {L"Ordalis.dll", L"Brevant.dll", L"Olvo.dll"}) {
    // FALSE lets the copy replace a file left by an earlier process that had the same id.
    CopyFileW((source + file).c_str(), (folder_ + file).c_str(), FALSE);
  }
  std::string error;
  if (!libs_.Load(folder_, error)) {
    ADD_FAILURE() << error << " (SIM_ZSYSTEM_DIR must name the built libraries)";
    std::abort();
  }
}

void Bench::WriteWorld(const World& world) const {
  // The byte order mark shows that the file is UTF-16; wchar_t is little-endian on Windows, so it
  // is stored as FF FE.
  std::wstring text = L"\xFEFF";
  for (const auto& [section, keys] : world) {
    text += L"[" + section + L"]\r\n";
    for (const auto& [key, value] : keys) text += key + L"=" + value + L"\r\n";
  }
  // Text mode would insert a byte before each 0x0A and break the 16-bit units. The stream closes
  // when the function returns, so the file is complete before a library reads it.
  std::ofstream out(std::filesystem::path(folder_ + sim::kWorldFileName), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * sizeof(wchar_t)));
}

void Bench::RemoveWorld() const { DeleteFileW((folder_ + sim::kWorldFileName).c_str()); }

void Bench::ClearLog() const { DeleteFileW((folder_ + sim::kChipLogFileName).c_str()); }

std::vector<LogFields> Bench::LogLines() const {
  // Without a log file the stream does not open, the loop ends at once and the result is empty.
  std::ifstream in(std::filesystem::path(folder_ + sim::kChipLogFileName), std::ios::binary);
  std::vector<LogFields> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(sim::ParseLogLine(line));
  return lines;
}

std::vector<LogFields> Bench::LogLines(const std::string& type) const {
  std::vector<LogFields> lines;
  for (LogFields& f : LogLines()) {
    // operator[] adds an empty type to a line that has none, which changes only this temporary
    // list.
    if (f["type"] == type) lines.push_back(f);
  }
  return lines;
}

MessageWindow::MessageWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"SimTestMessageWindow";
  // For a second window the class is already registered; this call then fails and the window uses
  // the existing class.
  RegisterClassW(&wc);
  hwnd_ = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  // Messages sent during CreateWindowW come before this pointer is set, so Proc finds null and
  // leaves them to DefWindowProcW.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MessageWindow::~MessageWindow() { DestroyWindow(hwnd_); }

LRESULT CALLBACK MessageWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && msg == tesvar::msg::UWM_WRITER_MESSAGE) {
    // The text is copied at once, since lParam points to memory of the sender that may be gone
    // after the return.
    self->texts.emplace_back(reinterpret_cast<const char16_t*>(lParam));
    return 0;
  }
  if (self && (msg == tesvar::msg::UWM_WRITER_NOTIFY_A || msg == tesvar::msg::UWM_WRITER_NOTIFY_B)) {
    self->notices.push_back({msg, wParam, lParam});
    return 0;
  }
  if (self && msg == tesvar::msg::UWM_WRITER_CHANGED) {
    ++self->changes;
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool PumpUntil(const std::function<bool()>& done) {
  ULONGLONG deadline = GetTickCount64() + kGuardMs;
  for (;;) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    // Tested after the queue is drained, so the effects of those messages count, and before the
    // deadline, so success at the last moment still wins.
    if (done()) return true;
    if (GetTickCount64() > deadline) return false;
    // Wakes on new input or after 20 ms. The timeout is needed because `done` may turn true
    // without a message, as the flag in RunWhilePumping does.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

namespace {

// CreateThread passes a single pointer, so both addresses travel together. They refer to the frame
// of RunWhilePumping, which must outlive the thread.
struct WorkerJob {
  const std::function<void()>* work;
  std::atomic<bool>* finished;
};

DWORD WINAPI RunWorker(void* param) {
  auto* job = static_cast<WorkerJob*>(param);
  (*job->work)();
  job->finished->store(true);
  return 0;
}

}  // namespace

void RunWhilePumping(const std::function<void()>& work) {
  std::atomic<bool> finished{false};
  WorkerJob job{&work, &finished};
  HANDLE thread = CreateThread(nullptr, 0, RunWorker, &job, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  bool done = PumpUntil([&] { return finished.load(); });
  // Never leave the thread running with references into this frame.
  if (!done) WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_TRUE(done) << "the worker did not finish while messages were dispatched";
}

}  // namespace simtest

#pragma once
// A child TesvarCmd in a gang's hidden modes: its standard input and output
// on pipes, its standard error ours (or nothing, for a window). A thread reads its lines into a queue
// shared by every site, so the supervisor waits on one place.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "common/text.h"
#include "gang/site_port.h"
#include "gang/site_protocol.h"
#include "gang/win/site_proof.h"
#include "common/win/scoped.h"

namespace tesvar::gang {

struct SiteLine {
  size_t site = 0;
  bool closed = false;  // the worker's output ended: it exited or was killed
  std::string line;
};

class SiteLineQueue {
 public:
  void Push(SiteLine line);
  // False when nothing came within `wait`.
  bool Pop(SiteLine& line, std::chrono::milliseconds wait);
  // Every line also posts `message` to the window, which then needs no polling.
  void WakeWindow(HWND window, UINT message);

 private:
  std::mutex mutex_;
  HWND window_ = nullptr;
  UINT message_ = 0;
  std::condition_variable ready_;
  std::deque<SiteLine> lines_;
};

class SiteProcess final : public SitePort {
 public:
  SiteProcess() = default;
  ~SiteProcess() override;
  SiteProcess(const SiteProcess&) = delete;
  SiteProcess& operator=(const SiteProcess&) = delete;

  // The program that runs a gang's workers: TesvarCmd beside this program.
  static Text WorkerProgram();
  // Starts the worker program with `arguments`; its lines go to `queue` as
  // `site`. A site's worker is first sent the hello of `approval`.
  bool Launch(const Text& arguments, size_t site, SiteLineQueue& queue, const SiteApproval* approval = nullptr);
  bool StartChip() override;
  // The chips started from now on belong to this cycle (empty: none).
  void SetCycle(ChipCommand cycle) { cycle_ = std::move(cycle); }
  void Finish() override;
  void AnswerFirmware(bool update);
  // Waits up to `ms` for the process to end; its exit code, or STILL_ACTIVE.
  DWORD WaitForExit(DWORD ms);
  // Ends a worker that did not end when told to (frozen, or its writer
  // call never returned); nothing it does afterwards reaches its records.
  void Terminate();

 private:
  bool Send(const std::string& line);

  wnd::Scoped<HANDLE, wnd::CloseHandleFn> process_;
  wnd::Scoped<HANDLE, wnd::CloseHandleFn> toChild_;
  std::thread reader_;
  ChipCommand cycle_;
};

}  // namespace tesvar::gang

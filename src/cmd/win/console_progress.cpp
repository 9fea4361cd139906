/*
 * Redraws one console line from a background thread about once a second and blanks it at the end.
 * Without a console on standard output no thread starts, and ticker_ stays null. Otherwise the
 * destructor sets the ending flag, wakes the thread and waits for it to clear the line.
 */
#include "cmd/win/console_progress.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/win/win_text.h"

namespace tesvar::cmd {

struct ConsoleProgress::Ticker {
  HANDLE out = nullptr;
  std::function<Text(uint64_t)> line;
  std::mutex mutex;
  std::condition_variable stop;
  bool ending = false;
  size_t shown = 0;  // characters of the line on the console
  std::thread thread;

  void Show(const Text& text) {
    Text rewrite = u"\r" + text;
    // A shorter text must cover the old tail: after 5 characters, a text of 3 gets 2 spaces, then
    // is written again to put the cursor behind it.
    if (text.size() < shown) rewrite += Text(shown - text.size(), u' ') + u"\r" + text;
    shown = text.size();
    DWORD written = 0;
    WriteConsoleW(out, wnd::W(rewrite), static_cast<DWORD>(rewrite.size()), &written, nullptr);
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (uint64_t seconds = 0; !ending; ++seconds) {
      Show(line(seconds));
      stop.wait_for(lock, std::chrono::seconds(1), [&] { return ending; });
    }
    const Text blank = u"\r" + Text(shown, u' ') + u"\r";
    DWORD written = 0;
    WriteConsoleW(out, wnd::W(blank), static_cast<DWORD>(blank.size()), &written, nullptr);
  }
};

ConsoleProgress::ConsoleProgress(std::function<Text(uint64_t seconds)> line) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out == nullptr || out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) return;
  ticker_ = std::make_unique<Ticker>();
  ticker_->out = out;
  ticker_->line = std::move(line);
  ticker_->thread = std::thread([t = ticker_.get()] { t->Run(); });
}

ConsoleProgress::~ConsoleProgress() {
  if (!ticker_) return;
  {
    std::lock_guard<std::mutex> lock(ticker_->mutex);
    ticker_->ending = true;
  }
  ticker_->stop.notify_one();
  // The thread works through a raw pointer to the Ticker, so it must finish before ticker_ is
  // freed.
  ticker_->thread.join();
}

}  // namespace tesvar::cmd

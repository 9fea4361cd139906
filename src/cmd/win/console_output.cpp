/*
 * Sends each line to a standard handle in a single write, taking a successful GetConsoleMode as
 * the sign of a real console.
 */
#include "cmd/win/console_output.h"

#include <windows.h>

#include "common/utf8_text.h"
#include "common/win/win_text.h"

namespace tesvar::cmd {

namespace {

void WriteLine(DWORD which, const Text& line) {
  const HANDLE handle = GetStdHandle(which);
  // A process may have no such stream; the line is then dropped without an error.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  DWORD written = 0;
  // This call fails for a file or pipe, whose lines end in LF alone instead of CR LF.
  if (GetConsoleMode(handle, &mode)) {
    const Text text = line + u"\r\n";
    WriteConsoleW(handle, wnd::W(text), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const std::string bytes = ToUtf8(line) + "\n";
  WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

void WriteOutLine(const Text& line) { WriteLine(STD_OUTPUT_HANDLE, line); }

void WriteOutLineUtf8(const std::string& line) { WriteLine(STD_OUTPUT_HANDLE, FromUtf8(line)); }

void WriteErrLine(const Text& line) { WriteLine(STD_ERROR_HANDLE, line); }

}  // namespace tesvar::cmd

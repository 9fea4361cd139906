/*
 * Prompts for one line and reads it, either from a console with the echo off or byte by byte from
 * redirected input. Whether GetConsoleMode succeeds on a handle decides which way is taken,
 * separately for the prompt's output and for the input.
 */
#include "cmd/win/hidden_input.h"

#include <windows.h>

#include <string>

#include "common/utf8_text.h"
#include "common/win/win_text.h"

namespace tesvar::cmd {

namespace {
void WritePrompt(const Text& prompt) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(err, &mode)) {
    WriteConsoleW(err, wnd::W(prompt), static_cast<DWORD>(prompt.size()), &written, nullptr);
    return;
  }
  const std::string utf8 = ToUtf8(prompt);
  WriteFile(err, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

void NewLineOnConsole() {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(err, &mode)) WriteConsoleW(err, L"\r\n", 2, &written, nullptr);
}
}  // namespace

std::optional<Text> ReadHiddenLine(const Text& prompt) {
  WritePrompt(prompt);
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) {
    // Line input makes the read wait for Enter and lets the console handle backspace. The mode
    // found before is put back after the loop.
    SetConsoleMode(in, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    Text line;
    wchar_t buffer[64];
    DWORD read = 0;
    bool ended = false;
    // A line longer than the buffer takes several reads: 100 characters with CR and LF arrive as
    // 64 and then 38.
    while (!ended && ReadConsoleW(in, buffer, 64, &read, nullptr) && read > 0) {
      for (DWORD i = 0; i < read && !ended; ++i) {
        if (buffer[i] == L'\r' || buffer[i] == L'\n') {
          ended = true;
        } else {
          line.push_back(static_cast<char16_t>(buffer[i]));
        }
      }
      SecureZeroMemory(buffer, sizeof buffer);
    }
    SetConsoleMode(in, mode);
    NewLineOnConsole();
    // Enter alone gives an empty text; nullopt means that the input ended with nothing typed.
    if (!ended && line.empty()) return std::nullopt;
    return line;
  }
  std::string bytes;
  char c = 0;
  DWORD read = 0;
  bool any = false;
  // One byte per read leaves the lines that follow in the pipe or file for the next reader. A last
  // line without a newline still counts.
  while (ReadFile(in, &c, 1, &read, nullptr) && read == 1) {
    any = true;
    if (c == '\n') break;
    if (c != '\r') bytes.push_back(c);
  }
  if (!any) return std::nullopt;
  Text line = FromUtf8(bytes);
  SecureZeroMemory(bytes.data(), bytes.size());
  return line;
}

}  // namespace tesvar::cmd

#pragma once
// One controlling client's connection as bytes: its lines, each at most
// kMaxLineBytes (LF or CRLF), the token asked first on an address other
// than the loopback, and each command handed to the cycle desk. The replies
// go to the desk's sink.
#include <string>
#include <string_view>

#include "handler/cycle_desk.h"

namespace tesvar::handler {

class ClientSession {
 public:
  // `token` empty: no AUTH is asked.
  ClientSession(CycleDesk& desk, size_t siteCount, std::string token);

  // The bytes as they came; false when the connection is to end once the
  // replies given so far are sent (a line too long, a wrong token, QUIT).
  bool Feed(std::string_view bytes);
  // The last command line taken, as the console shows it.
  const std::string& LastCommand() const { return lastCommand_; }

 private:
  bool TakeLine(std::string_view line);

  CycleDesk& desk_;
  size_t siteCount_;
  std::string token_;
  bool authorised_;
  bool ended_ = false;
  std::string pending_;
  std::string lastCommand_;
};

// Equal texts, in a time that does not depend on where they differ.
bool SameToken(std::string_view a, std::string_view b);

}  // namespace tesvar::handler

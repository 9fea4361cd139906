/*
 * Cuts a client's raw bytes into lines, holds back commands until the token is given where one is
 * set, and passes parsed commands to the cycle desk. Feed assembles the lines and TakeLine decides
 * on each; both return false once the connection is to end. After that ended_ makes Feed ignore
 * whatever still arrives.
 */
#include "handler/client_session.h"

namespace tesvar::handler {

bool SameToken(std::string_view a, std::string_view b) {
  unsigned char differ = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    // Differences are gathered instead of returned at the first one. Where b is shorter a zero
    // stands in, so b is not read past its end.
    differ |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  }
  return differ == 0;
}

ClientSession::ClientSession(CycleDesk& desk, size_t siteCount, std::string token)
    : desk_(desk), siteCount_(siteCount), token_(std::move(token)), authorised_(token_.empty()) {}

bool ClientSession::Feed(std::string_view bytes) {
  if (ended_) return false;
  for (const char c : bytes) {
    if (c != '\n') {
      pending_.push_back(c);
      // Never more than one line and its CR is held, whatever the client sends.
      if (pending_.size() > kMaxLineBytes + 1) return TakeLine(pending_);
      continue;
    }
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    const std::string line = std::move(pending_);
    // A moved-from string has unspecified content, so it is cleared before the next line is
    // collected.
    pending_.clear();
    if (!TakeLine(line)) return false;
  }
  return true;
}

bool ClientSession::TakeLine(std::string_view line) {
  const ParsedCommand parsed = ParseCommand(line, siteCount_);
  if (parsed.error == ErrorCode::LineTooLong && !parsed.command) {
    desk_.Reply(ErrLine(parsed.error, parsed.reason + "; the connection ends"));
    ended_ = true;
    return false;
  }
  if (!authorised_) {
    // The token is the first thing a client says, and it is said once.
    if (!parsed.command || parsed.command->kind != CommandKind::Auth || !SameToken(parsed.command->token, token_)) {
      desk_.Reply(ErrLine(ErrorCode::NotAuthorised, "this address asks AUTH <token> first; the connection ends"));
      ended_ = true;
      return false;
    }
    authorised_ = true;
    lastCommand_ = "AUTH";
    desk_.Reply("OK");
    return true;
  }
  if (!parsed.command) {
    desk_.Reply(ErrLine(parsed.error, parsed.reason));
    return true;
  }
  lastCommand_ = AsciiField(line, false);
  desk_.Handle(*parsed.command);
  // The desk has already replied BYE here, so the goodbye precedes the end.
  if (parsed.command->kind == CommandKind::Quit) {
    ended_ = true;
    return false;
  }
  return true;
}

}  // namespace tesvar::handler

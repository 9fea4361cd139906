#include "handler/handler_protocol.h"

#include <algorithm>

namespace tesvar::handler {
namespace {

// The fields of a line, split at runs of blanks.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    const size_t end = std::min(line.find(' ', at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

bool SameWord(std::string_view text, std::string_view upper) {
  return text.size() == upper.size() && std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         });
}

// A site's number: decimal digits, 1 to 99999.
std::optional<uint32_t> SiteNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0) return std::nullopt;
  return value;
}

ParsedCommand Refused(ErrorCode error, std::string reason) { return ParsedCommand{std::nullopt, error, std::move(reason)}; }

ParsedCommand Taken(Command command) { return ParsedCommand{std::move(command), ErrorCode::UnknownCommand, {}}; }

ParsedCommand CycleIdRefused(std::string_view text) {
  return Refused(ErrorCode::BadCycleId, "a cycle-id is 1 to 64 letters, digits, '.', '_' and '-', not \"" +
                                            AsciiField(text.substr(0, kMaxCycleIdBytes + 1), false) + "\"");
}

ParsedCommand ParseSites(std::string_view list, size_t siteCount, Command& command) {
  if (SameWord(list, "ALL")) {
    command.allSites = true;
    return Taken(std::move(command));
  }
  for (size_t at = 0;;) {
    const size_t comma = list.find(',', at);
    const std::string_view item = list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    const std::optional<uint32_t> site = SiteNumber(item);
    if (!site) return Refused(ErrorCode::BadSiteList, "the sites are ALL or numbers separated by commas, as 1,3");
    if (*site > siteCount) {
      return Refused(ErrorCode::SiteOutOfRange,
                     "site " + std::to_string(*site) + " does not exist; the sites are 1 to " + std::to_string(siteCount));
    }
    if (std::find(command.sites.begin(), command.sites.end(), *site) != command.sites.end()) {
      return Refused(ErrorCode::BadSiteList, "site " + std::to_string(*site) + " is named twice");
    }
    command.sites.push_back(*site);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  std::sort(command.sites.begin(), command.sites.end());
  return Taken(std::move(command));
}

}  // namespace

bool IsCycleId(std::string_view text) {
  if (text.empty() || text.size() > kMaxCycleIdBytes) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

ParsedCommand ParseCommand(std::string_view line, size_t siteCount) {
  if (line.size() > kMaxLineBytes) {
    return Refused(ErrorCode::LineTooLong, "a command is at most " + std::to_string(kMaxLineBytes) + " bytes");
  }
  const bool text = std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c <= '~'; });
  if (!text) return Refused(ErrorCode::NotText, "a command is printable ASCII text");
  const std::vector<std::string_view> f = Fields(line);
  if (f.empty()) return Refused(ErrorCode::UnknownCommand, "an empty line is no command");
  Command command;
  const auto plain = [&](CommandKind kind) -> ParsedCommand {
    if (f.size() != 1) return Refused(ErrorCode::Malformed, std::string(f[0]) + " takes nothing more");
    command.kind = kind;
    return Taken(std::move(command));
  };
  if (SameWord(f[0], "HELLO")) return plain(CommandKind::Hello);
  if (SameWord(f[0], "SITES")) return plain(CommandKind::Sites);
  if (SameWord(f[0], "STATUS")) return plain(CommandKind::Status);
  if (SameWord(f[0], "QUIT")) return plain(CommandKind::Quit);
  if (SameWord(f[0], "START")) {
    if (f.size() != 3) return Refused(ErrorCode::Malformed, "START takes a cycle-id and ALL or site numbers, as START c1 ALL");
    if (!IsCycleId(f[1])) return CycleIdRefused(f[1]);
    command.kind = CommandKind::Start;
    command.cycleId = std::string(f[1]);
    return ParseSites(f[2], siteCount, command);
  }
  if (SameWord(f[0], "RESULT?")) {
    if (f.size() != 2) return Refused(ErrorCode::Malformed, "RESULT? takes one cycle-id");
    if (!IsCycleId(f[1])) return CycleIdRefused(f[1]);
    command.kind = CommandKind::ResultOf;
    command.cycleId = std::string(f[1]);
    return Taken(std::move(command));
  }
  if (SameWord(f[0], "RESUME")) {
    if (f.size() != 2) return Refused(ErrorCode::Malformed, "RESUME takes one site number");
    const std::optional<uint32_t> site = SiteNumber(f[1]);
    if (!site) return Refused(ErrorCode::BadSiteList, "RESUME takes one site number, as RESUME 2");
    if (*site > siteCount) {
      return Refused(ErrorCode::SiteOutOfRange,
                     "site " + std::to_string(*site) + " does not exist; the sites are 1 to " + std::to_string(siteCount));
    }
    command.kind = CommandKind::Resume;
    command.sites = {*site};
    return Taken(std::move(command));
  }
  if (SameWord(f[0], "AUTH")) {
    if (f.size() != 2) return Refused(ErrorCode::Malformed, "AUTH takes the token");
    command.kind = CommandKind::Auth;
    command.token = std::string(f[1]);
    return Taken(std::move(command));
  }
  return Refused(ErrorCode::UnknownCommand, "unknown command \"" + AsciiField(f[0].substr(0, 32), false) +
                                                "\"; the commands are HELLO, SITES, START, RESULT?, STATUS, RESUME, QUIT");
}

std::string ErrLine(ErrorCode code, std::string_view reason) {
  return "ERR " + std::to_string(static_cast<uint32_t>(code)) + " " + AsciiField(reason, false);
}

std::string AsciiField(std::string_view text, bool noSpaces) {
  std::string field(text);
  for (char& c : field) {
    if (c < ' ' || c > '~') c = '?';
    if (noSpaces && c == ' ') c = '_';
  }
  return field;
}

std::string_view ConditionName(SiteCondition condition) {
  switch (condition) {
    case SiteCondition::Preparing: return "preparing";
    case SiteCondition::Ready: return "ready";
    case SiteCondition::Programming: return "programming";
    case SiteCondition::Paused: return "paused";
    case SiteCondition::Unplugged: return "unplugged";
    case SiteCondition::Lost: return "lost";
    case SiteCondition::Finished: return "finished";
  }
  return "lost";
}

std::string SiteListText(const std::vector<uint32_t>& sites) {
  std::string text;
  for (const uint32_t site : sites) text += (text.empty() ? "" : ",") + std::to_string(site);
  return text;
}

}  // namespace tesvar::handler

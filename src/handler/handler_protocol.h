#pragma once
// The automated handler's line protocol: one ASCII command per line, one
// reply per line. Parsing and the replies' texts only; what a command does
// is the cycle desk's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gang/site_protocol.h"

namespace tesvar::handler {

// The longest command, without its line end.
inline constexpr size_t kMaxLineBytes = 256;
// As the sites take it with their chips.
inline constexpr size_t kMaxCycleIdBytes = gang::kMaxCycleIdBytes;

// The number of an ERR reply: a handler's program tells them apart by it.
enum class ErrorCode : uint32_t {
  UnknownCommand = 1,
  Malformed = 2,        // the command's fields are not what it takes
  BadCycleId = 3,
  BadSiteList = 4,
  SiteOutOfRange = 5,
  OtherCycleRunning = 6,
  LineTooLong = 7,      // the connection ends after this reply
  NotText = 8,          // bytes that are no printable ASCII
  NotAuthorised = 9,    // the connection ends after this reply
  OtherClient = 10,     // the connection ends after this reply
  RecordsUnavailable = 11,
  NoSiteReady = 12,
  Stopping = 13,
  SiteNotPaused = 14,
};

enum class CommandKind { Hello, Sites, Start, ResultOf, Status, Resume, Quit, Auth };

struct Command {
  CommandKind kind = CommandKind::Hello;
  std::string cycleId;        // Start, ResultOf
  bool allSites = false;      // Start: ALL
  std::vector<uint32_t> sites;  // Start: the sites named, from 1, ascending; Resume: the one site
  std::string token;          // Auth
};

struct ParsedCommand {
  std::optional<Command> command;
  ErrorCode error = ErrorCode::UnknownCommand;
  std::string reason;  // for the ERR reply
};

// 1 to 64 letters, digits, '.', '_' and '-'.
bool IsCycleId(std::string_view text);

// A line without its end. Keywords in any case; a site number beyond
// `siteCount` is refused.
ParsedCommand ParseCommand(std::string_view line, size_t siteCount);

std::string ErrLine(ErrorCode code, std::string_view reason);

// A text as one reply field: printable ASCII, each other byte a '?'; with
// `noSpaces` each blank an '_' as well.
std::string AsciiField(std::string_view text, bool noSpaces);

// The state names SITES shows.
enum class SiteCondition { Preparing, Ready, Programming, Paused, Unplugged, Lost, Finished };
std::string_view ConditionName(SiteCondition condition);

// "1,3,4".
std::string SiteListText(const std::vector<uint32_t>& sites);

}  // namespace tesvar::handler

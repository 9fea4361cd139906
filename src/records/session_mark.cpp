/*
 * Writes a session's owner as four words with single spaces between them, reads such a text back
 * strictly, and compares what it read with the running station to decide whether a session is its
 * own leftover.
 */
#include "records/session_mark.h"

#include <charconv>
#include <vector>

namespace tesvar::records {

namespace {

constexpr std::string_view kPrefix = "tv";
constexpr size_t kStationIdLength = 32;

bool IsLowerHex(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

template <class Number>
std::optional<Number> NumberOf(std::string_view text, int base) {
  // A leading zero is refused so that each number has one spelling: "0" passes, "07" does not.
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  Number value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  for (size_t at = 0; at <= text.size();) {
    const size_t space = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, space - at));
    at = space + 1;
  }
  return words;
}

}  // namespace

std::string SessionMark(const SessionOwner& owner) {
  // Sixteen hexadecimal digits hold the largest 64-bit start, so to_chars cannot run out of room
  // here.
  char start[17] = {};
  const auto end = std::to_chars(start, start + sizeof start - 1, owner.processStart, 16).ptr;
  return std::string(kPrefix) + " " + owner.stationId + " " + std::to_string(owner.processId) + " " +
         std::string(start, end);
}

std::optional<SessionOwner> ParseSessionMark(std::string_view mark) {
  const std::vector<std::string_view> words = Words(mark);
  if (words.size() != 4 || words[0] != kPrefix) return std::nullopt;
  if (words[1].size() != kStationIdLength || !IsLowerHex(words[1])) return std::nullopt;
  // from_chars would also take capital letters, which SessionMark never writes.
  if (words[3].find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
  const std::optional<uint32_t> process = NumberOf<uint32_t>(words[2], 10);
  const std::optional<uint64_t> start = NumberOf<uint64_t>(words[3], 16);
  if (!process || !start) return std::nullopt;
  return SessionOwner{std::string(words[1]), *process, *start};
}

bool IsOwnEarlierSession(const IdentityHolder& holder, std::string_view ownAddress, const SessionOwner& self,
                         const ProcessRunning& running) {
  // Two hidden addresses are both empty and would compare as equal, so an empty one is refused
  // first.
  if (holder.clientAddress.empty() || holder.clientAddress != ownAddress || self.stationId.empty()) return false;
  const std::optional<SessionOwner> owner = ParseSessionMark(holder.mark);
  if (!owner || owner->stationId != self.stationId) return false;
  // This very process is running, so asking `running` would make its own earlier session look like
  // a living stranger's.
  if (owner->processId == self.processId && owner->processStart == self.processStart) return true;
  // The start is asked for with the id because Windows gives the ids of ended processes out again.
  return !running(owner->processId, owner->processStart);
}

}  // namespace tesvar::records

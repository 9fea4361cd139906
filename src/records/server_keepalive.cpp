/*
 * Reads a keepalive setting from text by cutting it at commas and checking each piece, giving
 * nothing as soon as one piece fails.
 */
#include "records/server_keepalive.h"

#include <charconv>
#include <vector>

namespace tesvar::records {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Digits only: no sign, no fraction, nothing after.
std::optional<uint32_t> Whole(std::string_view text) {
  text = Trimmed(text);
  // At most five characters reach the conversion, so the largest value is 99999 and cannot
  // overflow.
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ServerKeepalive> ParseServerKeepalive(std::string_view text) {
  if (Whole(text) == 0u) return ServerKeepalive{0, 0, 0};
  std::vector<uint32_t> values;
  // The loop also runs when `at` equals the size, so "30,10," yields an empty last piece that
  // Whole refuses; "30,10,3" ends with `at` at 8, past its size of 7.
  for (size_t at = 0; at <= text.size();) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::optional<uint32_t> value = Whole(text.substr(at, comma - at));
    if (!value || *value == 0 || *value > kMostKeepaliveValue) return std::nullopt;
    values.push_back(*value);
    at = comma + 1;
  }
  if (values.size() != 3) return std::nullopt;
  return ServerKeepalive{values[0], values[1], values[2]};
}

}  // namespace tesvar::records

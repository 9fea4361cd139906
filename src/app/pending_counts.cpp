/*
 * Turns queued count changes into profile values and back. A change is written as four decimal
 * fields under a name made of its owner and number. Reading a section skips whatever does not
 * parse strictly and sorts the rest by stamp, so that applying them in turn puts each reset in its
 * place.
 */
#include "app/pending_counts.h"

#include <algorithm>
#include <array>

namespace tesvar {

namespace {

// A decimal field of at most 20 digits that fits 64 bits; nothing else.
std::optional<uint64_t> ParseField(TextView text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - u'0');
    // Tested before multiplying, as twenty digits can exceed 64 bits: 18446744073709551615 passes,
    // the same with a final 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

void ApplyCountChange(const CountChange& change, uint32_t& good, uint32_t& failed) {
  // Clearing first keeps the change's own deltas: 7 good, then a reset with 2 good, ends at 2.
  if (change.reset) {
    good = 0;
    failed = 0;
  }
  good += change.good;
  failed += change.failed;
}

Text PendingCountName(TextView owner, uint64_t number) {
  return Text(kPendingCountPrefix) + Text(owner) + u"." + DecimalText(number);
}

Text FormatPendingCount(uint64_t stamp, const CountChange& change) {
  return DecimalText(stamp) + u"," + (change.reset ? u"1" : u"0") + u"," + DecimalText(uint64_t{change.good}) + u"," +
         DecimalText(uint64_t{change.failed});
}

std::optional<PendingCount> ParsePendingCount(TextView name, TextView value) {
  if (!name.starts_with(kPendingCountPrefix)) return std::nullopt;
  std::array<uint64_t, 4> fields{};
  for (size_t i = 0; i < fields.size(); ++i) {
    // The last field takes the whole remainder, so a fifth field leaves a comma in it, which
    // ParseField refuses.
    const size_t comma = i + 1 < fields.size() ? value.find(u',') : value.size();
    if (comma == TextView::npos) return std::nullopt;
    const std::optional<uint64_t> field = ParseField(value.substr(0, comma));
    if (!field) return std::nullopt;
    fields[i] = *field;
    value.remove_prefix(comma == value.size() ? comma : comma + 1);
  }
  // Must precede the casts below, which would cut a larger count to its low 32 bits.
  if (fields[1] > 1 || fields[2] > UINT32_MAX || fields[3] > UINT32_MAX) return std::nullopt;
  return PendingCount{Text(name), fields[0],
                      CountChange{fields[1] == 1, static_cast<uint32_t>(fields[2]), static_cast<uint32_t>(fields[3])}};
}

std::vector<PendingCount> ReadPendingCounts(const IProfileStore& store, TextView section) {
  std::vector<PendingCount> pending;
  for (const Text& name : store.ValueNames(section)) {
    if (!name.starts_with(kPendingCountPrefix)) continue;
    if (std::optional<PendingCount> change = ParsePendingCount(name, store.ReadString(section, name))) {
      pending.push_back(std::move(*change));
    }
  }
  // Equal stamps come only from two processes at once, whose order is either.
  std::sort(pending.begin(), pending.end(), [](const PendingCount& a, const PendingCount& b) {
    // The name breaks ties, so repeated reads give one order.
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.name < b.name;
  });
  return pending;
}

}  // namespace tesvar

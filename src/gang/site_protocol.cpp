#include "gang/site_protocol.h"

#include <utility>
#include <vector>

#include "common/utf8_text.h"

namespace tesvar::gang {
namespace {

// Fields are separated by tabs; a text never breaks its line or its field.
std::string Field(const Text& text) {
  std::string utf8 = ToUtf8(text);
  for (char& c : utf8) {
    // Working on bytes is sound, since every byte of a multi-byte UTF-8 character is 0x80 or
    // above. The replaced characters come back as blanks, so such a text does not survive the trip
    // unchanged.
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return utf8;
}

// Gives at least one field, even for an empty line, which is why the parsers may read f[0]
// unchecked. A trailing tab gives a last empty field. The views point into the caller's line.
std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

std::optional<uint32_t> Number(std::string_view text) {
  // Ten digits are enough for 4294967295, the largest uint32_t, and too few to overflow the 64-bit
  // sum. Signs and blanks are refused below.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // 4294967296 also has ten digits and passes the length check, so it is stopped here.
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

std::string ChipCommandLine(const ChipCommand& chip) {
  if (chip.cycleId.empty()) return kChipCommand;
  return std::string(kChipCommand) + '\t' + chip.cycleId + '\t' + std::to_string(chip.site);
}

std::optional<ChipCommand> ParseChipCommand(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::vector<std::string_view> f = Split(line);
  if (f[0] != kChipCommand) return std::nullopt;
  if (f.size() == 1) return ChipCommand{};
  if (f.size() != 3 || f[1].empty() || f[1].size() > kMaxCycleIdBytes) return std::nullopt;
  for (const char c : f[1]) {
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7f) return std::nullopt;
  }
  const std::optional<uint32_t> site = Number(f[2]);
  if (!site || *site == 0) return std::nullopt;
  return ChipCommand{std::string(f[1]), *site};
}

std::string SiteEventLine(const SiteEvent& e) {
  switch (e.kind) {
    case SiteEventKind::Ready: return "ready\t" + Field(e.port);
    case SiteEventKind::Unplugged: return "unplugged";
    case SiteEventKind::Alive: return "alive";
    case SiteEventKind::Question: return "question";
    case SiteEventKind::Declined: return "declined";
    case SiteEventKind::Hung: return "hung";
    case SiteEventKind::Started: return "started\t" + Field(e.serial);
    case SiteEventKind::Done:
      return std::string("done\t") + (e.ok ? "ok" : "failed") + '\t' + std::to_string(e.error) + '\t' +
             std::to_string(e.durationMs) + '\t' + Field(e.serial) + '\t' + Field(e.message) +
             (e.recorded ? "" : "\tunrecorded");
  }
  return {};
}

std::optional<SiteEvent> ParseSiteEvent(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::vector<std::string_view> f = Split(line);
  SiteEvent e;
  if (f[0] == "ready" && f.size() == 2) {
    e.kind = SiteEventKind::Ready;
    e.port = FromUtf8(f[1]);
    return e;
  }
  if (f.size() == 1) {
    constexpr std::pair<std::string_view, SiteEventKind> kPlain[] = {{"unplugged", SiteEventKind::Unplugged},
                                                                     {"alive", SiteEventKind::Alive},
                                                                     {"question", SiteEventKind::Question},
                                                                     {"declined", SiteEventKind::Declined},
                                                                     {"hung", SiteEventKind::Hung}};
    for (const auto& [name, kind] : kPlain) {
      if (f[0] != name) continue;
      e.kind = kind;
      return e;
    }
  }
  if (f[0] == "started" && f.size() == 2) {
    e.kind = SiteEventKind::Started;
    e.serial = FromUtf8(f[1]);
    return e;
  }
  if (f[0] == "done" && (f.size() == 6 || (f.size() == 7 && f[6] == "unrecorded")) &&
      (f[1] == "ok" || f[1] == "failed")) {
    const std::optional<uint32_t> error = Number(f[2]);
    const std::optional<uint32_t> duration = Number(f[3]);
    if (!error || !duration) return std::nullopt;
    e.kind = SiteEventKind::Done;
    e.ok = f[1] == "ok";
    e.error = *error;
    e.durationMs = *duration;
    e.serial = FromUtf8(f[4]);
    e.message = FromUtf8(f[5]);
    e.recorded = f.size() == 6;
    return e;
  }
  return std::nullopt;
}

std::string WriterListLine(const AttachedWriter& w) {
  return "writer\t" + Field(w.name) + '\t' + Field(FromLatin1(w.identityHex)) + '\t' + Field(w.port);
}

std::optional<AttachedWriter> ParseWriterListLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::vector<std::string_view> f = Split(line);
  // The identity must have exactly 40 digits, upper case as the loop below demands; the name
  // matching and labels of a site count on that length.
  if (f.size() != 4 || f[0] != "writer" || f[2].size() != 40) return std::nullopt;
  for (const char c : f[2]) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
  }
  return AttachedWriter{FromUtf8(f[1]), std::string(f[2]), FromUtf8(f[3])};
}

}  // namespace tesvar::gang

#pragma once
// The lines a gang and its site workers exchange over the workers' standard
// input and output, one UTF-8 line per message. The gang sends "chip" (program
// one), "stop", and the answer to a site's firmware question; a worker
// answers with the events below.
#include <cstdint>
#include <optional>
#include <string>

#include "common/text.h"
#include "gang/site_choice.h"

namespace tesvar::gang {

inline constexpr char kChipCommand[] = "chip";
inline constexpr char kStopCommand[] = "stop";
inline constexpr char kFirmwareYesCommand[] = "firmware yes";
inline constexpr char kFirmwareNoCommand[] = "firmware no";
// A worker programming a chip says it still answers this often during the
// whole press; one silent for [Production] SiteSilentSeconds is lost.
inline constexpr unsigned kAliveEveryMs = 1000;

enum class SiteEventKind {
  Ready,      // the writer is open and the worker waits for a chip
  Unplugged,  // the writer is gone; the worker waits for it
  Started,    // a chip is being programmed with `serial`
  Done,       // the chip's result
  Alive,      // still programming
  Question,   // the writer asks to update its firmware; the worker waits for the answer
  Declined,   // the update was declined: nothing was programmed, the chip goes back
  Hung,       // a writer action passed its time limit: the worker ends, its chip unknown
};

struct SiteEvent {
  SiteEventKind kind = SiteEventKind::Ready;
  Text port;       // Ready: the writer's port
  Text serial;     // Started, Done
  bool ok = false;  // Done
  bool recorded = true;  // Done: false when the records took no outcome yet (the site writes it later)
  uint32_t error = 0;
  uint32_t durationMs = 0;
  Text message;    // Done: the writer's message, on one line
};

// A chip to program: "chip", or "chip\t<cycle>\t<site>" for a chip of an
// automated handler's cycle, which its record keeps with the site's number.
struct ChipCommand {
  std::string cycleId;  // empty: no cycle
  uint32_t site = 0;    // the site's number in the cycle, from 1
};
inline constexpr size_t kMaxCycleIdBytes = 64;
std::string ChipCommandLine(const ChipCommand& chip);
// Nothing for a line that is no chip command.
std::optional<ChipCommand> ParseChipCommand(std::string_view line);

// The line without its end.
std::string SiteEventLine(const SiteEvent& event);
// Nothing for a line that is no event.
std::optional<SiteEvent> ParseSiteEvent(std::string_view line);

// The attached writers, one line each, as a worker lists them for the gang;
// a watching worker ends each listing with kListedLine.
inline constexpr char kListedLine[] = "listed";
std::string WriterListLine(const AttachedWriter& writer);
std::optional<AttachedWriter> ParseWriterListLine(std::string_view line);

}  // namespace tesvar::gang

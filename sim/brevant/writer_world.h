#pragma once
// The simulated writer bench as the [Brevant], [Writer.*], [Action.*] and
// [Events] sections of the world file describe it.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/world_file.h"

namespace sim {

struct WriterSpec {
  std::wstring id;          // the section suffix, used by Writers= and events
  std::string name;         // 8-bit, ANSI code page
  std::string port;         // text at offset 1000; empty: not connected
  int32_t kind = 0;
  std::array<uint8_t, 20> identity{};
  bool hasFirmwareResult = false;
  int32_t firmwareResult = 0;
};

struct ActionSpec {
  int32_t delayMs = 0;
  int32_t result = 0;
  std::set<int32_t> resultOn;  // call numbers that fail; empty: every call
  int32_t resultEvery = 0;     // every that many calls fail (instead of resultOn); 0: not used
  std::wstring message;        // sent with 0x722 when the action fails
  std::vector<uint32_t> notices;  // 0x720 or 0x721, sent in order as the action starts
};

// A plug or unplug of a writer, or, when `notice` is set, that message
// (0x720 or 0x721) sent with the two parameters.
struct EventSpec {
  uint32_t atMs = 0;  // after ZVQ_InitialBrevant, or after the bench's first one (benchClock)
  std::wstring trigger;  // when set, the event waits for this trigger instead of atMs
  bool plug = false;
  std::wstring writerId;
  uint32_t notice = 0;
  int32_t wParam = 0;
  int32_t lParam = 0;
};

struct WriterWorld {
  std::wstring accessString;
  int32_t firmwareResult = 0;
  int32_t firmwareDelayMs = 0;
  // [Brevant] EventClock=bench: events count from the first initialisation
  // of any process on this bench, so that every program on it sees a writer
  // plugged at the same moment; "process" (the default): from its own.
  bool benchClock = false;
  std::map<std::wstring, WriterSpec> writers;  // every described writer, by id
  std::vector<std::wstring> attached;          // attached at initialisation, in list order
  std::map<std::wstring, ActionSpec> actions;  // by action name
  // [Action.<name>@<writer id>]: that writer's own action, by (name, id);
  // keys it leaves out are the general action's.
  std::map<std::pair<std::wstring, std::wstring>, ActionSpec> writerActions;
  std::vector<EventSpec> events;               // timed, in time order
  std::vector<EventSpec> triggered;            // waiting for a trigger, in file order
};

// One wait takes at most 64 handles, and the schedule's stop is one of them.
inline constexpr size_t kMaxTriggers = 63;

// The names the writer executes, as the station's action table spells them.
extern const std::array<const wchar_t*, 10> kActionNames;

// 0 or a code of brevant_code.
int32_t LoadWriterWorld(const WorldFile& world, WriterWorld& out);

}  // namespace sim

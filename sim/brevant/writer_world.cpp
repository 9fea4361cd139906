#include "brevant/writer_world.h"

#include <algorithm>
#include <cwctype>
#include <iterator>

#include "common/private_messages.h"
#include "common/sim_codes.h"
#include "common/trigger_event.h"

namespace sim {

// Each name is also a section suffix: "Erase" is read from [Action.Erase], so a changed spelling
// here changes what the world file must say.
const std::array<const wchar_t*, 10> kActionNames = {
    L"Program", L"Erase",        L"Blank",
    L"Verify",  L"Read",         L"Lock",
    L"DownloadFile", L"DownloadSmartProgrammingSettings", L"ExecuteSmartProgramming",
    L"ReadLockIC_CheckSum"};

namespace {

constexpr size_t kAccessStringLength = 16;
// `on:<name>` in place of the milliseconds: the event waits for that trigger.
constexpr wchar_t kTriggerPrefix[] = L"on:";

// The two notices the station takes and ignores; the others carry meaning
// the bench sends on its own.
std::optional<uint32_t> ParseNotice(const std::wstring& text) {
  auto n = ParseInt(text);
  if (!n || (*n != tesvar::msg::UWM_WRITER_NOTIFY_A && *n != tesvar::msg::UWM_WRITER_NOTIFY_B)) return std::nullopt;
  return static_cast<uint32_t>(*n);
}

// Collects the hex digits, skipping spaces, dashes and colons wherever they stand, and needs
// exactly 40 of them for the 20 bytes; a text starting "1F:0a" gives 0x1F, then 0x0A.
bool ParseIdentity(const std::wstring& text, std::array<uint8_t, 20>& identity) {
  std::string digits;
  for (wchar_t c : text) {
    if (std::iswxdigit(c)) {
      digits += static_cast<char>(c);
    } else if (c != L' ' && c != L'-' && c != L':') {
      return false;
    }
  }
  if (digits.size() != identity.size() * 2) return false;
  for (size_t i = 0; i < identity.size(); ++i) {
    identity[i] = static_cast<uint8_t>(std::stoul(digits.substr(i * 2, 2), nullptr, 16));
  }
  return true;
}

bool LoadWriter(const WorldFile& world, const std::wstring& id, WriterSpec& writer) {
  std::wstring section = L"Writer." + id;
  writer.id = id;
  writer.name = ToAnsi(world.String(section.c_str(), L"Name", id.c_str()));
  writer.port = ToAnsi(world.String(section.c_str(), L"Port"));
  auto kind = world.Int(section.c_str(), L"Kind", 0);
  // A missing Kind reads as 0 and is refused like a written 0, so a loaded writer has a non-zero
  // kind.
  if (!kind || *kind == 0) return false;
  writer.kind = *kind;
  if (!ParseIdentity(world.String(section.c_str(), L"Identity"), writer.identity)) return false;
  std::wstring firmware = world.String(section.c_str(), L"FirmwareResult");
  // Int with a fallback could not tell a missing result from a written one of the same value, so
  // the text is tested first; a blank value counts as not given.
  writer.hasFirmwareResult = !Trim(firmware).empty();
  if (writer.hasFirmwareResult) {
    auto result = ParseInt(firmware);
    if (!result) return false;
    writer.firmwareResult = *result;
  }
  // The name and its terminator must end before offset 1000, where the port text begins.
  return writer.name.size() < 1000 && writer.port.size() < 2000;
}

// An action of `section`; a key it leaves out keeps the value `action` holds.
bool LoadAction(const WorldFile& world, const std::wstring& section, ActionSpec& action) {
  auto delay = world.Int(section.c_str(), L"DelayMs", action.delayMs);
  auto result = world.Int(section.c_str(), L"Result", action.result);
  auto every = world.Int(section.c_str(), L"ResultEvery", action.resultEvery);
  if (!delay || *delay < 0 || !result || !every || *every < 0) return false;
  action.delayMs = *delay;
  action.result = *result;
  action.resultEvery = *every;
  // A ResultOn that is present replaces the inherited set instead of adding to it: with "2,5" in
  // the general action and "3" in the writer's own, only call 3 is left. An empty value clears the
  // set. Notify below works the same way.
  if (world.Has(section.c_str(), L"ResultOn")) {
    action.resultOn.clear();
    for (const std::wstring& call : SplitList(world.String(section.c_str(), L"ResultOn"))) {
      auto n = ParseInt(call);
      if (!n || *n < 1) return false;
      action.resultOn.insert(*n);
    }
  }
  action.message = world.String(section.c_str(), L"Message", action.message.c_str());
  if (world.Has(section.c_str(), L"Notify")) {
    action.notices.clear();
    for (const std::wstring& text : SplitList(world.String(section.c_str(), L"Notify"))) {
      auto notice = ParseNotice(text);
      if (!notice) return false;
      action.notices.push_back(*notice);
    }
  }
  return true;
}

bool LoadEvent(const std::wstring& value, EventSpec& event) {
  std::vector<std::wstring> parts = SplitList(value);
  if (parts.size() < 3) return false;
  if (parts[0].rfind(kTriggerPrefix, 0) == 0) {
    event.trigger = parts[0].substr(std::size(kTriggerPrefix) - 1);
    if (!ValidTriggerName(event.trigger)) return false;
  } else {
    auto at = ParseInt(parts[0]);
    if (!at || *at < 0) return false;
    event.atMs = static_cast<uint32_t>(*at);
  }
  if (parts[1] == L"send") {
    auto notice = ParseNotice(parts[2]);
    if (!notice || (parts.size() != 3 && parts.size() != 5)) return false;
    event.notice = *notice;
    if (parts.size() == 5) {
      auto wParam = ParseInt(parts[3]);
      auto lParam = ParseInt(parts[4]);
      if (!wParam || !lParam) return false;
      event.wParam = *wParam;
      event.lParam = *lParam;
    }
    return true;
  }
  if (parts.size() != 3) return false;
  if (parts[1] == L"plug") {
    event.plug = true;
  } else if (parts[1] != L"unplug") {
    return false;
  }
  event.writerId = parts[2];
  return true;
}

}  // namespace

int32_t LoadWriterWorld(const WorldFile& world, WriterWorld& out) {
  namespace code = brevant_code;
  out.accessString = world.String(L"Brevant", L"AccessString");
  if (out.accessString.size() != kAccessStringLength) return code::kWorldInvalid;
  auto firmware = world.Int(L"Brevant", L"FirmwareResult", 0);
  if (!firmware) return code::kWorldInvalid;
  out.firmwareResult = *firmware;
  const std::wstring clock = world.String(L"Brevant", L"EventClock");
  if (!clock.empty() && clock != L"bench" && clock != L"process") return code::kWorldInvalid;
  out.benchClock = clock == L"bench";
  auto firmwareDelay = world.Int(L"Brevant", L"FirmwareDelayMs", 0);
  if (!firmwareDelay || *firmwareDelay < 0) return code::kWorldInvalid;
  out.firmwareDelayMs = *firmwareDelay;

  auto writerById = [&](const std::wstring& id) {
    if (out.writers.count(id)) return true;
    WriterSpec writer;
    if (!LoadWriter(world, id, writer)) return false;
    out.writers[id] = writer;
    return true;
  };
  for (const std::wstring& id : SplitList(world.String(L"Brevant", L"Writers"))) {
    if (!writerById(id)) return code::kWorldInvalid;
    out.attached.push_back(id);
  }
  for (const wchar_t* name : kActionNames) {
    if (!LoadAction(world, std::wstring(L"Action.") + name, out.actions[name])) return code::kWorldInvalid;
  }
  for (const auto& [key, value] : world.Section(L"Events")) {
    EventSpec event;
    if (!LoadEvent(value, event) || (!event.notice && !writerById(event.writerId))) return code::kWorldInvalid;
    (event.trigger.empty() ? out.events : out.triggered).push_back(event);
  }
  std::set<std::wstring> triggers;
  for (const EventSpec& event : out.triggered) triggers.insert(event.trigger);
  if (triggers.size() > kMaxTriggers) return code::kWorldInvalid;
  for (const auto& [id, writer] : out.writers) {
    for (const wchar_t* name : kActionNames) {
      const std::wstring section = std::wstring(L"Action.") + name + L"@" + id;
      if (world.Section(section.c_str()).empty()) continue;
      ActionSpec own = out.actions[name];
      if (!LoadAction(world, section, own)) return code::kWorldInvalid;
      out.writerActions[{name, id}] = own;
    }
  }
  std::stable_sort(out.events.begin(), out.events.end(),
                   [](const EventSpec& a, const EventSpec& b) { return a.atMs < b.atMs; });
  return 0;
}

}  // namespace sim

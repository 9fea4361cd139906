// Brevant.dll stand-in: a scripted writer bench. The world file beside the
// library says which writers are attached, how each action answers and when
// writers come and go; every executed action and programmed chip is appended
// to the chip log.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "brevant/message_table.h"
#include "brevant/writer_world.h"
#include "common/chip_log.h"
#include "common/module_path.h"
#include "common/sim_codes.h"
#include "common/sim_export.h"
#include "common/sim_record.h"
#include "common/trigger_event.h"
#include "common/private_messages.h"
#include "devices/writer_abi.h"

using namespace tesvar::devices;
namespace code = sim::brevant_code;

SIM_EXPORT int32_t TESVAR_DEVCALL ZVQ_InitialBrevant(void* window, void* instance, const char16_t* accessString,
                                                     int32_t kindMask);
SIM_EXPORT int32_t TESVAR_DEVCALL ZVQ_GetWriterInformation(int32_t kindMask, WriterRecord* records);
SIM_EXPORT int32_t TESVAR_DEVCALL ZVQ_UpdateFirmware(WriterRecord* writer, int32_t kind, ChipDataHandle* handle);
SIM_EXPORT int32_t TESVAR_DEVCALL ZVQ_ExecuteWriterAction(WriterRecord* writer, const char16_t* action,
                                                          ChipDataHandle* handle, int32_t download);
SIM_EXPORT int32_t TESVAR_DEVCALL ZVQ_GetMessage(const char16_t* message, const char16_t* language, char16_t* buffer,
                                                 int32_t capacity);
SIM_EXPORT int32_t TESVAR_DEVCALL ZVQ_UpdateFirmwareEx(WriterRecord* writer, int32_t kind, ChipDataHandle* handle,
                                                       int32_t options);

// The station binds these through the ABI header's types: keep both in step.
static_assert(std::is_same_v<decltype(&ZVQ_InitialBrevant), ZVQ_InitialBrevant_t>);
static_assert(std::is_same_v<decltype(&ZVQ_GetWriterInformation), ZVQ_GetWriterInformation_t>);
static_assert(std::is_same_v<decltype(&ZVQ_UpdateFirmware), ZVQ_UpdateFirmware_t>);
static_assert(std::is_same_v<decltype(&ZVQ_ExecuteWriterAction), ZVQ_ExecuteWriterAction_t>);
static_assert(std::is_same_v<decltype(&ZVQ_GetMessage), ZVQ_GetMessage_t>);
static_assert(std::is_same_v<decltype(&ZVQ_UpdateFirmwareEx), ZVQ_UpdateFirmwareEx_t>);

namespace {

constexpr wchar_t kDownloadFile[] = L"DownloadFile";
constexpr wchar_t kExecuteSmartProgramming[] = L"ExecuteSmartProgramming";
constexpr char16_t kNoImageText[] = u"No image downloaded";
constexpr char16_t kNotRespondingText[] = u"Writer not responding";
constexpr char16_t kInUseText[] = u"Writer in use by another program";

struct AttachedWriter {
  sim::WriterSpec described;
  bool hasImage = false;            // a DownloadFile succeeded since it was attached
  bool downloadedSinceChip = false; // ... since the last programmed chip
  // Data handle of the chip data on which this writer's last firmware check
  // answered 0 or 0x12014; 0 when none has.
  int32_t firmwarePassedFor = 0;
};

// The events that wait for one trigger, in file order, and its named event.
struct Trigger {
  HANDLE set = nullptr;
  std::vector<sim::EventSpec> events;
};

// One run of the scheduled plug and unplug events; a newer initialisation
// stops it through `stop`.
struct Schedule {
  HANDLE stop = nullptr;
  HWND window = nullptr;
  ULONGLONG start = 0;
  std::vector<sim::EventSpec> events;
  std::vector<Trigger> triggers;  // in the order the world first names them
  ~Schedule() {
    if (stop) CloseHandle(stop);
    for (const Trigger& trigger : triggers) CloseHandle(trigger.set);
  }
};

struct Library {
  std::mutex mutex;
  bool initialised = false;
  sim::WriterWorld world;
  std::wstring logPath;
  HWND window = nullptr;
  std::vector<AttachedWriter> attached;
  // What the last count told the caller, by kind mask: the records a fill
  // call writes, so that a writer plugged in between never overruns the
  // caller's buffer.
  std::map<int32_t, std::vector<WriterRecord>> counted;
  std::map<std::wstring, int32_t> actionCalls;
  // Calls of a writer's own actions, by (action, writer id).
  std::map<std::pair<std::wstring, std::wstring>, int32_t> writerActionCalls;
  int32_t chips = 0;
  std::shared_ptr<Schedule> schedule;
  std::wstring folder;
  // The writers this process holds open, by id: a lock file beside the world
  // that no other process may open meanwhile, as one device answers one
  // program at a time. The system closes it when the process ends.
  std::map<std::wstring, HANDLE> opened;
};

Library& Lib() {
  static Library library;
  return library;
}

std::wstring Wide(const char16_t* text) { return std::wstring(reinterpret_cast<const wchar_t*>(text)); }

std::string Ascii(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text);
  return out;
}

std::string IdentityHex(const uint8_t* identity) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < writer_record::kIdentitySize; ++i) {
    hex += digits[identity[i] >> 4];
    hex += digits[identity[i] & 15];
  }
  return hex;
}

std::string FieldText(const void* base, size_t offset, size_t capacity) {
  const char* begin = reinterpret_cast<const char*>(BytesAt(base, offset));
  return std::string(begin, FixedTextEnd(base, offset, capacity));
}

WriterRecord MakeRecord(const sim::WriterSpec& described) {
  WriterRecord record{};
  WriteFixedText(record.bytes, writer_record::kName, writer_record::kNameSize, described.name.c_str(), described.name.size());
  WriteFixedText(record.bytes, writer_record::kConnection, writer_record::kConnectionSize, described.port.c_str(),
                 described.port.size());
  WriteI32(record.bytes, writer_record::kKind, described.kind);
  std::memcpy(BytesAt(record.bytes, writer_record::kIdentity), described.identity.data(), described.identity.size());
  return record;
}

AttachedWriter* FindAttached(Library& lib, const WriterRecord& record) {
  for (AttachedWriter& w : lib.attached) {
    if (std::memcmp(w.described.identity.data(), BytesAt(record.bytes, writer_record::kIdentity), w.described.identity.size()) ==
        0) {
      return &w;
    }
  }
  return nullptr;
}

// The chip-data record behind a handle, when it holds a record of the
// simulated chip-data library that is ready for a writer (mode 2 or 3).
unsigned char* ChipRecord(const ChipDataHandle& handle) {
  if (HandleState(handle) != 1) return nullptr;
  unsigned char* record = HandleRecord(handle);
  if (!record || ReadI32(record, sim::record::kMagic) != sim::record::kMagicValue) return nullptr;
  if (RecordDataHandle(record) != ReadI32(handle.bytes, chip_handle::kReserved)) return nullptr;
  int32_t mode = ReadI32(record, chip_record::kConversionMode);
  if (mode != kConversionModeFirstWriter && mode != kConversionModeSecondWriter) return nullptr;
  return RecordFirmwareBlock(record) ? record : nullptr;
}

// The writer converts chip data only in the mode of its own model.
bool ModeFitsWriter(const unsigned char* record, int32_t writerKind) {
  int32_t mode = ReadI32(record, chip_record::kConversionMode);
  if (writerKind == kWriterKindSecond) return mode == kConversionModeSecondWriter;
  return (writerKind == kWriterKindFirst || writerKind == kWriterKindFirstAlt) && mode == kConversionModeFirstWriter;
}

// An action needs a passed check of this writer on this chip data, and the
// station's check flag back at 0: the operator has confirmed it.
bool FirmwareChecked(const AttachedWriter& writer, const unsigned char* record) {
  return writer.firmwarePassedFor != 0 && writer.firmwarePassedFor == RecordDataHandle(record) &&
         ReadI32(RecordFirmwareBlock(record), firmware_block::kCheckFlag) == 0;
}

sim::LogLine WriterLine(std::string_view type, const sim::WriterSpec& writer) {
  sim::LogLine line(type);
  line.Add("writer", IdentityHex(writer.identity.data())).Add("name", writer.name);
  return line;
}

// Identity and name as the caller's writer record gives them.
sim::LogLine RecordLine(std::string_view type, const WriterRecord& writer) {
  sim::LogLine line(type);
  line.Add("writer", IdentityHex(BytesAt(writer.bytes, writer_record::kIdentity)))
      .Add("name", FieldText(writer.bytes, writer_record::kName, writer_record::kNameSize));
  return line;
}

// Package, 4-byte text, buzzer and check flag as the record's mode lays them out.
void AddFirmwareBlock(sim::LogLine& line, const unsigned char* record) {
  int32_t mode = ReadI32(record, chip_record::kConversionMode);
  const unsigned char* block = RecordFirmwareBlock(record);
  bool second = mode == kConversionModeSecondWriter;
  line.Add("mode", mode)
      .Add("package", FieldText(block, second ? firmware_block::kPackageMode3 : firmware_block::kPackageMode2,
                                firmware_block::kPackageSize))
      .Add("label", FieldText(block, second ? firmware_block::kLabelMode3 : firmware_block::kLabelMode2,
                              firmware_block::kLabelSize))
      .Add("buzzer", ReadU8(block, firmware_block::kBuzzer))
      .Add("check", ReadI32(block, firmware_block::kCheckFlag));
}

// The fixed bytes the station writes into every identification entry.
bool EntryWellFormed(const unsigned char* record, size_t entry, uint32_t address) {
  namespace e = identification_entry;
  const unsigned char* a = BytesAt(record, entry + e::kAddress);
  return ReadI32(record, entry + e::kOne) == 1 && a[0] == (address & 0xFF) && a[1] == ((address >> 8) & 0xFF) &&
         a[2] == ((address >> 16) & 0xFF) && ReadU8(record, entry + e::kMarkA) == 0x20 &&
         ReadU8(record, entry + e::kMarkB) == 0x33 && ReadI32(record, entry + e::kOneAgain) == 1;
}

sim::LogLine ChipLine(const AttachedWriter& writer, int32_t chip, const unsigned char* record) {
  namespace e = identification_entry;
  const size_t low = chip_record::kIdentificationCode0;
  const size_t high = chip_record::kIdentificationCode1;
  const size_t serial = chip_record::kIdentificationSerial;
  uint64_t code = (static_cast<uint64_t>(ReadU32(record, high + e::kValue)) << 32) | ReadU32(record, low + e::kValue);
  bool wellFormed = EntryWellFormed(record, low, 0x7F0) && EntryWellFormed(record, high, 0x7F4) &&
                    EntryWellFormed(record, serial, 0x7F8);
  sim::LogLine line = WriterLine("chip", writer.described);
  line.Add("chip", chip)
      .AddHex("code", code, 16)
      .Add("code_kinds", std::to_string(ReadI32(record, low + e::kKind)) + "," +
                             std::to_string(ReadI32(record, high + e::kKind)))
      .AddHex("serial", ReadU32(record, serial + e::kValue), 8)
      .Add("serial_kind", ReadI32(record, serial + e::kKind))
      .Add("serial_flag", ReadU8(record, serial + e::kFlag))
      .Add("entries", wellFormed ? "ok" : "bad")
      .Add("voice", FieldText(record, chip_record::kVoiceText, chip_record::kVoiceTextSize));
  AddFirmwareBlock(line, record);
  line.Add("conversions", ReadI32(record, sim::record::kConversionCount))
      .Add("downloaded", writer.downloadedSinceChip ? 1 : 0);
  return line;
}

// Sends 0x720 or 0x721 and logs the window's answer. Never under the lock:
// the window's thread may be calling into us.
void SendNotice(HWND window, const std::wstring& logPath, sim::LogLine line, uint32_t notice, int32_t wParam,
                int32_t lParam) {
  LRESULT answer = SendMessageW(window, notice, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
  line.AddHex("message", notice).Add("wparam", wParam).Add("lparam", lParam).Add("answer", static_cast<long long>(answer));
  sim::AppendLogLine(logPath, line);
}

bool ScheduleCurrent(const Schedule& schedule, std::wstring& logPath) {
  Library& lib = Lib();
  std::lock_guard lock(lib.mutex);
  logPath = lib.logPath;
  return lib.schedule.get() == &schedule;
}

// False when another process holds the writer open. A lock file that cannot
// be made at all (a read-only folder) holds nobody back.
bool OpenWriter(Library& lib, const std::wstring& id) {
  if (lib.opened.count(id)) return true;
  const std::wstring path = lib.folder + L"SimWriter." + id + L".lock";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_SHARING_VIOLATION;
  lib.opened[id] = file;
  return true;
}

void CloseWriter(Library& lib, const std::wstring& id) {
  auto it = lib.opened.find(id);
  if (it == lib.opened.end()) return;
  CloseHandle(it->second);
  lib.opened.erase(it);
}

// Attaches or removes the event's writer; true when the set of writers changed.
bool ChangeWriters(Library& lib, const sim::EventSpec& event) {
  auto it = std::find_if(lib.attached.begin(), lib.attached.end(),
                         [&](const AttachedWriter& w) { return w.described.id == event.writerId; });
  bool present = it != lib.attached.end();
  if (event.plug == present) return false;
  if (event.plug) {
    lib.attached.push_back(AttachedWriter{lib.world.writers.at(event.writerId)});
  } else {
    lib.attached.erase(it);
    CloseWriter(lib, event.writerId);
  }
  return true;
}

// Applies one scheduled event if its schedule is still the current one;
// true when the set of writers changed.
bool ApplyEvent(const Schedule& schedule, const sim::EventSpec& event) {
  Library& lib = Lib();
  std::lock_guard lock(lib.mutex);
  if (lib.schedule.get() != &schedule || !ChangeWriters(lib, event)) return false;
  sim::AppendLogLine(lib.logPath, WriterLine(event.plug ? "plug" : "unplug", lib.world.writers.at(event.writerId)));
  return true;
}

// Sent outside the lock: the window's thread may be calling into us.
void Happen(const Schedule& schedule, const sim::EventSpec& event) {
  std::wstring logPath;
  if (event.notice) {
    if (ScheduleCurrent(schedule, logPath)) {
      SendNotice(schedule.window, logPath, sim::LogLine("notice"), event.notice, event.wParam, event.lParam);
    }
  } else if (ApplyEvent(schedule, event)) {
    SendMessageW(schedule.window, tesvar::msg::UWM_WRITER_CHANGED, 0, 0);
  }
}

// Timed events at their moments, each trigger's events when it is set, until
// all have happened or the schedule is stopped.
void RunEvents(const Schedule& schedule) {
  size_t next = 0;
  std::vector<const Trigger*> waiting;
  for (const Trigger& trigger : schedule.triggers) waiting.push_back(&trigger);
  while (next < schedule.events.size() || !waiting.empty()) {
    std::vector<HANDLE> handles{schedule.stop};
    for (const Trigger* trigger : waiting) handles.push_back(trigger->set);
    DWORD wait = INFINITE;
    if (next < schedule.events.size()) {
      const ULONGLONG elapsed = GetTickCount64() - schedule.start;
      const uint32_t at = schedule.events[next].atMs;
      wait = at > elapsed ? static_cast<DWORD>(at - elapsed) : 0;
    }
    // The lowest set handle answers: the stop comes before any trigger.
    const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, wait);
    if (woke == WAIT_TIMEOUT) {
      Happen(schedule, schedule.events[next++]);
      continue;
    }
    const DWORD index = woke - WAIT_OBJECT_0;
    if (index == 0 || index >= handles.size()) return;
    for (const sim::EventSpec& event : waiting[index - 1]->events) Happen(schedule, event);
    waiting.erase(waiting.begin() + (index - 1));
  }
}

DWORD WINAPI RunSchedule(void* param) {
  HMODULE self = nullptr;
  {
    std::unique_ptr<std::shared_ptr<Schedule>> owned(static_cast<std::shared_ptr<Schedule>*>(param));
    RunEvents(**owned);
  }
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&RunSchedule), &self);
  FreeLibraryAndExitThread(self, 0);
}

// The world's events from `start` on, each triggered one grouped with the
// others of its trigger, whose named event it opens (or creates, when the
// test has not set it yet).
std::shared_ptr<Schedule> NewSchedule(const Library& lib, ULONGLONG start) {
  auto schedule = std::make_shared<Schedule>();
  schedule->window = lib.window;
  schedule->start = start;
  schedule->events = lib.world.events;
  for (const sim::EventSpec& event : lib.world.triggered) {
    auto same = std::find_if(schedule->triggers.begin(), schedule->triggers.end(),
                             [&](const Trigger& t) { return t.events.front().trigger == event.trigger; });
    if (same != schedule->triggers.end()) {
      same->events.push_back(event);
      continue;
    }
    const std::wstring name = sim::TriggerEventName(lib.folder, event.trigger);
    const HANDLE set = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    if (set) schedule->triggers.push_back(Trigger{set, {event}});
  }
  return schedule;
}

// The thread holds a reference to this library so that it is never unloaded
// under the running schedule.
void StartSchedule(Library& lib, std::shared_ptr<Schedule> schedule) {
  if ((schedule->events.empty() && schedule->triggers.empty()) || !lib.window) return;
  schedule->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HMODULE self = nullptr;
  if (!schedule->stop || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                             reinterpret_cast<LPCWSTR>(&RunSchedule), &self)) {
    return;
  }
  auto* param = new std::shared_ptr<Schedule>(schedule);
  HANDLE thread = CreateThread(nullptr, 0, RunSchedule, param, 0, nullptr);
  if (!thread) {
    delete param;
    FreeLibrary(self);
    return;
  }
  CloseHandle(thread);
  lib.schedule = std::move(schedule);
}

// The bench's clock starts at the first initialisation in its folder and is
// kept in a file beside the world; the tick count is the machine's, the same
// in every process. The file is written while held exclusively, so a reader
// that finds it busy or empty tries again.
ULONGLONG BenchClockStart(const std::wstring& folder, ULONGLONG now) {
  const std::wstring path = folder + L"SimBenchClock.txt";
  HANDLE made = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (made != INVALID_HANDLE_VALUE) {
    const std::string text = std::to_string(now);
    DWORD written = 0;
    WriteFile(made, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(made);
    return now;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      char text[32] = {};
      DWORD got = 0;
      ReadFile(file, text, sizeof text - 1, &got, nullptr);
      CloseHandle(file);
      char* end = nullptr;
      const unsigned long long start = std::strtoull(text, &end, 10);
      if (got > 0 && end == text + got && start <= now) return start;
    }
    Sleep(10);
  }
  return now;
}

// The events the bench's clock passed, and those of triggers set, before
// this process started: its writers are as those events left them, and only
// the others are scheduled. The first process on the bench has passed no
// timed event.
void ApplyPassedEvents(Library& lib, Schedule& schedule, ULONGLONG elapsed) {
  auto& events = schedule.events;
  auto due = events.begin();
  for (; due != events.end() && due->atMs < elapsed; ++due) {
    if (!due->notice) ChangeWriters(lib, *due);
  }
  events.erase(events.begin(), due);
  auto& triggers = schedule.triggers;
  for (auto it = triggers.begin(); it != triggers.end();) {
    if (WaitForSingleObject(it->set, 0) != WAIT_OBJECT_0) {
      ++it;
      continue;
    }
    for (const sim::EventSpec& event : it->events) {
      if (!event.notice) ChangeWriters(lib, event);
    }
    CloseHandle(it->set);
    it = triggers.erase(it);
  }
}

void StopSchedule(Library& lib) {
  if (lib.schedule) SetEvent(lib.schedule->stop);
  lib.schedule.reset();
}

void SendWriterMessage(HWND window, const std::u16string& text) {
  if (window && !text.empty()) {
    SendMessageW(window, tesvar::msg::UWM_WRITER_MESSAGE, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

const wchar_t* KnownAction(const char16_t* action) {
  std::wstring name = Wide(action);
  for (const wchar_t* known : sim::kActionNames) {
    if (name == known) return known;
  }
  return nullptr;
}

}  // namespace

int32_t TESVAR_DEVCALL ZVQ_InitialBrevant(void* window, void*, const char16_t* accessString, int32_t kindMask) {
  if (!accessString) return code::kBadArgument;
  {
    // A slow bench: the station must stay responsive and safe meanwhile.
    sim::WorldFile file(sim::ModuleFolder(reinterpret_cast<const void*>(&ZVQ_InitialBrevant)) + sim::kWorldFileName);
    const std::wstring delayKey = L"InitialDelay" + std::to_wstring(kindMask);
    const auto delay = file.Int(L"Brevant", delayKey.c_str(), 0);
    if (delay && *delay > 0) Sleep(static_cast<DWORD>(*delay));
  }
  Library& lib = Lib();
  std::lock_guard lock(lib.mutex);
  StopSchedule(lib);
  lib.initialised = false;
  std::wstring folder = sim::ModuleFolder(reinterpret_cast<const void*>(&ZVQ_InitialBrevant));
  sim::WorldFile file(folder + sim::kWorldFileName);
  if (!file.Exists()) return code::kWorldMissing;
  sim::WriterWorld world;
  if (int32_t r = sim::LoadWriterWorld(file, world)) return r;
  std::wstring resultKey = L"InitialResult" + std::to_wstring(kindMask);
  auto result = file.Int(L"Brevant", resultKey.c_str(), 0);
  if (!result) return code::kWorldInvalid;
  if (Wide(accessString) != world.accessString) return code::kAccessDenied;

  lib.world = std::move(world);
  lib.logPath = folder + sim::kChipLogFileName;
  lib.window = static_cast<HWND>(window);
  lib.attached.clear();
  for (const std::wstring& id : lib.world.attached) lib.attached.push_back(AttachedWriter{lib.world.writers.at(id)});
  lib.counted.clear();
  lib.actionCalls.clear();
  lib.writerActionCalls.clear();
  lib.folder = folder;
  for (auto it = lib.opened.begin(); it != lib.opened.end();) {
    const std::wstring id = (it++)->first;
    if (std::find(lib.world.attached.begin(), lib.world.attached.end(), id) == lib.world.attached.end()) {
      CloseWriter(lib, id);
    }
  }
  lib.chips = 0;
  lib.initialised = true;
  const ULONGLONG now = GetTickCount64();
  const ULONGLONG start = lib.world.benchClock ? BenchClockStart(folder, now) : now;
  std::shared_ptr<Schedule> schedule = NewSchedule(lib, start);
  if (lib.world.benchClock) ApplyPassedEvents(lib, *schedule, now - start);
  StartSchedule(lib, std::move(schedule));
  return *result;
}

int32_t TESVAR_DEVCALL ZVQ_GetWriterInformation(int32_t kindMask, WriterRecord* records) {
  Library& lib = Lib();
  std::lock_guard lock(lib.mutex);
  if (!records) {
    // A count is all this call may answer: no error code can pass for one.
    std::vector<WriterRecord> list;
    if (lib.initialised) {
      for (const AttachedWriter& w : lib.attached) {
        if (w.described.kind & kindMask) list.push_back(MakeRecord(w.described));
      }
    }
    lib.counted[kindMask] = list;
    return static_cast<int32_t>(list.size());
  }
  if (!lib.initialised) return code::kNotInitialised;
  auto it = lib.counted.find(kindMask);
  if (it == lib.counted.end()) return code::kNoCount;
  std::copy(it->second.begin(), it->second.end(), records);
  return 0;
}

int32_t TESVAR_DEVCALL ZVQ_UpdateFirmware(WriterRecord* writer, int32_t kind, ChipDataHandle* handle) {
  if (!writer || !handle) return code::kBadArgument;
  Library& lib = Lib();
  std::unique_lock lock(lib.mutex);
  if (!lib.initialised) return code::kNotInitialised;
  AttachedWriter* attached = FindAttached(lib, *writer);
  if (!attached) return code::kWriterNotAttached;
  if (attached->described.port.empty()) return code::kWriterNotConnected;
  int32_t writerKind = attached->described.kind;
  bool kindFits = (kind == kWriterKindFirst && (writerKind == kWriterKindFirst || writerKind == kWriterKindFirstAlt)) ||
                  (kind == kWriterKindSecond && writerKind == kWriterKindSecond);
  if (!kindFits) return code::kBadKind;
  const unsigned char* record = ChipRecord(*handle);
  if (!record) return code::kBadHandle;
  if (!ModeFitsWriter(record, writerKind)) return code::kModeMismatch;
  if (!OpenWriter(lib, attached->described.id)) {
    sim::AppendLogLine(lib.logPath, WriterLine("in_use", attached->described).Add("call", "firmware"));
    return code::kWriterInUse;
  }

  int32_t result = attached->described.hasFirmwareResult ? attached->described.firmwareResult : lib.world.firmwareResult;
  bool passed = result == 0 || result == kFirmwareAskOperator;
  attached->firmwarePassedFor = passed ? RecordDataHandle(record) : 0;
  sim::LogLine line = WriterLine("firmware", attached->described);
  line.Add("kind", kind);
  AddFirmwareBlock(line, record);
  line.AddHex("result", static_cast<uint32_t>(result));
  sim::AppendLogLine(lib.logPath, line);
  // Logged first: a test sees the station waiting here, before its run begins.
  const DWORD delay = static_cast<DWORD>(lib.world.firmwareDelayMs);
  lock.unlock();
  if (delay > 0) Sleep(delay);
  return result;
}

int32_t TESVAR_DEVCALL ZVQ_ExecuteWriterAction(WriterRecord* writer, const char16_t* action, ChipDataHandle* handle,
                                               int32_t download) {
  if (!writer || !action || !handle) return code::kBadArgument;
  const wchar_t* name = KnownAction(action);
  if (!name) return code::kUnknownAction;
  bool isDownload = std::wstring(name) == kDownloadFile;
  bool isSmartProgramming = std::wstring(name) == kExecuteSmartProgramming;
  if (download != (isDownload ? 1 : 0)) return code::kBadArgument;

  Library& lib = Lib();
  sim::ActionSpec described;
  int32_t call = 0;
  HWND window = nullptr;
  std::wstring logPath;
  bool inUse = false;
  {
    std::lock_guard lock(lib.mutex);
    if (!lib.initialised) return code::kNotInitialised;
    AttachedWriter* attached = FindAttached(lib, *writer);
    if (!attached) return code::kWriterNotAttached;
    if (attached->described.port.empty()) return code::kWriterNotConnected;
    const unsigned char* record = ChipRecord(*handle);
    if (!record) return code::kBadHandle;
    if (!ModeFitsWriter(record, attached->described.kind)) return code::kModeMismatch;
    if (!FirmwareChecked(*attached, record)) return code::kFirmwareNotChecked;
    window = lib.window;
    logPath = lib.logPath;
    if (!OpenWriter(lib, attached->described.id)) {
      sim::AppendLogLine(lib.logPath, WriterLine("in_use", attached->described).Add("call", Ascii(name)));
      inUse = true;
    } else if (auto own = lib.world.writerActions.find({name, attached->described.id});
               own != lib.world.writerActions.end()) {
      described = own->second;
      call = ++lib.writerActionCalls[own->first];
    } else {
      described = lib.world.actions.at(name);
      call = ++lib.actionCalls[name];
    }
  }
  if (inUse) {
    SendWriterMessage(window, kInUseText);
    return code::kWriterInUse;
  }

  if (window) {
    for (uint32_t notice : described.notices) {
      sim::LogLine line = RecordLine("notice", *writer);
      line.Add("action", Ascii(name)).Add("call", call);
      SendNotice(window, logPath, line, notice, 0, 0);
    }
  }

  Sleep(static_cast<DWORD>(described.delayMs));

  int32_t result = 0;
  std::u16string message;
  {
    std::lock_guard lock(lib.mutex);
    AttachedWriter* attached = FindAttached(lib, *writer);
    const unsigned char* record = ChipRecord(*handle);
    const bool onThisCall = described.resultEvery > 0 ? call % described.resultEvery == 0
                                                      : described.resultOn.empty() || described.resultOn.count(call) > 0;
    bool scripted = described.result != 0 && onThisCall;
    if (!attached) {
      result = code::kWriterNotAttached;
      message = kNotRespondingText;
    } else if (!record) {
      result = code::kBadHandle;
    } else if (scripted) {
      result = described.result;
      message = reinterpret_cast<const char16_t*>(described.message.c_str());
    } else if (isSmartProgramming && !attached->hasImage) {
      result = code::kNoImage;
      message = kNoImageText;
    }

    sim::LogLine line = RecordLine("action", *writer);
    line.Add("action", Ascii(name))
        .Add("download", download)
        .Add("call", call)
        .AddHex("result", static_cast<uint32_t>(result));
    // Lets a test see that nothing reconverted the chip data during a run.
    if (record) line.Add("conversions", ReadI32(record, sim::record::kConversionCount));
    sim::AppendLogLine(lib.logPath, line);

    if (result == 0 && isDownload) {
      attached->hasImage = true;
      attached->downloadedSinceChip = true;
    }
    if (result == 0 && isSmartProgramming) {
      sim::AppendLogLine(lib.logPath, ChipLine(*attached, ++lib.chips, record));
      attached->downloadedSinceChip = false;
    }
  }
  if (result != 0) SendWriterMessage(window, message);
  return result;
}

int32_t TESVAR_DEVCALL ZVQ_GetMessage(const char16_t* message, const char16_t* language, char16_t* buffer,
                                      int32_t capacity) {
  if (!message || !language || !buffer || capacity <= 0) return code::kBadArgument;
  std::optional<std::u16string> translated = sim::TranslateWriterMessage(message, language);
  std::u16string text = translated ? *translated : std::u16string(message);
  size_t n = std::min(text.size(), static_cast<size_t>(capacity) - 1);
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = 0;
  if (!translated) return code::kUnknownLanguage;
  return n < text.size() ? code::kBufferTooSmall : 0;
}

int32_t TESVAR_DEVCALL ZVQ_UpdateFirmwareEx(WriterRecord*, int32_t, ChipDataHandle*, int32_t) {
  return code::kNotSupported;
}

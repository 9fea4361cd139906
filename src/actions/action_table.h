#pragma once
// Writer actions: the bit of each action, its name as the programmer-control
// library knows it, and the fixed order in which a job runs them.
#include <array>
#include <cstdint>
#include <functional>

namespace tesvar {

struct WriterAction {
  uint32_t bit;
  const char16_t* name;
};

inline constexpr std::array<WriterAction, 10> kActionTable = {{
    {0x001, u"Program"},
    {0x002, u"Erase"},
    {0x004, u"Blank"},
    {0x008, u"Verify"},
    {0x010, u"Read"},
    {0x020, u"Lock"},
    {0x040, u"DownloadFile"},
    {0x080, u"DownloadSmartProgrammingSettings"},
    {0x100, u"ExecuteSmartProgramming"},
    {0x200, u"ReadLockIC_CheckSum"},
}};

inline constexpr uint32_t kActionDownloadFile = 0x040;
inline constexpr uint32_t kProductionActions = 0x180;  // smart-programming settings, then the sequence

const char16_t* ActionName(uint32_t bit);

// Executes one action: its name and 1 for "DownloadFile", 0 otherwise.
// Returns 0 for success, else the library's error code.
using ExecuteWriterAction = std::function<int32_t(const char16_t* name, int32_t downloadFlag)>;

// "DownloadFile" first when `download` is set, then Erase, Program, Verify,
// Lock, DownloadSmartProgrammingSettings and ExecuteSmartProgramming for
// each bit that is set; Blank, Read, ReadLockIC_CheckSum and a set
// DownloadFile bit are never run. The first failure ends the run and is its
// result.
int32_t RunActionSequence(uint32_t actionBits, bool download, const ExecuteWriterAction& execute);

}  // namespace tesvar

#pragma once
// Files of the simulated libraries live beside the library that uses them.
#include <string>

namespace sim {

// Folder of the module that contains `address`, with a trailing backslash;
// empty when it cannot be found.
std::wstring ModuleFolder(const void* address);

inline constexpr wchar_t kWorldFileName[] = L"SimWorld.ini";
inline constexpr wchar_t kChipLogFileName[] = L"SimChipLog.txt";

}  // namespace sim

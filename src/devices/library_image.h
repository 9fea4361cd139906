#pragma once
// What a library file says about itself without being loaded: the machine it
// is built for and the names it exports. A 32-bit library beside a 64-bit
// station cannot be loaded at all, so only its file can tell why.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar::devices {

enum class LibraryMachine { NotALibrary, X86, X64, Other };

struct LibraryImage {
  LibraryMachine machine = LibraryMachine::NotALibrary;
  std::vector<std::string> exports;
};

LibraryImage ReadLibraryImage(std::string_view bytes);

// The exports the station binds, each library's list once.
const std::vector<std::string>& WriterLibraryExports();
const std::vector<std::string>& ChipDataLibraryExports();
const std::vector<std::string>& CipherLibraryExports();

}  // namespace tesvar::devices

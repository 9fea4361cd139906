/*
 * Reads a PE file's headers straight from its bytes to learn its machine and the names it exports,
 * without loading it. ReadLibraryImage goes from the DOS header to the PE header, the section
 * table and the export directory, turning each relative virtual address into a file offset through
 * FileOffset. Zero means "not there" throughout: Read gives it for a field beyond the end,
 * FileOffset for an unmapped address.
 */
#include "devices/library_image.h"

#include <algorithm>

#include "devices/export_names.h"

namespace tesvar::devices {

namespace {

uint32_t Read(std::string_view bytes, size_t at, size_t size) {
  // Subtracting avoids an overflow in at + size. Four bytes at 62 of a 64-byte file: 64 - 62
  // leaves 2, so the result is 0.
  if (at > bytes.size() || size > bytes.size() - at) return 0;
  uint32_t value = 0;
  // Lowest byte first: 4C 01 gives 0x4C | 0x01 << 8 = 0x14C. The unsigned char cast keeps bytes
  // from 0x80 up from being sign-extended.
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// The initialiser in ReadLibraryImage fills these by position, and the file stores each size
// before its address, hence the offsets 12, 8, 20, 16 there.
struct SectionMap {
  uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// The file offset of a relative virtual address, or 0 when none holds it.
size_t FileOffset(const std::vector<SectionMap>& sections, uint32_t rva) {
  for (const SectionMap& s : sections) {
    const uint32_t size = std::max(s.virtualSize, s.rawSize);
    // Only bytes present in the file count. With address 0x1000, raw offset 0x400 and raw size
    // 0x200, 0x1010 maps to 0x410, but 0x1200 to nothing, however large the virtual size.
    if (rva >= s.virtualAddress && rva - s.virtualAddress < size && rva - s.virtualAddress < s.rawSize) {
      return s.rawOffset + (rva - s.virtualAddress);
    }
  }
  return 0;
}

}  // namespace

LibraryImage ReadLibraryImage(std::string_view bytes) {
  LibraryImage image;
  if (bytes.size() < 0x40 || bytes.substr(0, 2) != "MZ") return image;
  const size_t pe = Read(bytes, 0x3C, 4);
  if (Read(bytes, pe, 4) != 0x00004550) return image;
  const uint32_t machine = Read(bytes, pe + 4, 2);
  // Set before the export directory is looked at, so a file with unreadable or no exports still
  // reports its machine, with an empty list.
  image.machine = machine == 0x14C ? LibraryMachine::X86 : machine == 0x8664 ? LibraryMachine::X64 : LibraryMachine::Other;
  const uint32_t sectionCount = Read(bytes, pe + 6, 2);
  const size_t optional = pe + 24;
  const uint32_t magic = Read(bytes, optional, 2);
  if (magic != 0x10B && magic != 0x20B) return image;
  // The export directory is the first data-directory entry; the 64-bit optional header places it
  // 16 bytes further on.
  const size_t exportDirectory = optional + (magic == 0x10B ? 96 : 112);
  const uint32_t exportRva = Read(bytes, exportDirectory, 4);
  std::vector<SectionMap> sections;
  const size_t sectionTable = optional + Read(bytes, pe + 20, 2);
  // The cap keeps a damaged section count from driving the loop, as 65536 does for the names
  // below.
  for (uint32_t i = 0; i < sectionCount && i < 96; ++i) {
    const size_t at = sectionTable + i * 40;
    sections.push_back({Read(bytes, at + 12, 4), Read(bytes, at + 8, 4), Read(bytes, at + 20, 4), Read(bytes, at + 16, 4)});
  }
  const size_t directory = exportRva == 0 ? 0 : FileOffset(sections, exportRva);
  if (directory == 0) return image;
  const uint32_t nameCount = std::min<uint32_t>(Read(bytes, directory + 24, 4), 65536);
  const size_t names = FileOffset(sections, Read(bytes, directory + 32, 4));
  for (uint32_t i = 0; names != 0 && i < nameCount; ++i) {
    const size_t name = FileOffset(sections, Read(bytes, names + i * 4, 4));
    if (name == 0) continue;
    const size_t end = bytes.find('\0', name);
    // A name with no NUL before the end of the file ends the list, and the names read so far stay.
    // An unmapped name above is merely skipped.
    if (end == std::string_view::npos) break;
    image.exports.emplace_back(bytes.substr(name, end - name));
  }
  return image;
}

// Built on the first call and kept for the process, so the reference stays valid; the two lists
// below work the same way.
const std::vector<std::string>& WriterLibraryExports() {
  static const std::vector<std::string> names(exports::kWriterLibrary.begin(), exports::kWriterLibrary.end());
  return names;
}

const std::vector<std::string>& ChipDataLibraryExports() {
  static const std::vector<std::string> names(exports::kChipDataLibrary.begin(), exports::kChipDataLibrary.end());
  return names;
}

const std::vector<std::string>& CipherLibraryExports() {
  static const std::vector<std::string> names(exports::kCipherLibrary.begin(), exports::kCipherLibrary.end());
  return names;
}

}  // namespace tesvar::devices

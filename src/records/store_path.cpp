/*
 * Converts paths between UTF-8 and the file system's own form, and supplies temporary-name
 * suffixes and missing folders. On Windows both directions pass through UTF-16; elsewhere the
 * bytes stay as they are. A folder that cannot be made comes back as a status.
 */
#include "records/store_path.h"

#include <cstdio>
#include <random>
#include <system_error>

#include "common/utf8_text.h"

namespace tesvar::records {

// Through our own UTF-16 conversion, not the library's code conversion,
// which throws on a broken sequence.
std::filesystem::path PathFromUtf8(const std::string& utf8) {
#ifdef _WIN32
  const Text wide = FromUtf8(utf8);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

std::string PathToUtf8(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& wide = path.native();
  return ToUtf8(Text(wide.begin(), wide.end()));
#else
  return path.native();
#endif
}

std::string UniqueSuffix() {
  std::random_device random;
  // Two zero-padded halves of eight digits, and the closing NUL.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%08x%08x", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
  return std::string(".") + digits;
}

StoreStatus CreateParentFolders(const std::string& utf8Path) {
  const std::filesystem::path parent = PathFromUtf8(utf8Path).parent_path();
  // A bare file name has no parent part: there is nothing to create, and an empty path would only
  // produce an error.
  if (parent.empty()) return StoreStatus::Success();
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) {
    return StoreStatus::Failure(StoreCode::Unavailable,
                                PathToUtf8(parent) + ": cannot create the folder: " + error.message());
  }
  return StoreStatus::Success();
}

}  // namespace tesvar::records

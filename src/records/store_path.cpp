#include "records/store_path.h"

#include <system_error>

namespace tesvar::records {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

StoreStatus CreateParentFolders(const std::string& utf8Path) {
  const std::filesystem::path parent = PathFromUtf8(utf8Path).parent_path();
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

#pragma once
// File paths of the records arrive and leave as UTF-8, on Windows too.
#include <filesystem>
#include <string>

#include "records/store_status.h"

namespace tesvar::records {

std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// "." and 16 random hexadecimal digits: a temporary file's name beside
// another that no other process picks too.
std::string UniqueSuffix();

// Creates the missing folders above a file path (the records' folder under
// the common application data is made on first use).
StoreStatus CreateParentFolders(const std::string& utf8Path);

}  // namespace tesvar::records

#pragma once
// The installation's station id: random, made once, and kept in a small
// file together with the full computer name it was made for. A computer
// cloned from an image and renamed finds a file of another name and makes
// its own id, so that two such stations never share serial claims.
#include <optional>
#include <string>
#include <string_view>

namespace tesvar::records {

// 32 lower-case hexadecimal digits: 128 random bits.
std::string NewStationId();

// The file's whole text for `id` made on `computer` (UTF-8).
std::string StationIdFileText(std::string_view id, std::string_view computer);

// The id a file holds when it was made for `computer` (names compared
// without case, as Windows does); nothing for a file of another computer,
// another format or a damaged one, which is made again.
std::optional<std::string> StationIdFor(std::string_view fileText, std::string_view computer);

}  // namespace tesvar::records

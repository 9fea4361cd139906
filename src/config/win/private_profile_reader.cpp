#include "config/win/private_profile_reader.h"

#include <vector>

#include "common/win/win_text.h"

namespace tesvar {

bool PrivateProfileReader::FileStamp::operator==(const FileStamp& o) const {
  return exists == o.exists && size == o.size && written.dwLowDateTime == o.written.dwLowDateTime &&
         written.dwHighDateTime == o.written.dwHighDateTime;
}

PrivateProfileReader::FileStamp PrivateProfileReader::StampOf(const Text& file) {
  FileStamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // A file whose attributes cannot be had keeps the default stamp. Answers given for it are cached
  // too, and go once the file appears with another stamp.
  if (!GetFileAttributesExW(wnd::W(file), GetFileExInfoStandard, &data)) return stamp;
  stamp.exists = true;
  stamp.written = data.ftLastWriteTime;
  stamp.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return stamp;
}

Text PrivateProfileReader::ReadFromFile(const Text& file, const Text& section, const Text& key,
                                        const Text& defaultValue, size_t capacity) {
  std::vector<wchar_t> buf(capacity, L'\0');
  const DWORD got = GetPrivateProfileStringW(wnd::W(section), wnd::W(key), wnd::W(defaultValue), buf.data(),
                                             static_cast<DWORD>(capacity), wnd::W(file));
  // Clamps the length to leave out the terminator. Capacity 0 would wrap around here, which is why
  // GetString returns early for it.
  return wnd::FromW(buf.data(), got < capacity ? got : capacity - 1);
}

Text PrivateProfileReader::GetString(TextView file, TextView section, TextView key, TextView defaultValue,
                                     size_t capacity) const {
  if (capacity == 0) return Text();
  // Default and capacity belong to the cache key because the same INI key can give different
  // answers under them.
  Query query{Text(file), Text(section), Text(key), Text(defaultValue), capacity};
  // Refers into query, so it must not be used once query has been moved into answers_.
  const Text& path = std::get<0>(query);
  // Taken before the read so that it can be compared with a second stamp afterwards.
  const FileStamp stamp = StampOf(path);
  const std::lock_guard lock(mutex_);
  auto known = stamps_.find(path);
  if (known == stamps_.end() || !(known->second == stamp)) {
    // The file changed (or is new to us): forget every answer it gave.
    for (auto it = answers_.begin(); it != answers_.end();) {
      it = std::get<0>(it->first) == path ? answers_.erase(it) : std::next(it);
    }
    stamps_[path] = stamp;
  }
  if (const auto cached = answers_.find(query); cached != answers_.end()) return cached->second;
  Text answer = ReadFromFile(path, std::get<1>(query), std::get<2>(query), std::get<3>(query), capacity);
  // A file written while it was read may carry the new stamp and the old text.
  if (StampOf(path) == stamp) answers_.emplace(std::move(query), answer);
  return answer;
}

bool PrivateProfileReader::FileReadable(TextView file) const {
  // Opening the file tests access as well as existence. The share flags let it succeed beside
  // other readers and writers that allow sharing, and OPEN_EXISTING keeps it from creating a file.
  const HANDLE handle = CreateFileW(wnd::W(Text(file)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

}  // namespace tesvar

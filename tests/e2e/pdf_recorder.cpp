// Stands in for a PDF reader in the user guide tests: registered as the
// program that opens .pdf files, it appends the path it was given to
// pdf_opened.txt beside itself (UTF-8, one line per call).
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return 1;
  const std::filesystem::path record = std::filesystem::path(self).parent_path() / L"pdf_opened.txt";
  const std::wstring path = argv[1];
  const int size = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), utf8.data(), size, nullptr, nullptr);
  FILE* file = _wfopen(record.c_str(), L"ab");
  if (file == nullptr) return 1;
  std::fprintf(file, "%s\n", utf8.c_str());
  std::fclose(file);
  return 0;
}

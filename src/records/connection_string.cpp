#include "records/connection_string.h"

#include <algorithm>

namespace tesvar::records {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kHidden = "***";

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool IsSecretKey(std::string_view key) {
  key = Trim(key);
  return EqualsNoCase(key, "pwd") || EqualsNoCase(key, "password");
}

// Where the value that starts at `begin` ends: at the ';' after it, or at
// the end of the text. In a braced value ';' is plain text and "}}" is one
// '}', so only the closing brace ends it.
size_t ValueEnd(std::string_view text, size_t begin) {
  size_t i = text.find_first_not_of(kBlanks, begin);
  if (i != std::string_view::npos && text[i] == '{') {
    for (++i; i < text.size(); ++i) {
      if (text[i] != '}') continue;
      if (i + 1 < text.size() && text[i + 1] == '}') {
        ++i;
        continue;
      }
      break;
    }
    if (i >= text.size()) return text.size();
    i = text.find(';', i);
    return i == std::string_view::npos ? text.size() : i;
  }
  i = text.find(';', begin);
  return i == std::string_view::npos ? text.size() : i;
}

}  // namespace

bool IsOdbcConnectionString(std::string_view text) {
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view key = Trim(text.substr(0, equals));
  return EqualsNoCase(key, "driver") || EqualsNoCase(key, "dsn");
}

std::string RedactConnectionString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t keyEnd = text.find_first_of("=;", i);
    if (keyEnd == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    if (text[keyEnd] == ';') {
      out.append(text.substr(i, keyEnd + 1 - i));
      i = keyEnd + 1;
      continue;
    }
    out.append(text.substr(i, keyEnd + 1 - i));
    const size_t valueBegin = keyEnd + 1;
    const size_t valueEnd = ValueEnd(text, valueBegin);
    if (IsSecretKey(text.substr(i, keyEnd - i))) {
      out.append(kHidden);
    } else {
      out.append(text.substr(valueBegin, valueEnd - valueBegin));
    }
    if (valueEnd >= text.size()) break;
    out.push_back(';');
    i = valueEnd + 1;
  }
  return out;
}

}  // namespace tesvar::records

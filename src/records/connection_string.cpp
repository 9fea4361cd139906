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

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char x, char y) { return Lower(x) == Lower(y); }) != text.end();
}

// Where a value that opens with `open` at `i` closes: the index of the
// closing character, a doubled one being plain text; the end when unclosed.
size_t EnclosedEnd(std::string_view text, size_t i, char close) {
  for (++i; i < text.size(); ++i) {
    if (text[i] != close) continue;
    if (i + 1 < text.size() && text[i + 1] == close) {
      ++i;
      continue;
    }
    return i;
  }
  return text.size();
}

// Where the value that starts at `begin` ends: at the ';' after it (after
// its closing brace or quotation mark), or at the end of the text.
size_t ValueEnd(std::string_view text, size_t begin) {
  size_t i = text.find_first_not_of(kBlanks, begin);
  if (i != std::string_view::npos && (text[i] == '{' || text[i] == '"')) {
    i = EnclosedEnd(text, i, text[i] == '{' ? '}' : '"');
    if (i >= text.size()) return text.size();
  } else {
    i = begin;
  }
  i = text.find(';', i);
  return i == std::string_view::npos ? text.size() : i;
}

// A brace or quotation mark that never closes: what follows it may be
// split differently by the driver manager, so all of it may be a password.
bool IsUnclosed(std::string_view value) {
  const size_t i = value.find_first_not_of(kBlanks);
  if (i == std::string_view::npos || (value[i] != '{' && value[i] != '"')) return false;
  return EnclosedEnd(value, i, value[i] == '{' ? '}' : '"') >= value.size();
}

bool IsSecret(const ConnectionAttribute& a) {
  return a.hasValue && (EqualsNoCase(a.key, "pwd") || EqualsNoCase(a.key, "password") ||
                        EqualsNoCase(a.key, "pqopt") || ContainsNoCase(a.value, "password=") ||
                        IsUnclosed(a.value));
}

// Letters, digits, '_' and inner blanks: how attribute names look, and how
// no path's text before a '=' does (it has '\', '/', ':' or '.').
bool IsAttributeName(std::string_view key) {
  return !key.empty() && std::ranges::all_of(key, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' ';
  });
}

// The value without its braces or quotes and with doubled ones made single.
std::string Unwrapped(std::string_view value) {
  value = Trim(value);
  if (value.empty() || (value.front() != '{' && value.front() != '"')) return std::string(value);
  const char close = value.front() == '{' ? '}' : '"';
  std::string out;
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == close) {
      if (i + 1 < value.size() && value[i + 1] == close) {
        out.push_back(close);
        ++i;
        continue;
      }
      break;
    }
    out.push_back(value[i]);
  }
  return out;
}

void ReplaceAll(std::string& text, std::string_view what) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + kHidden.size())) {
    text.replace(at, what.size(), kHidden);
  }
}

}  // namespace

std::vector<ConnectionAttribute> ParseConnectionString(std::string_view text) {
  std::vector<ConnectionAttribute> attributes;
  size_t i = 0;
  while (i < text.size()) {
    const size_t keyEnd = text.find_first_of("=;", i);
    if (keyEnd == std::string_view::npos || text[keyEnd] == ';') {
      const size_t end = keyEnd == std::string_view::npos ? text.size() : keyEnd;
      attributes.push_back({Trim(text.substr(i, end - i)), {}, false});
      i = end + 1;
      continue;
    }
    const size_t valueEnd = ValueEnd(text, keyEnd + 1);
    attributes.push_back({Trim(text.substr(i, keyEnd - i)), text.substr(keyEnd + 1, valueEnd - keyEnd - 1), true});
    i = valueEnd + 1;
  }
  return attributes;
}

DatabaseKind ClassifyDatabase(std::string_view text) {
  const std::vector<ConnectionAttribute> attributes = ParseConnectionString(text);
  bool looksLikeAttributes = false;
  for (const ConnectionAttribute& a : attributes) {
    if (!a.hasValue) continue;
    if (EqualsNoCase(a.key, "driver") || EqualsNoCase(a.key, "dsn") || EqualsNoCase(a.key, "filedsn")) {
      return DatabaseKind::Server;
    }
    looksLikeAttributes = looksLikeAttributes || IsAttributeName(a.key);
  }
  return looksLikeAttributes ? DatabaseKind::Unclear : DatabaseKind::File;
}

std::string RedactConnectionString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (const ConnectionAttribute& a : ParseConnectionString(text)) {
    if (!IsSecret(a)) continue;
    const auto begin = static_cast<size_t>(a.value.data() - text.data());
    out.append(text.substr(copied, begin - copied));
    out.append(kHidden);
    copied = begin + a.value.size();
  }
  out.append(text.substr(copied));
  return out;
}

namespace {

// The secret values as written and unwrapped; inside an unclosed value, also
// the secrets of the attributes a driver manager may find there.
void CollectSecrets(std::string_view connectionString, std::vector<std::string>& secrets) {
  for (const ConnectionAttribute& a : ParseConnectionString(connectionString)) {
    if (!IsSecret(a)) continue;
    secrets.emplace_back(a.value);
    secrets.push_back(Unwrapped(a.value));
    secrets.emplace_back(Trim(a.value));
    if (IsUnclosed(a.value)) CollectSecrets(Trim(a.value).substr(1), secrets);
  }
}

}  // namespace

std::string RedactSecrets(std::string_view message, std::string_view connectionString) {
  std::vector<std::string> secrets;
  CollectSecrets(connectionString, secrets);
  // The longest first, so that a shorter one inside it cannot leave a part.
  std::ranges::sort(secrets, [](const std::string& x, const std::string& y) { return x.size() > y.size(); });
  std::string out(message);
  for (const std::string& secret : secrets) ReplaceAll(out, secret);
  return out;
}

}  // namespace tesvar::records

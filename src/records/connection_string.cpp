#include "records/connection_string.h"

#include <algorithm>
#include <optional>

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

namespace tesvar::records {
namespace {

bool IsServerKey(std::string_view key) { return EqualsNoCase(key, "server") || EqualsNoCase(key, "servername"); }

// psqlODBC's Port= holds no more than this; what follows is dropped.
constexpr size_t kLongestPort = 9;

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    const size_t comma = text.find(',', at);
    parts.emplace_back(Trim(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
    if (comma == std::string_view::npos) return parts;
    at = comma + 1;
  }
}

// libpq's "key=value key=value" options of a pqopt value.
std::vector<std::pair<std::string, std::string>> PqOptions(std::string_view value) {
  std::vector<std::pair<std::string, std::string>> options;
  const std::string text = Unwrapped(value);
  for (size_t at = text.find_first_not_of(kBlanks); at != std::string::npos;
       at = text.find_first_not_of(kBlanks, at)) {
    const size_t end = std::min(text.find_first_of(kBlanks, at), text.size());
    const std::string option = text.substr(at, end - at);
    const size_t equals = option.find('=');
    options.emplace_back(option.substr(0, equals), equals == std::string::npos ? "" : option.substr(equals + 1));
    at = end;
  }
  return options;
}

ServerList Problem(ServerList list, ServerListProblem problem, std::string detail) {
  list.problem = problem;
  list.detail = std::move(detail);
  return list;
}

}  // namespace

ServerList ListServers(std::string_view connectionString) {
  ServerList list;
  std::optional<std::string> hosts;
  std::optional<std::string> port;
  std::optional<std::string> optionPort;
  std::string sessionAttrs;
  bool connectTimeout = false;
  for (const ConnectionAttribute& a : ParseConnectionString(connectionString)) {
    if (!a.hasValue) continue;
    if (IsServerKey(a.key)) hosts = Unwrapped(a.value);
    if (EqualsNoCase(a.key, "port")) port = Unwrapped(a.value);
    if (!EqualsNoCase(a.key, "pqopt")) continue;
    for (const auto& [key, value] : PqOptions(a.value)) {
      if (EqualsNoCase(key, "port")) optionPort = value;
      if (EqualsNoCase(key, "target_session_attrs")) sessionAttrs = value;
      connectTimeout = connectTimeout || EqualsNoCase(key, "connect_timeout");
    }
  }
  if (!hosts) return list;
  const std::vector<std::string> names = SplitList(*hosts);
  if (port && optionPort) return Problem(list, ServerListProblem::PortInBoth, *port + " and port=" + *optionPort);
  if (port && port->size() > kLongestPort) return Problem(list, ServerListProblem::PortCut, *port);
  const std::vector<std::string> ports = port ? SplitList(*port) : optionPort ? SplitList(*optionPort)
                                                                              : std::vector<std::string>{""};
  if (ports.size() != 1 && ports.size() != names.size()) {
    return Problem(list, ServerListProblem::PortCount, port ? *port : *optionPort);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    ListedServer server{names[i], ports.size() == 1 ? ports[0] : ports[i]};
    if (server.host.empty()) return Problem(list, ServerListProblem::EmptyName, *hosts);
    const bool twice = std::ranges::any_of(list.servers, [&](const ListedServer& s) {
      return EqualsNoCase(s.host, server.host) && s.port == server.port;
    });
    if (twice) return Problem(list, ServerListProblem::NamedTwice, server.Name());
    list.servers.push_back(std::move(server));
  }
  if (connectTimeout) return Problem(list, ServerListProblem::ConnectTimeout, "connect_timeout");
  if (list.servers.size() > 1 && !EqualsNoCase(sessionAttrs, "read-write")) {
    return Problem(list, ServerListProblem::NoReadWrite, *hosts);
  }
  return list;
}

std::string ServerListMessage(const ServerList& list) {
  switch (list.problem) {
    case ServerListProblem::None:
      return "";
    case ServerListProblem::EmptyName:
      return "the list of servers " + list.detail + " has an empty name";
    case ServerListProblem::NamedTwice:
      return "the list of servers names " + list.detail + " twice";
    case ServerListProblem::PortCut:
      return "Port=" + list.detail + " is longer than the 9 characters the driver keeps; give one port for all"
             " servers, or the ports as port=... inside pqopt with no Port key";
    case ServerListProblem::PortCount:
      return "the ports " + list.detail + " are neither one for all servers nor one for each";
    case ServerListProblem::PortInBoth:
      return "the ports are given twice (" + list.detail + "); keep either Port= or port= inside pqopt";
    case ServerListProblem::NoReadWrite:
      return "the servers " + list.detail + " are listed without pqopt={target_session_attrs=read-write}: the"
             " driver would take the first that answers, a standby too";
    case ServerListProblem::ConnectTimeout:
      return "pqopt holds connect_timeout, with which the driver fails every connection; the station sets the"
             " connection's time limit itself";
  }
  return "";
}

std::string ForOneServer(std::string_view connectionString, const ListedServer& server) {
  std::string out;
  const auto add = [&out](std::string_view key, std::string_view value) {
    out.append(key).append("=").append(value).append(";");
  };
  for (const ConnectionAttribute& a : ParseConnectionString(connectionString)) {
    if (!a.hasValue || IsServerKey(a.key) || EqualsNoCase(a.key, "port")) continue;
    if (!EqualsNoCase(a.key, "pqopt")) {
      add(a.key, a.value);
      continue;
    }
    std::string kept;
    for (const auto& [key, value] : PqOptions(a.value)) {
      if (EqualsNoCase(key, "port") || EqualsNoCase(key, "target_session_attrs")) continue;
      kept += (kept.empty() ? "" : " ") + key + "=" + value;
    }
    if (!kept.empty()) add(a.key, "{" + kept + "}");
  }
  add("Servername", server.host);
  if (!server.port.empty()) add("Port", server.port);
  return out;
}

}  // namespace tesvar::records

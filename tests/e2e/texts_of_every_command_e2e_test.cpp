// Every TesvarCmd command and the dashboard's page speak the operator's
// language, from a Windows account that never chose one as much as in each
// of the three once chosen: no text is ever shown as its key.
#include <winsock2.h>

#include <algorithm>

#include "station_harness.h"

namespace tesvar::e2e {
namespace {

bool HasRawKey(const std::string& text) { return text.find("IDS_") != std::string::npos; }

// The page carries its texts as a table from key to text: a key shown is a
// text that is its key, or a key in the page's own markup.
size_t RawKeyOnPage(const std::string& page) {
  for (const char* shown : {":\"IDS_", ">IDS_"}) {
    const size_t at = page.find(shown);
    if (at != std::string::npos) return at;
  }
  return std::string::npos;
}

// The commands of TesvarCmd --help that print texts, each with what it needs
// of the folder; --help and --version print no text of Setting.ini.
const wchar_t* const kCommands[] = {
    L"program --count 1",
    L"gang --total 1",
    L"writers",
    L"records export Shift.csv",
    L"records report --from 2026-01-01 Lot.html",
    L"records audit Audit.csv",
    L"records summary",
    // Before any record of the scenarios: the records file shared with them stays whole.
    L"records archive --before 2000-01-01 Archive.db",
    L"records check",
    L"doctor",
    L"setup merge-settings Setting.new.ini",
    // No password is given on a closed input: it says so in words.
    L"engineer set-password",
};

StationFolder TextsFolder(const std::string& scenario) {
  StationFolder folder(scenario);
  folder.QuickBench(L"0");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.CopyIn(folder.Dir() / L"Setting.ini", L"Setting.new.ini");
  return folder;
}

uint16_t FreePort() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  closesocket(s);
  return ntohs(address.sin_port);
}

// One GET of `path` on 127.0.0.1:`port`: the whole answer, or empty.
std::string HttpGet(uint16_t port, const std::string& path) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    send(s, request.data(), static_cast<int>(request.size()), 0);
    char buffer[8192];
    for (int n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  }
  closesocket(s);
  return answer;
}

// Runs every command and serves the page once, in the profile's language as
// it stands, and fails on any text shown as its key.
void ExpectNoRawKeyAnywhere(const StationFolder& folder, const std::string& language) {
  for (const wchar_t* command : kCommands) {
    const CommandResult run = RunTesvarCmd(folder, command);
    ASSERT_TRUE(run.finished) << language << ": " << std::string(command, command + wcslen(command));
    EXPECT_FALSE(run.out.empty() && run.err.empty()) << language << ": nothing printed";
    EXPECT_FALSE(HasRawKey(run.out) || HasRawKey(run.err))
        << language << ", " << std::string(command, command + wcslen(command)) << ":\n"
        << run.out << run.err;
  }

  const uint16_t port = FreePort();
  const fs::path output = folder.Dir() / L"serve.txt";
  Reaper serve{StartTesvarCmdWritingTo(folder, L"serve --listen 127.0.0.1:" + std::to_wstring(port), output)};
  ASSERT_NE(serve.process, nullptr);
  ASSERT_TRUE(WaitFor([&] { return FileText(output).find("http://") != std::string::npos; }, 30s))
      << language << ": " << FileText(output);
  EXPECT_FALSE(HasRawKey(FileText(output))) << language << ": " << FileText(output);
  const std::string page = HttpGet(port, "/");
  ASSERT_NE(page.find("200 OK"), std::string::npos) << language << ": " << page.substr(0, 300);
  const size_t raw = RawKeyOnPage(page);
  EXPECT_EQ(raw, std::string::npos) << language << ": " << page.substr(std::max<size_t>(raw, 200) - 200, 400);
}

TEST(TextsOfEveryCommandTest, AFreshAccountSeesNoKeyInAnyCommandOrThePage) {
  StationFolder folder = TextsFolder("texts_fresh_account");
  Profile::Clear();
  ExpectNoRawKeyAnywhere(folder, "no language chosen");
  // A command that settles the language does not write a choice the
  // operator never made.
  EXPECT_FALSE(Profile::Get(L"CurrentLanguage").has_value());
}

TEST(TextsOfEveryCommandTest, EachChosenLanguageShowsNoKeyInAnyCommandOrThePage) {
  StationFolder folder = TextsFolder("texts_each_language");
  for (const wchar_t* language : {L"English", L"Simplified Chinese", L"Traditional Chinese"}) {
    Profile::Clear();
    Profile::Set(L"CurrentLanguage", language);
    ExpectNoRawKeyAnywhere(folder, std::string(language, language + wcslen(language)));
  }
}

}  // namespace
}  // namespace tesvar::e2e

// TesvarCmd doctor in line mode, on the line-mode tests' server: the server
// reached with the right password, and refused with a wrong one, which the
// report never shows.
#include "../linemode/server_fixture.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

namespace server = records::linemode;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

class LineModeInstallationTest : public EnglishStationTest {};

TEST_F(LineModeInstallationTest, DoctorReachesTheServerAndNamesAWrongPassword) {
  const std::string database = server::FreshDatabase("e2e_doctor");
  const std::string wrongPassword = "not-the-password-7Q";
  const struct {
    const char* name;
    std::string connection;
    DWORD exitCode;
    const char* line;
    const char* fix;
  } cases[] = {
      {"doctor_line_ok", database, 0, "ok      The production records are readable and intact", ""},
      {"doctor_line_password", server::WithAttribute(database, "PWD", wrongPassword), 3,
       "FAILED  The production records cannot be used", "Check the server's address, the DSN or connection string, the password"},
  };
  for (const auto& c : cases) {
    StationFolder folder(c.name);
    folder.QuickBench(L"0");
    folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
    folder.SetIniValue(L"Setting.ini", L"Production", L"Database", Wide(c.connection).c_str());
    const CommandResult run = RunTesvarCmd(folder, L"doctor");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ":\n" << run.out << run.err;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << c.name << ":\n" << run.out;
    EXPECT_NE(run.out.find(c.fix), std::string::npos) << c.name << ":\n" << run.out;
    EXPECT_EQ(run.out.find(wrongPassword), std::string::npos) << c.name << ":\n" << run.out;
  }
}

}  // namespace
}  // namespace tesvar::e2e

// TesvarCmd doctor in line mode, on the line-mode tests' server: the server
// reached with the right password, and refused with a wrong one, which the
// report never shows.
#include "../linemode/server_fixture.h"
#include "records/postgres_schema.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

namespace server = records::linemode;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

class LineModeInstallationTest : public EnglishStationTest {};

TEST_F(LineModeInstallationTest, DoctorReachesTheServerAndNamesAWrongPassword) {
  const std::string database = server::FreshDatabase("e2e_doctor");
  // A line whose tables an administrator made, for the stations' role.
  const std::string leastDatabase = server::FreshDatabase("e2e_doctor_least");
  server::OwnerQuery(leastDatabase, records::PostgresLeastPrivilegeScript("tesvar_station").value_or("").c_str());
  const std::string wrongPassword = "not-the-password-7Q";
  const struct {
    const char* name;
    std::string connection;
    DWORD exitCode;
    const char* line;
    const char* fix;
    bool ownsTables;
  } cases[] = {
      {"doctor_line_ok", database, 0, "ok      The production records are readable and intact", "", true},
      {"doctor_line_least", server::WithAttribute(server::StationConnection(), "Database", "e2e_doctor_least"), 0,
       "ok      The production records are readable and intact", "", false},
      {"doctor_line_password", server::WithAttribute(database, "PWD", wrongPassword), 3,
       "FAILED  The production records cannot be used", "Check the server's address, the DSN or connection string, the password",
       false},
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
    EXPECT_EQ(run.out.find("The station's database role owns the line's tables") != std::string::npos, c.ownsTables)
        << c.name << ":\n" << run.out;
    // The claim's round trip is timed on a server that lets the station in.
    EXPECT_EQ(run.out.find("ok      A serial number claim on the line's server, made and undone, took ") !=
                  std::string::npos,
              c.exitCode == 0)
        << c.name << ":\n" << run.out;
  }
  // Undone: no counter, no claim.
  for (const std::string* db : {&database, &leastDatabase}) {
    EXPECT_EQ(server::OwnerQuery(*db, "SELECT count(*) FROM serial_counters"), std::vector<std::string>{"0"});
    EXPECT_EQ(server::OwnerQuery(*db, "SELECT count(*) FROM serial_claims"), std::vector<std::string>{"0"});
  }
}

}  // namespace
}  // namespace tesvar::e2e

// TesvarCmd engineer set-password and reset-password: the password is
// asked, checked and kept only as a salted hash in machine scope.
#include "station_harness.h"



namespace tesvar::e2e {
namespace {



// The password lives in machine scope, outside any station folder, so it is cleared before and
// after each test; a leftover one would change what the next set-password asks.
class EngineerPasswordTest : public EnglishStationTest {
protected:
  void SetUp() override {
    EnglishStationTest::SetUp();
    ClearMachineScope();
  }
  void TearDown() override { ClearMachineScope(); }
};

std::string StoredHash() {
  const std::optional<std::wstring> value = MachineScopeValue(L"EngineerPassword");
  // Each wide character is narrowed to one byte, which loses nothing because the hash text is
  // ASCII. An absent value gives an empty string.
  return value ? std::string(value->begin(), value->end()) : std::string();
}

TEST_F(EngineerPasswordTest, IsSetChangedWithTheOldOneAndKeptOnlyAsAHash) {
  StationFolder folder("engineer_password");
  const std::string first = "Schicht-\xE5\xAF\x86\xE7\xA0\x81";  // Chinese text in UTF-8
  // With no password stored yet the input is only the new one and its repetition; afterwards the
  // old one comes first.
  const CommandResult set = RunTesvarCmdWithInput(folder, L"engineer set-password", first + "\r\n" + first + "\r\n");
  ASSERT_EQ(set.exitCode, 0u) << set.err;
  EXPECT_NE(set.err.find("The engineer password is set."), std::string::npos) << set.err;
  const std::string stored = StoredHash();
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
  EXPECT_EQ(stored.find("Schicht"), std::string::npos);

  // Each input is the old password, the new one and its repetition. 257 characters is one over the
  // limit, and input that ends at once counts as a wrong old password.
  const struct {
    std::string input;
    const char* message;
  } refused[] = {
      {"wrong\r\nnew\r\nnew\r\n", "The current engineer password is wrong"},
      {first + "\r\nnew\r\nold\r\n", "The two new passwords differ"},
      {first + "\r\n\r\n\r\n", "An empty password cannot be set"},
      {first + "\r\n" + std::string(257, 'x') + "\r\n" + std::string(257, 'x') + "\r\n", "longer than 256"},
      {"", "The current engineer password is wrong"},
  };
  for (const auto& c : refused) {
    const CommandResult run = RunTesvarCmdWithInput(folder, L"engineer set-password", c.input);
    EXPECT_EQ(run.exitCode, 3u) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // A refused change must leave the stored value exactly as it was.
    EXPECT_EQ(StoredHash(), stored) << c.message;
  }

  // Plain \n here and \r\n above: both line endings must give the same password, or the old one
  // would not match.
  const CommandResult changed = RunTesvarCmdWithInput(folder, L"engineer set-password", first + "\nsecond\nsecond\n");
  ASSERT_EQ(changed.exitCode, 0u) << changed.err;
  EXPECT_NE(StoredHash(), stored);
  for (const CommandResult* run : {&set, &changed}) {
    EXPECT_EQ(run->out.find("Schicht"), std::string::npos);
    EXPECT_EQ(run->err.find("second"), std::string::npos);
  }
}

// A damaged hash unlocks nothing, not even set-password: only an
// administrator's reset replaces it, and both are on the audit trail.
TEST_F(EngineerPasswordTest, ADamagedHashLocksUntilAnAdministratorResetsIt) {
  StationFolder folder("engineer_damaged");
  // Records and a database are switched on so that the audit trail has somewhere to go.
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", L"Production.db");
  SetEngineerPassword(folder, "first");
  // Written straight to machine scope, past the command, so the damage itself leaves no audit
  // line.
  SetMachineScopeValue(L"EngineerPassword", L"pbkdf2-sha256$1$00$00");
  const CommandResult refused = RunTesvarCmdWithInput(folder, L"engineer set-password", "fresh\nfresh\n");
  EXPECT_EQ(refused.exitCode, 3u) << refused.err;
  EXPECT_NE(refused.err.find("TesvarCmd engineer reset-password"), std::string::npos) << refused.err;
  EXPECT_EQ(StoredHash(), "pbkdf2-sha256$1$00$00");
  // Reset takes only the new password twice; the old one could not be checked against a damaged
  // hash.
  const CommandResult reset = RunTesvarCmdWithInput(folder, L"engineer reset-password", "fresh\nfresh\n");
  ASSERT_EQ(reset.exitCode, 0u) << reset.err;
  EXPECT_NE(reset.err.find("The engineer password is reset."), std::string::npos) << reset.err;
  EXPECT_EQ(StoredHash().rfind("pbkdf2-sha256$600000$", 0), 0u);
  const std::vector<std::string> audit = AuditLinesOf(folder);
  // One line for the first set and one for the reset; the refused attempt between them adds none.
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_NE(audit[0].find(",0,password_set,,"), std::string::npos) << audit[0];
  EXPECT_NE(audit[1].find(",0,password_reset,,"), std::string::npos) << audit[1];
}

}  // namespace
}  // namespace tesvar::e2e

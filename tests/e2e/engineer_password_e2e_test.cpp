// TesvarCmd engineer set-password: the password is asked, checked and kept
// only as a salted hash in the common application-data folder.
#include "station_harness.h"

#include <fstream>
#include <sstream>


namespace tesvar::e2e {
namespace {


// Feeds typed lines to the set-password command and compares the stored hash file, read whole as
// bytes, before and after each run. The first test goes from no password through five refused
// changes to an accepted one, and the second starts from a damaged file. The hash file lies
// outside the station folder, so the fixture removes it before and after each test.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class EngineerPasswordTest : public EnglishStationTest {
protected:
  void SetUp() override {
    EnglishStationTest::SetUp();
    fs::remove(EngineerPasswordFile());
  }
  void TearDown() override { fs::remove(EngineerPasswordFile()); }
};

TEST_F(EngineerPasswordTest, IsSetChangedWithTheOldOneAndKeptOnlyAsAHash) {
  StationFolder folder("engineer_password");
  const std::string first = "Schicht-\xE5\xAF\x86\xE7\xA0\x81";  // Chinese text in UTF-8
  // With no hash file there is no old password to give, so two lines are enough; the later changes
  // send three: old, new, new again.
  const CommandResult set = RunTesvarCmdWithInput(folder, L"engineer set-password", first + "\r\n" + first + "\r\n");
  ASSERT_EQ(set.exitCode, 0u) << set.err;
  EXPECT_NE(set.err.find("The engineer password is set."), std::string::npos) << set.err;
  const std::string stored = FileText(EngineerPasswordFile());
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
  EXPECT_EQ(stored.find("Schicht"), std::string::npos);

  // Each input is wrong in one way only: two equal blank lines do not differ but are empty, and
  // 257 characters are one over the limit. Input that ends at once counts as a wrong current
  // password.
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
    // Comparing the whole file shows that a refused change did not rewrite it.
    EXPECT_EQ(FileText(EngineerPasswordFile()), stored) << c.message;
  }

  // The password was set with CRLF line ends and is given here with LF, so the line end must not
  // become part of it.
  const CommandResult changed = RunTesvarCmdWithInput(folder, L"engineer set-password", first + "\nsecond\nsecond\n");
  ASSERT_EQ(changed.exitCode, 0u) << changed.err;
  EXPECT_NE(FileText(EngineerPasswordFile()), stored);
  for (const CommandResult* run : {&set, &changed}) {
    EXPECT_EQ(run->out.find("Schicht"), std::string::npos);
    EXPECT_EQ(run->err.find("second"), std::string::npos);
  }
}

TEST_F(EngineerPasswordTest, ADamagedHashFileIsReplacedWithoutTheOldPassword) {
  StationFolder folder("engineer_damaged");
  fs::create_directories(EngineerPasswordFile().parent_path());
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // command reads it.
  std::ofstream(EngineerPasswordFile(), std::ios::binary) << "pbkdf2-sha256$1$00$00\r\n";
  // If the old password were asked, the first line would be taken for it and the run refused.
  const CommandResult run = RunTesvarCmdWithInput(folder, L"engineer set-password", "fresh\nfresh\n");
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(FileText(EngineerPasswordFile()).rfind("pbkdf2-sha256$600000$", 0), 0u);
}

}  // namespace
}  // namespace tesvar::e2e

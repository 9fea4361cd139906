// TesvarCmd doctor on a good installation and on broken ones, and setup
// merge-settings on an installation copied by hand.
#include "station_harness.h"

#include "made_link.h"

#include <fstream>
#include <iterator>

namespace tesvar::e2e {
namespace {

// Reads the bytes as they stand, so line ends and UTF-16 text are compared untranslated. A file
// that cannot be opened gives an empty string rather than a failure, and the doctor cases below
// rely on that for a records file that was not made.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
// are handed over before a later TesvarCmd process opens the file.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A bench without delays whose records are on, with a records file made by
// one programmed chip.
void GoodBench(StationFolder& folder) {
  folder.QuickBench(L"0");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
}

// Programs one chip with the default project, which leaves a records file behind and also lines in
// the chip log. A failed ASSERT returns from this helper only, not from the test that called it.
void MakeRecords(StationFolder& folder) {
  const CommandResult run = RunTesvarCmd(folder, L"program");
  ASSERT_EQ(run.exitCode, 0u) << run.err;
}

// What the library's file says it is built for: the machine field of its
// COFF header, as an i686 build writes it.
void MarkAs32Bit(const fs::path& library) {
  std::string bytes = ReadAll(library);
  // The four bytes at 0x3C give the offset of the PE signature; the low two are enough for an
  // offset below 65536. Bytes 80 00 give 0x80. The casts keep a byte of 0x80 or more from being
  // sign-extended into the upper bits.
  const uint32_t pe = static_cast<unsigned char>(bytes[0x3C]) | static_cast<unsigned char>(bytes[0x3D]) << 8;
  // The machine field follows the four signature bytes, low byte first: with the signature at
  // 0x80, 4C goes to 0x84 and 01 to 0x85, which reads as 0x014C, i386.
  bytes[pe + 4] = '\x4C';
  bytes[pe + 5] = '\x01';
  WriteAll(library, bytes);
}

class InstallationTest : public EnglishStationTest {};

TEST_F(InstallationTest, DoctorPassesAGoodInstallation) {
  StationFolder folder("doctor_good");
  GoodBench(folder);
  MakeRecords(folder);
  const CommandResult run = RunTesvarCmd(folder, L"doctor");
  EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
  EXPECT_EQ(run.out.find("FAILED"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Every check passed."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Writers attached: QN-Writer"), std::string::npos) << run.out;
  // What opening reads, at any size; the whole file is for `records check`.
  EXPECT_NE(run.out.find("The production records open (format and schema checked; TesvarCmd records check reads"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("The whole check of the records took"), std::string::npos) << run.out;

  // The same bench again in machine-readable form. The expected text stops after the comma, so the
  // wording of the message is left open.
  const CommandResult json = RunTesvarCmd(folder, L"doctor --json");
  EXPECT_EQ(json.exitCode, 0u) << json.out;
  EXPECT_NE(json.out.find("{\"check\":\"writers\",\"passed\":true,"), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find("\"passed\":false"), std::string::npos) << json.out;
}

// Each row breaks one thing on an otherwise good bench, and doctor must exit with 3, print the
// fault and then its remedy, and leave the settings and records byte for byte as they were.
TEST_F(InstallationTest, DoctorNamesEachFaultAndItsFixAndChangesNothing) {
  struct Case {
    const char* name;
    // Runs after GoodBench and before the files are read for comparison, so its own damage is part
    // of the expected state.
    std::function<void(StationFolder&)> breakIt;
    const char* fault;
    const char* fix;
  };
  const Case cases[] = {
      {"doctor_no_brevant", [](StationFolder& f) { f.Remove(L"ZSystem\\Brevant.dll"); },
       "ZSystem\\Brevant.dll is missing.", "Copy the chip maker's library"},
      {"doctor_no_ordalis", [](StationFolder& f) { f.Remove(L"ZSystem\\Ordalis.dll"); },
       "ZSystem\\Ordalis.dll is missing.", "Copy the chip maker's library"},
      {"doctor_no_olvo", [](StationFolder& f) { f.Remove(L"ZSystem\\Olvo.dll"); }, "ZSystem\\Olvo.dll is missing.",
       "Copy the chip maker's library"},
      {"doctor_32_bit", [](StationFolder& f) { MarkAs32Bit(f.Dir() / L"ZSystem\\Ordalis.dll"); },
       "Ordalis.dll is a 32-bit library beside the 64-bit station.", "install the 32-bit station"},
      {"doctor_utf8",
       [](StationFolder& f) {
         // Replaces the whole file, so the [Production] section that GoodBench wrote goes too. The
         // Chinese titles matter: plain ASCII text has the same bytes in UTF-8 and would not show
         // the encoding.
         WriteAll(f.Dir() / L"Setting.ini",
                  "[Config]\r\nMCU=QN47M2208\r\n[Format]\r\n0=HEX\r\n1=DEC\r\n[Packages]\r\n0=QFN32\r\n"
                  "[English]\r\nIDS_TITLE=Station\r\n[Simplified Chinese]\r\nIDS_TITLE=\xE7\x83\xA7\xE5\xBD\x95\r\n"
                  "[Traditional Chinese]\r\nIDS_TITLE=\xE7\x87\x92\xE9\x8C\x84\r\n");
       },
       "Setting.ini is stored as UTF-8 (no BOM)", "UTF-16 LE (Unicode)"},
      {"doctor_missing_key",
       [](StationFolder& f) { f.SetIniValue(L"Setting.ini", L"Simplified Chinese", L"IDS_RECORDS_UNAVAILABLE", nullptr); },
       "Text keys are missing: Simplified Chinese: IDS_RECORDS_UNAVAILABLE", "TesvarCmd setup merge-settings"},
      // A folder nobody may create files in, even root.
      {"doctor_read_only_records",
       [](StationFolder& f) { f.SetIniValue(L"Setting.ini", L"Production", L"Database", L"Z:\\proc\\Production.db"); },
       "The records folder cannot be written: Z:\\proc", "Give the station's users the right"},
      {"doctor_damaged_records",
       [](StationFolder& f) {
         MakeRecords(f);
         std::string bytes = ReadAll(f.Dir() / L"Production.db");
         // More than 12288 bytes, so that the overwriting from 8192 on hits over 4096 bytes of
         // real content.
         ASSERT_GT(bytes.size(), 3 * 4096u);
         // Keeps the first 8192 bytes, so the file still begins as a records file, and fills the
         // rest with a repeatable pattern of values 0 to 250: byte 8192 becomes 243, the next one
         // 130.
         for (size_t i = 2 * 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
         WriteAll(f.Dir() / L"Production.db", bytes);
       },
       "The records file is damaged", "restore the last good backup"},
      {"doctor_no_writer", [](StationFolder& f) { f.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"Writers", L""); },
       "No writer is attached.", "Connect the writer by USB"},
  };
  for (const Case& c : cases) {
    StationFolder folder(c.name);
    GoodBench(folder);
    c.breakIt(folder);
    const std::string setting = ReadAll(folder.Dir() / L"Setting.ini");
    // Empty where the case made no records file; the comparison after the run then also catches
    // doctor writing one.
    const std::string records = ReadAll(folder.Dir() / L"Production.db");
    const CommandResult run = RunTesvarCmd(folder, L"doctor");
    EXPECT_EQ(run.exitCode, 3u) << c.name << ":\n" << run.out << run.err;
    const size_t fault = run.out.find(c.fault);
    EXPECT_NE(fault, std::string::npos) << c.name << ":\n" << run.out;
    // The search starts at the fault, so the remedy must come after it. If the fault was not
    // found, the whole output is searched, which shows whether the remedy is missing as well.
    EXPECT_NE(run.out.find(c.fix, fault == std::string::npos ? 0 : fault), std::string::npos) << c.name << ":\n" << run.out;
    EXPECT_EQ(ReadAll(folder.Dir() / L"Setting.ini"), setting) << c.name;
    EXPECT_EQ(ReadAll(folder.Dir() / L"Production.db"), records) << c.name;
    // Doctor must not make the writer act. The damaged-records case is let off because its own
    // MakeRecords programmed a chip, which is in the same log.
    EXPECT_TRUE(ReadChipLog(folder, "action").empty() || std::string(c.name) == "doctor_damaged_records") << c.name;
  }
}

TEST_F(InstallationTest, RecordsCheckReadsEveryPage) {
  StationFolder folder("records_check");
  GoodBench(folder);
  MakeRecords(folder);
  CommandResult run = RunTesvarCmd(folder, L"records check");
  EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
  EXPECT_NE(run.out.find("The production records are readable and intact"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("The whole check of the records took "), std::string::npos) << run.out;
  // Redirected: the report alone, no progress line.
  EXPECT_EQ(run.out.find("Reading every page"), std::string::npos) << run.out;
  std::string bytes = ReadAll(folder.Dir() / L"Production.db");
  // The same damage as in the doctor case, done after a passing check of this very file, so the
  // changed bytes alone account for the different result.
  for (size_t i = 2 * 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
  WriteAll(folder.Dir() / L"Production.db", bytes);
  run = RunTesvarCmd(folder, L"records check");
  EXPECT_EQ(run.exitCode, 3u) << run.out;
  EXPECT_NE(run.out.find("The records file is damaged"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("The whole check of the records took "), std::string::npos) << run.out;
}

TEST_F(InstallationTest, MergeSettingsAddsTheShippedKeysAndKeepsTheOldFile) {
  StationFolder folder("merge_settings");
  // The previous version's shape: no [Production], no records texts, and an
  // edit of this bench.
  const std::wstring old =
      L"[Config]\r\nMCU=QN47M2208\r\nVeskPackageDefault=QFN32\r\nVesk2PackageDefault=QFN32\r\n"
      L"AccessString=tesvar0station16\r\nProjectKey=k7q2m9x4w1z8c5v3\r\n; edited on this bench\r\n"
      L"[English]\r\nIDS_TITLE=Bench 7\r\n";
  folder.WriteSettingIni(old);
  // Read back from the disk rather than taken from the string above, since the backup is compared
  // in the stored encoding.
  const std::string before = ReadAll(folder.Dir() / L"Setting.ini");
  const CommandResult run = RunTesvarCmd(folder, L"setup merge-settings Setting.shipped.ini");
  EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
  std::vector<fs::path> backups;
  for (const auto& entry : fs::directory_iterator(folder.Dir())) {
    if (entry.path().extension() == L".bak") backups.push_back(entry.path());
  }
  // The test does not know the backup's name, so it goes by the extension. Exactly one must exist
  // before backups[0] is used.
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(ReadAll(backups[0]), before);
  EXPECT_NE(run.err.find(backups[0].filename().string()), std::string::npos) << run.err;
  wchar_t value[256] = L"";
  // A full path is needed: the profile functions look for a bare file name in the Windows
  // directory.
  const std::wstring ini = (folder.Dir() / L"Setting.ini").wstring();
  // The empty default makes a missing key read as empty text, so a value left in the buffer by an
  // earlier call cannot pass for this one.
  GetPrivateProfileStringW(L"English", L"IDS_TITLE", L"", value, 256, ini.c_str());
  EXPECT_EQ(std::wstring(value), L"Bench 7");
  GetPrivateProfileStringW(L"Production", L"Records", L"", value, 256, ini.c_str());
  EXPECT_EQ(std::wstring(value), L"on");
  GetPrivateProfileStringW(L"Traditional Chinese", L"IDS_RECORDS_UNAVAILABLE", L"", value, 256, ini.c_str());
  EXPECT_NE(std::wstring(value), L"");
  const std::string after = ReadAll(folder.Dir() / L"Setting.ini");
  // The byte order mark of UTF-16 LE: the merged file must stay in the encoding that doctor asks
  // for.
  EXPECT_EQ(after.substr(0, 2), "\xFF\xFE");
  // The bench's own comment line must survive, not just its keys. The length 12 is six letters of
  // two bytes; without it the string would end at the first zero byte and match any "e".
  EXPECT_NE(after.find(std::string("e\0d\0i\0t\0e\0d\0", 12)), std::string::npos);

  // A second merge finds nothing to add and must leave the file byte for byte the same.
  const CommandResult again = RunTesvarCmd(folder, L"setup merge-settings Setting.shipped.ini");
  EXPECT_EQ(again.exitCode, 0u) << again.err;
  EXPECT_EQ(ReadAll(folder.Dir() / L"Setting.ini"), after);
}

// A Setting.ini that is a link to another file: the merge says so and
// changes neither the link's file nor anything beside it.
TEST_F(InstallationTest, MergeSettingsRefusesASettingIniThatIsALink) {
  StationFolder folder("merge_settings_link");
  const fs::path real = folder.Dir() / L"Elsewhere.ini";
  // The real file moves away first, which frees the name Setting.ini for the link.
  fs::rename(folder.Dir() / L"Setting.ini", real);
  const std::string before = ReadAll(real);
  ASSERT_TRUE(test::MakeLink(real.wstring(), (folder.Dir() / L"Setting.ini").wstring(), false));
  const CommandResult run = RunTesvarCmd(folder, L"setup merge-settings Setting.shipped.ini");
  std::vector<fs::path> backups;
  for (const auto& entry : fs::directory_iterator(folder.Dir())) {
    if (entry.path().extension() == L".bak") backups.push_back(entry.path());
  }
  // The link goes after the folder was scanned and before the checks, so it is removed whatever
  // they find.
  test::RemoveLink((folder.Dir() / L"Setting.ini").wstring());
  EXPECT_EQ(run.exitCode, 3u) << run.out << run.err;
  EXPECT_NE(run.err.find("Setting.ini is a link (a junction, a symbolic link or a second name of another file)"),
            std::string::npos)
      << run.err;
  // Read under its own name, as the link is gone by now.
  EXPECT_EQ(ReadAll(real), before);
  EXPECT_TRUE(backups.empty());
}

}  // namespace
}  // namespace tesvar::e2e

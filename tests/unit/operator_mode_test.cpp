/*
 * Checks the rules that keep an operator from changing what chips get, and the traces that show
 * when those values changed. CommandAllowed decides by mode and sign-in, EngineerSession keeps the
 * sign-in with its lock and idle limit, and ReadOperatorConfig takes both settings from the ini
 * file. The fingerprint condenses a project's values into a short text, and the settings tests
 * compare what one start kept with what the next one reads. Times are plain millisecond arguments
 * and digests are simple substitutes, so no test waits or needs the platform's cryptography.
 */
#include <gtest/gtest.h>

#include "common/utf8_text.h"
#include "core/bench_locks.h"
#include "core/engineer_session.h"
#include "core/operator_config.h"
#include "core/production_settings_seen.h"
#include "core/project_fingerprint.h"
#include "fake_ini_reader.h"

namespace tesvar {
namespace {

using core::BenchCommand;

// Whatever changes the chips' contents waits for an engineer; running,
// reading and protecting the chip never do. Off, nothing is locked.
TEST(BenchLocks, TableOfCommandsByModeAndSignIn) {
  struct Row {
    BenchCommand command;
    bool lockedForOperator;
  };
  // The table is written out by hand, so a new command is tested only once it has a row here.
  const Row rows[] = {
      {BenchCommand::ProgramAndLock, false},      {BenchCommand::ChooseLanguage, false},
      {BenchCommand::ChooseBuzzer, false},        {BenchCommand::ReadUserGuide, false},
      {BenchCommand::ShowAbout, false},           {BenchCommand::ExportRecords, false},
      {BenchCommand::AcceptNextFreeSerial, false}, {BenchCommand::EditCode, true},
      {BenchCommand::EditSerial, true},           {BenchCommand::ChooseCodeFormat, true},
      {BenchCommand::ChooseSerialFormat, true},   {BenchCommand::SwitchAutoIncrement, true},
      {BenchCommand::OpenProject, true},          {BenchCommand::SaveProject, true},
      {BenchCommand::SaveProjectAs, true},        {BenchCommand::SelectPackage, true},
      {BenchCommand::ResetCounters, true},
  };
  for (const Row& row : rows) {
    const int id = static_cast<int>(row.command);
    // The flags are operator mode and engineer signed in. Three of the four combinations allow
    // every command; only mode on with nobody signed in looks at the row.
    EXPECT_TRUE(core::CommandAllowed(row.command, {false, false})) << id;
    EXPECT_TRUE(core::CommandAllowed(row.command, {false, true})) << id;
    EXPECT_TRUE(core::CommandAllowed(row.command, {true, true})) << id;
    EXPECT_EQ(core::CommandAllowed(row.command, {true, false}), !row.lockedForOperator) << id;
  }
}

TEST(EngineerSession, FiveWrongPasswordsLockTheSignInForAMinute) {
  core::EngineerSession session;
  // Four refusals are one short of the limit; the fifth, at 2000, starts the lock, which is
  // therefore counted from 2000 and not from the first mistake.
  for (int i = 0; i < 4; ++i) session.Refused(1000);
  EXPECT_EQ(session.LockRemainingMs(1000), 0u);
  session.Refused(2000);
  EXPECT_EQ(session.LockRemainingMs(2000), core::kSignInLockMs);
  // The right password during the lock is not even tried.
  session.Accepted(30000);
  EXPECT_FALSE(session.SignedIn());
  // The lock's end is exclusive: one millisecond is left just before it, and at the end itself a
  // sign-in is possible again.
  EXPECT_EQ(session.LockRemainingMs(2000 + core::kSignInLockMs - 1), 1u);
  EXPECT_EQ(session.LockRemainingMs(2000 + core::kSignInLockMs), 0u);
  // The lock's end forgives the five: one more wrong password does not lock.
  session.Refused(70000);
  EXPECT_EQ(session.LockRemainingMs(70000), 0u);
  session.Accepted(71000);
  EXPECT_TRUE(session.SignedIn());
}

// Eight passwords are refused in all, but never five without a right one between them, so no lock
// starts.
TEST(EngineerSession, ARightPasswordForgivesEarlierMistakes) {
  core::EngineerSession session;
  for (int i = 0; i < 4; ++i) session.Refused(10);
  session.Accepted(20);
  session.SignOut();
  for (int i = 0; i < 4; ++i) session.Refused(30);
  EXPECT_EQ(session.LockRemainingMs(30), 0u);
}

// A clock set back during the lock neither ends it nor makes it endless.
TEST(EngineerSession, AClockSetBackRestartsTheLock) {
  core::EngineerSession session;
  for (int i = 0; i < 5; ++i) session.Refused(500000);
  // This call also changes the session: seeing a time before the lock's start, it starts the lock
  // again from 100. The next line relies on that, so the two can't be swapped.
  EXPECT_EQ(session.LockRemainingMs(100), core::kSignInLockMs);
  EXPECT_EQ(session.LockRemainingMs(100 + core::kSignInLockMs), 0u);
}

TEST(EngineerSession, IdleEngineerIsSignedOutInputKeepsTheSession) {
  core::EngineerSession session(600000);
  // With nobody signed in there is nothing to end, however late it is.
  EXPECT_FALSE(session.SignOutIfIdle(10'000'000));
  session.Accepted(1000);
  // The idle time runs from the last input: 500000 + 600000 = 1100000. Without this call the
  // session would already end at 1000 + 600000 = 601000.
  session.Input(500000);
  EXPECT_FALSE(session.SignOutIfIdle(1099999));
  EXPECT_TRUE(session.SignOutIfIdle(1100000));
  EXPECT_FALSE(session.SignedIn());
  // True is returned only by the call that ends the session, so a caller can act on it once.
  EXPECT_FALSE(session.SignOutIfIdle(9'000'000));

  // An idle limit of 0 turns the automatic sign-out off; it does not mean signing out at once.
  core::EngineerSession never(0);
  never.Accepted(0);
  EXPECT_FALSE(never.SignOutIfIdle(UINT64_MAX));
}

TEST(OperatorConfig, OffUnlessOnAndSignOutSecondsWithinADay) {
  struct Row {
    const char16_t* mode;
    const char16_t* seconds;
    bool operatorMode;
    uint64_t idleMs;
  };
  // Only "on", in either case, switches the mode on. Seconds from 0 to 86400 are taken, spaces
  // around them ignored, and become milliseconds: 60 gives 60000. A value outside the range or not
  // wholly a number falls back to the default and is not clamped, so 86401 does not become a day.
  // The two settings are read independently of each other.
  const Row rows[] = {
      {nullptr, nullptr, false, core::kDefaultIdleSignOutMs},
      {u"on", u"60", true, 60000},
      {u"ON", u"0", true, 0},
      {u"off", u"86400", false, 86400000},
      {u"yes", u"86401", false, core::kDefaultIdleSignOutMs},
      {u"on", u"-5", true, core::kDefaultIdleSignOutMs},
      {u"on", u"10 minutes", true, core::kDefaultIdleSignOutMs},
      {u"on", u" 30 ", true, 30000},
  };
  for (const Row& row : rows) {
    testing::FakeIniReader ini;
    // A null leaves the key out of the ini file altogether, which is not the same as setting it to
    // an empty text.
    if (row.mode != nullptr) ini.Set(u"Production", u"OperatorMode", row.mode);
    if (row.seconds != nullptr) ini.Set(u"Production", u"EngineerSignOutSeconds", row.seconds);
    const core::OperatorConfig config = core::ReadOperatorConfig(ini, u"Setting.ini");
    EXPECT_EQ(config.operatorMode, row.operatorMode) << (row.mode ? ToUtf8(row.mode) : "none");
    EXPECT_EQ(config.idleSignOutMs, row.idleMs) << (row.seconds ? ToUtf8(row.seconds) : "none");
  }
}

// Records what was hashed; an FNV-1a sum of every byte stands in for the
// platform's digest, so that a changed input changes the first bytes.
class RecordingDigest final : public core::IDigest {
public:
  bool Sha256(std::string_view bytes, std::vector<uint8_t>& digest) override {
    // Stored before the failure check, so the input is on record even when the digest fails.
    last = std::string(bytes);
    if (fail) return false;
    uint64_t sum = 14695981039346656037u;
    for (const char c : bytes) sum = (sum ^ static_cast<uint8_t>(c)) * 1099511628211u;
    // The result has the 32 bytes of a real SHA-256, but only the first eight carry the sum,
    // lowest byte first; the rest stay zero. A fingerprint taken from the end would not change
    // with the input.
    digest.assign(32, 0);
    for (size_t i = 0; i < 8; ++i) digest[i] = static_cast<uint8_t>(sum >> (8 * i));
    return true;
  }
  std::string last;
  bool fail = false;
};

TEST(ProjectFingerprint, CoversTheProductNotTheSerialNorTheCodesSpelling) {
  // Hexadecimal 4D2 is 1234, so this project and the decimal one below hold the same code in two
  // spellings.
  core::ProjectValues hex{u"00000000000004D2", u"0000001", 0, 1, true, u"QFN32", u"QFN32"};
  core::ProjectValues decimal = hex;
  decimal.code = u"1234";
  decimal.codeFormat = 1;
  EXPECT_EQ(core::FingerprintInput(hex),
            "code=1234\ncodeFormat=0\nsnFormat=1\nautoIncrement=1\nvesk=QFN32\nvesk2=QFN32\n");
  // The code line is decimal in both inputs; it is the codeFormat line that tells them apart.
  EXPECT_NE(core::FingerprintInput(hex), core::FingerprintInput(decimal));

  RecordingDigest digest;
  core::ProjectValues otherSerial = hex;
  otherSerial.serial = u"0000999";
  const Text fingerprint = core::ProjectFingerprint(digest, hex);
  EXPECT_EQ(fingerprint.size(), 8u);
  EXPECT_EQ(fingerprint.find_first_not_of(u"0123456789abcdef"), Text::npos);
  EXPECT_EQ(core::ProjectFingerprint(digest, otherSerial), fingerprint);
  // The unary plus turns each lambda into a plain function pointer. Without it the four would have
  // different types and could not share one list.
  for (auto change : {+[](core::ProjectValues& v) { v.code = u"00000000000004D3"; },
                      +[](core::ProjectValues& v) { v.snFormat = 0; },
                      +[](core::ProjectValues& v) { v.autoIncrement = false; },
                      +[](core::ProjectValues& v) { v.vesk2Package = u"SOP16"; }}) {
    // Each change starts from a fresh copy, so a differing fingerprint is due to that one value.
    core::ProjectValues changed = hex;
    change(changed);
    EXPECT_NE(core::ProjectFingerprint(digest, changed), fingerprint) << core::FingerprintInput(changed);
  }
  digest.fail = true;
  // A failed digest gives an empty text, which can't be mistaken for the eight digits of a real
  // fingerprint.
  EXPECT_EQ(core::ProjectFingerprint(digest, hex), u"");
}

// A [Production] setting changed between two starts is named with its old
// and new value; the database password never reaches the kept text.
TEST(ProductionSettingsSeen, ChangesBetweenStartsWithoutTheDatabasePassword) {
  testing::FakeIniReader ini;
  ini.Set(u"Production", u"SerialGuard", u"on");
  ini.Set(u"Production", u"Database", u"Driver={PostgreSQL Unicode};Server=line;PWD=s3cret");
  const Text seen = core::SeenSettingsText(core::ProductionSettingsNow(ini, u"Setting.ini"));
  EXPECT_EQ(seen.find(u"s3cret"), Text::npos);
  // An empty kept text stands for a first start: there is nothing to compare with, so no setting
  // counts as changed.
  EXPECT_TRUE(core::SettingsChangedSince(u"", core::ProductionSettingsNow(ini, u"Setting.ini")).empty());
  EXPECT_TRUE(core::SettingsChangedSince(seen, core::ProductionSettingsNow(ini, u"Setting.ini")).empty());

  ini.Set(u"Production", u"SerialGuard", u"off");
  ini.Set(u"Production", u"Database", u"Driver={PostgreSQL Unicode};Server=line;PWD=an0ther");
  ini.Set(u"Production", u"OperatorMode", u"on");
  const std::vector<core::SettingChange> changes =
      core::SettingsChangedSince(seen, core::ProductionSettingsNow(ini, u"Setting.ini"));
  // Three values were set, but only two changes are reported, because the new database password is
  // in neither text. OperatorMode was unset before and still counts, as it was already among the
  // watched keys.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].key, u"SerialGuard");
  EXPECT_EQ(changes[0].oldValue, u"on");
  EXPECT_EQ(changes[0].newValue, u"off");
  EXPECT_EQ(changes[1].key, u"OperatorMode");
  EXPECT_EQ(changes[1].newValue, u"on");
}

// The [Config] values that decide what a chip gets are watched too; its keys
// only as a digest. A key the last start did not watch is no change.
TEST(ProductionSettingsSeen, ConfigValuesAreWatchedAndItsKeysOnlyAsADigest) {
  struct Sha256OfNothingButLength final : core::IDigest {
    bool Sha256(std::string_view bytes, std::vector<uint8_t>& digest) override {
      // Every byte is the input's length, which makes the expected digits easy to work out: 16
      // characters give 0x10 and 7 give 0x07. Two values of the same length would look unchanged,
      // so the test's values must differ in length.
      digest.assign(32, static_cast<uint8_t>(bytes.size()));
      return true;
    }
  } digest;
  testing::FakeIniReader ini;
  ini.Set(u"Config", u"VeskPackageDefault", u"QFN32");
  ini.Set(u"Config", u"AccessString", u"tesvar0station16");
  const core::SettingValues before = core::ProductionSettingsNow(ini, u"Setting.ini", &digest);
  const Text seen = core::SeenSettingsText(before);
  EXPECT_EQ(seen.find(u"tesvar0station16"), Text::npos) << "the access string is a secret";
  // Sixteen digits are kept, the first eight bytes of the digest. Keys from [Config] carry their
  // section's name, while those from [Production] stand without one.
  EXPECT_NE(seen.find(u"Config.AccessString=1010101010101010"), Text::npos);

  ini.Set(u"Config", u"VeskPackageDefault", u"QFN48");
  ini.Set(u"Config", u"AccessString", u"another");
  const std::vector<core::SettingChange> changes =
      core::SettingsChangedSince(seen, core::ProductionSettingsNow(ini, u"Setting.ini", &digest));
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].key, u"Config.VeskPackageDefault");
  EXPECT_EQ(changes[0].oldValue, u"QFN32");
  EXPECT_EQ(changes[0].newValue, u"QFN48");
  EXPECT_EQ(changes[1].key, u"Config.AccessString");
  EXPECT_EQ(changes[1].newValue, u"0707070707070707");

  // What an older station kept had no [Config] values: nothing changed.
  EXPECT_TRUE(core::SettingsChangedSince(u"Records=\n", core::ProductionSettingsNow(ini, u"Setting.ini", &digest))
                  .empty());
}

}  // namespace
}  // namespace tesvar

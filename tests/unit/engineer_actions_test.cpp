// The engineer commands that change machine scope, with a fake computer:
// its elevation, its stored values and the console's typed lines.
#include "cmd/engineer_actions.h"

#include <gtest/gtest.h>

#include <deque>

#include "app/engineer_check.h"
#include "app/sign_in_throttle.h"
#include "cmd/exit_codes.h"
#include "common/utf8_text.h"

namespace tesvar::cmd {
namespace {

// Checks the commands that change the engineer password, the released project and the machine
// settings, all against fakes in memory. A test queues console lines with Type, builds the ports
// with Ports and calls a command; the exit code, the machine's values, the messages said and the
// audit trail then show what happened. The fixture holds all of this state, so a second command in
// the same test meets the password, wrong guesses and unread lines that the first one left. The
// crypto fake is a cheap, repeatable mix that also counts its derivations.
class FakeCrypto final : public IPasswordCrypto {
public:
  // The same password, salt, iteration count and length give the same bytes, which a later check
  // against the stored hash relies on. The index is added to each character before mixing: "ab"
  // XORs 0x61 into out[0] and 0x62 + 1 = 0x63 into out[1]. length is the divisor, so it must be
  // above 0 when there is anything to mix.
  bool Derive(std::string_view password, const std::vector<uint8_t>& salt, uint32_t iterations, size_t length,
              std::vector<uint8_t>& out) override {
    ++derivations;
    out.assign(length, static_cast<uint8_t>(iterations));
    for (size_t i = 0; i < password.size(); ++i) out[i % length] ^= static_cast<uint8_t>(password[i] + i);
    for (size_t i = 0; i < salt.size(); ++i) out[(i * 7) % length] ^= salt[i];
    return true;
  }
  // The counter goes up before it is used, so the first draw is filled with 1 and the second with
  // 2, and two salts drawn in a row differ. Only the low byte is kept: draw 256 is filled with 0.
  bool Random(size_t length, std::vector<uint8_t>& out) override {
    out.assign(length, static_cast<uint8_t>(++draws));
    return true;
  }
  int draws = 0;
  int derivations = 0;
};

// The write methods do not look at elevated, so nothing here stops a command that skips the check;
// it would show as a changed value.
class FakeMachine final : public IMachineScope {
public:
  MachineValues Values() const override { return values; }
  // Keeps three states apart: no text is None, text that ParsePasswordHash rejects is Damaged, and
  // hash is filled in only for Set.
  StoredPassword ReadPassword(PasswordHash& hash) const override {
    if (passwordText.empty()) return StoredPassword::None;
    const std::optional<PasswordHash> parsed = ParsePasswordHash(passwordText);
    if (!parsed) return StoredPassword::Damaged;
    hash = *parsed;
    return StoredPassword::Set;
  }
  bool Elevated() const override { return elevated; }
  bool WritePassword(const PasswordHash& hash) override {
    passwordText = FormatPasswordHash(hash);
    return true;
  }
  bool WriteReleased(const ReleasedProject& project) override {
    values.released = project;
    return true;
  }
  // An empty value removes the setting, which for the two switches is a third state beside true
  // and false.
  bool WriteValue(MachineValue which, TextView value) override {
    const std::optional<bool> onOff = value.empty() ? std::nullopt : OnOffValue(value);
    if (which == MachineValue::OperatorMode) values.operatorMode = onOff;
    if (which == MachineValue::Records) values.records = onOff;
    if (which == MachineValue::Database) values.database = value.empty() ? std::nullopt : std::optional<Text>(Text(value));
    return true;
  }
  std::vector<uint64_t> SignInFailures() const override { return failures; }
  void AddSignInFailure(uint64_t utcMs) override { failures.push_back(utcMs); }
  void ForgetSignInFailures() override { failures.clear(); }

  bool elevated = true;
  std::string passwordText;
  MachineValues values;
  std::vector<uint64_t> failures;
};

class ScriptedConsole final : public IEngineerConsole {
public:
  // Each prompt takes one line, and an empty queue answers nullopt instead of blocking. What stays
  // in typed therefore shows how far a command got with its questions.
  std::optional<Text> AskHidden(const char16_t*) override {
    if (typed.empty()) return std::nullopt;
    Text line = typed.front();
    typed.pop_front();
    return line;
  }
  void Say(const char16_t* key, TextView parameter) override { said.push_back(Text(key) + u"|" + Text(parameter)); }
  void Forget(Text& secret) override { secret.assign(secret.size(), u'\0'); }
  bool Said(const char16_t* key) const {
    for (const Text& line : said) {
      // The bar that Say puts after the key is part of the match, so a key is not found in a
      // longer one: IDS_ENGINEER_PASSWORD does not match IDS_ENGINEER_PASSWORD_WRONG.
      if (line.rfind(Text(key) + u"|", 0) == 0) return true;
    }
    return false;
  }

  std::deque<Text> typed;
  std::vector<Text> said;
};

constexpr uint64_t kNow = 1800000000000;

class EngineerActionsTest : public ::testing::Test {
protected:
  // The lambdas hold this and read now at each call, so ports built early in a test still follow a
  // clock moved later. They must not outlive the fixture.
  EngineerPorts Ports() {
    return EngineerPorts{machine, crypto, console,
                         [this](bool engineer, const char* event, const Text& oldValue, const Text& newValue) {
                           audited.push_back({engineer, event});
                           values.push_back(ToUtf8(oldValue) + " -> " + ToUtf8(newValue));
                         },
                         [this] { return now; }};
  }
  void Type(std::initializer_list<const char16_t*> lines) {
    for (const char16_t* line : lines) console.typed.emplace_back(line);
  }
  // Puts the hash straight into the machine, past the commands, so it takes no typed lines and
  // leaves no audit event.
  void SetPassword(const char16_t* password) {
    machine.passwordText = FormatPasswordHash(*HashNewPassword(crypto, password));
  }
  // Runs the real check with its side effects: a refused password joins the machine's failures and
  // uses up a free try, so the number of calls in a test matters.
  bool Accepts(const char16_t* password) {
    return CheckEngineerPassword(machine, crypto, password, now).outcome == EngineerCheck::Accepted;
  }

  FakeMachine machine;
  FakeCrypto crypto;
  ScriptedConsole console;
  std::vector<std::pair<bool, std::string>> audited;
  std::vector<std::string> values;  // of each audited event, old -> new
  uint64_t now = kNow;
};

TEST_F(EngineerActionsTest, EveryMachineChangeAsksForElevationFirstAndChangesNothing) {
  SetPassword(u"old");
  const std::string stored = machine.passwordText;
  machine.elevated = false;
  EngineerPorts ports = Ports();
  const std::function<int()> commands[] = {
      [&] { return SetEngineerPassword(ports); },
      [&] { return ResetEngineerPassword(ports); },
      [&] { return ReleaseProject(ports, u"C:\\L.wqf", [] { return ReleasedProject{u"C:\\L.wqf", u"12345678"}; }); },
      [&] { return SetMachineValue(ports, MachineValue::OperatorMode, u"off"); },
  };
  for (const auto& command : commands) {
    // Cleared for each command, or the first one's message would satisfy the check for the others.
    console.said.clear();
    Type({u"old", u"new", u"new"});
    EXPECT_EQ(command(), kExitSetUp);
    EXPECT_TRUE(console.Said(u"IDS_ENGINEER_NEEDS_ELEVATION"));
    EXPECT_EQ(console.typed.size(), 3u) << "nothing was asked";
    console.typed.clear();
  }
  EXPECT_EQ(machine.passwordText, stored);
  EXPECT_FALSE(machine.values.released.has_value());
  EXPECT_FALSE(machine.values.operatorMode.has_value());
  EXPECT_TRUE(audited.empty());
}

TEST_F(EngineerActionsTest, SettingNeedsTheCurrentPasswordAndIsAnAuditEvent) {
  Type({u"first", u"first"});
  EngineerPorts ports = Ports();
  ASSERT_EQ(SetEngineerPassword(ports), kExitOk);
  EXPECT_TRUE(Accepts(u"first"));
  Type({u"guess", u"mine", u"mine"});
  EXPECT_EQ(SetEngineerPassword(ports), kExitSetUp);
  EXPECT_TRUE(console.Said(u"IDS_ENGINEER_PASSWORD_WRONG"));
  EXPECT_FALSE(Accepts(u"mine"));
  // Lines that the refused command left unread would otherwise be taken as the current password by
  // the next one.
  console.typed.clear();
  Type({u"first", u"second", u"second"});
  ASSERT_EQ(SetEngineerPassword(ports), kExitOk);
  EXPECT_TRUE(Accepts(u"second"));
  EXPECT_FALSE(Accepts(u"first"));
  // The first had no password to prove; the change did.
  const std::vector<std::pair<bool, std::string>> expected = {{false, "password_set"}, {true, "password_set"}};
  EXPECT_EQ(audited, expected);
}

TEST_F(EngineerActionsTest, ADamagedPasswordLocksUntilAnAdministratorResetsIt) {
  // One text has the look of a stored hash, the other does not. Both must count as damaged and not
  // as no password, or anyone could set a new one.
  for (const std::string& damaged : {std::string("pbkdf2-sha256$1$00$00\r\n"), std::string("aaaaaaaaaaaaaaaa")}) {
    machine.passwordText = damaged;
    for (const char16_t* guess : {u"", u"aaaaaaaaaaaaaaaa", u"x"}) {
      EXPECT_EQ(CheckEngineerPassword(machine, crypto, guess, now).outcome, EngineerCheck::Damaged);
    }
    console.said.clear();
    Type({u"mine", u"mine", u"mine"});
    EngineerPorts ports = Ports();
    EXPECT_EQ(SetEngineerPassword(ports), kExitSetUp);
    EXPECT_TRUE(console.Said(u"IDS_ENGINEER_PASSWORD_DAMAGED"));
    EXPECT_EQ(machine.passwordText, damaged);
    EXPECT_EQ(ReleaseProject(ports, u"C:\\L.wqf", [] { return ReleasedProject{u"C:\\L.wqf", u"1"}; }), kExitSetUp);
    EXPECT_FALSE(machine.values.released.has_value());
    console.typed.clear();
  }
  // Six wrong guesses in the last few milliseconds must not hold up the reset, which is given the
  // new password twice and no old one.
  machine.failures = {kNow - 1, kNow - 2, kNow - 3, kNow - 4, kNow - 5, kNow - 6};
  Type({u"fresh", u"fresh"});
  EngineerPorts ports = Ports();
  ASSERT_EQ(ResetEngineerPassword(ports), kExitOk);
  EXPECT_TRUE(console.Said(u"IDS_ENGINEER_PASSWORD_RESET"));
  EXPECT_TRUE(Accepts(u"fresh"));
  EXPECT_TRUE(machine.failures.empty()) << "the old password's wrong guesses are gone";
  ASSERT_EQ(audited.size(), 1u);
  EXPECT_EQ(audited[0], std::make_pair(false, std::string("password_reset")));
}

TEST_F(EngineerActionsTest, WrongPasswordsAreKeptAndTheWaitComesBeforeAnyTry) {
  SetPassword(u"right");
  for (int i = 0; i < static_cast<int>(kFreeWrongPasswords); ++i) {
    EXPECT_EQ(CheckEngineerPassword(machine, crypto, u"guess", now).outcome, EngineerCheck::Refused);
    now += 100;
  }
  EXPECT_EQ(machine.failures.size(), kFreeWrongPasswords);
  const int derived = crypto.derivations;
  // The right password is used on purpose: during the wait it is held like a wrong one, without a
  // derivation and without adding to the failures.
  const EngineerCheckResult held = CheckEngineerPassword(machine, crypto, u"right", now);
  EXPECT_EQ(held.outcome, EngineerCheck::Wait);
  EXPECT_GT(held.waitMs, 0u);
  EXPECT_EQ(crypto.derivations, derived) << "the password was not even derived";
  EXPECT_EQ(machine.failures.size(), kFreeWrongPasswords);
  Type({u"right", u"new", u"new"});
  EngineerPorts ports = Ports();
  EXPECT_EQ(SetEngineerPassword(ports), kExitSetUp);
  EXPECT_TRUE(console.Said(u"IDS_ENGINEER_PASSWORD_WAIT"));
  // Exactly the announced wait is enough, and the tries made meanwhile must not have lengthened
  // it.
  now += held.waitMs;
  EXPECT_TRUE(Accepts(u"right"));
}

TEST_F(EngineerActionsTest, ReleasingNeedsThePasswordAndAProjectTheStationReads) {
  EngineerPorts ports = Ports();
  const auto good = [] { return std::optional<ReleasedProject>(ReleasedProject{u"C:\\L.wqf", u"0badcafe"}); };
  EXPECT_EQ(ReleaseProject(ports, u"C:\\L.wqf", good), kExitSetUp);
  EXPECT_TRUE(console.Said(u"IDS_OPERATOR_MODE_NO_PASSWORD"));
  SetPassword(u"right");
  Type({u"wrong"});
  EXPECT_EQ(ReleaseProject(ports, u"C:\\L.wqf", good), kExitSetUp);
  Type({u"right"});
  EXPECT_EQ(ReleaseProject(ports, u"C:\\Bad.wqf", [] { return std::optional<ReleasedProject>(); }), kExitSetUp);
  EXPECT_TRUE(console.Said(u"IDS_RELEASED_PROJECT_UNREADABLE"));
  EXPECT_FALSE(machine.values.released.has_value());
  Type({u"right"});
  ASSERT_EQ(ReleaseProject(ports, u"C:\\L.wqf", good), kExitOk);
  ASSERT_TRUE(machine.values.released.has_value());
  EXPECT_EQ(machine.values.released->path, u"C:\\L.wqf");
  EXPECT_EQ(machine.values.released->fingerprint, u"0badcafe");
  // Only the release that was made is on the trail, with what it replaced.
  ASSERT_EQ(audited.size(), 1u);
  EXPECT_EQ(audited[0], std::make_pair(true, std::string("project_released")));
  // Nothing was released before, so the old side is blank; the new side is the path, a space and
  // the fingerprint.
  EXPECT_EQ(values[0], " -> C:\\L.wqf 0badcafe");
}

TEST_F(EngineerActionsTest, MachineSettingsNeedThePasswordOnceOneIsSet) {
  EngineerPorts ports = Ports();
  ASSERT_EQ(SetMachineValue(ports, MachineValue::OperatorMode, u"on"), kExitOk);
  EXPECT_EQ(machine.values.operatorMode, std::optional<bool>(true));
  SetPassword(u"right");
  Type({u"wrong"});
  EXPECT_EQ(SetMachineValue(ports, MachineValue::OperatorMode, u"off"), kExitSetUp);
  EXPECT_EQ(machine.values.operatorMode, std::optional<bool>(true));
  Type({u"right"});
  ASSERT_EQ(SetMachineValue(ports, MachineValue::OperatorMode, u""), kExitOk);
  EXPECT_FALSE(machine.values.operatorMode.has_value());
  Type({u"right"});
  ASSERT_EQ(SetMachineValue(ports, MachineValue::Database, u"Driver={PostgreSQL Unicode};Server=line;PWD=s3cret"),
            kExitOk);
  // Three events for four calls, since the wrong password left none. The flag turns true once a
  // password had to be proved.
  const std::vector<std::pair<bool, std::string>> events = {
      {false, "machine_setting"}, {true, "machine_setting"}, {true, "machine_setting"}};
  EXPECT_EQ(audited, events);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], "OperatorMode= -> OperatorMode=on");
  EXPECT_EQ(values[1], "OperatorMode=on -> OperatorMode=");
  // The trail shows that the database setting changed but must not carry the password inside the
  // connection text.
  EXPECT_EQ(values[2].find("s3cret"), std::string::npos) << values[2];
  EXPECT_EQ(values[2].rfind("Database= -> Database=", 0), 0u) << values[2];
}

}  // namespace
}  // namespace tesvar::cmd

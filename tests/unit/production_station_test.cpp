/*
 * Exercises a ProductionStation on fake devices and a fake view, with the window's messages
 * replaced by plain calls. All but one case go through a fixture: Initialise brings the station
 * up, Press takes it through a whole run, and DeliverPosted hands over a repeated preparation. The
 * order of calls matters, because State() decides whether a preparation, a run or a close may go
 * ahead and can hold a writer change until the current step ends. The expectations read what the
 * fakes recorded, such as executed actions, messages and the button.
 */
#include <gtest/gtest.h>

#include "actions/action_table.h"
#include "fake_station.h"

namespace tesvar {
namespace {

using core::StationPhase;
using core::WriterChange;
using testing::FakeDevices;
using testing::FakeView;
using testing::MakeWriter;

// Drives the core the way the window's message handling does, with the
// action thread run inline.
class StationFixture : public ::testing::Test {
protected:
  FakeDevices devices;
  FakeView view;
  // Declared after both fakes, because members are constructed in declaration order and this
  // initializer uses them.
  core::ProductionStation station{devices, view, view};

  // The first writer kind takes its package from veskPackage and the second from vesk2Package, so
  // either can be prepared unless a test overwrites its field.
  void SetUp() override {
    station.SetChip(u"QN47M2208");
    station.SetLanguage(u"English");
    station.Project().veskPackage = u"QFN48";
    station.Project().vesk2Package = u"LQFP48";
  }

  // UWM_INIT_BEGIN, the libraries, UWM_INIT_END(0).
  void Initialise() {
    station.State().InitBegin();
    station.OnInitBegin();
    ASSERT_TRUE(station.InitialiseLibraries(devices::kWriterKindMask, devices::kChipDataInitValue));
    InitEnd(false);
  }

  // One UWM_INIT_END as the base dialog handles it; true when it prepared.
  bool InitEnd(bool repeat) {
    // When the state refuses, for instance during a run or before the initialisation, nothing is
    // prepared and nothing is posted.
    if (!station.State().InitEnd(repeat)) return false;
    station.PrepareWriters(repeat);
    // Comes after PrepareWriters: the answer says whether a close deferred earlier is now due and
    // whether a held writer change needs another round.
    const auto after = station.State().InitEndHandled(repeat);
    closeNow = after.closeNow;
    if (after.prepareAgain) pendingRepeat = true;
    return true;
  }

  // A writer-change notice; a change prepared now posts UWM_INIT_END(1).
  WriterChange WriterChanged() {
    // Only PrepareNow posts a repeat here. A Held change is posted later, when InitEnd or Press
    // reports it.
    const WriterChange change = station.State().WriterChanged();
    if (change == WriterChange::PrepareNow) pendingRepeat = true;
    return change;
  }

  // The flag is cleared before InitEnd, which may set it again for a further change; clearing it
  // afterwards would lose that one.
  void DeliverPosted() {
    while (pendingRepeat) {
      pendingRepeat = false;
      InitEnd(true);
    }
  }

  // A press and, when it starts one, the whole run; the run's download flag.
  std::optional<bool> Press(const std::function<void()>& duringRun = {}) {
    // A press may start nothing and still ask for a preparation, so prepareAgain is read before
    // the early return. A change held while the firmware question was open comes back this way.
    const core::RunStart start = station.PressProgram();
    if (start.prepareAgain) pendingRepeat = true;
    if (!start.start) return std::nullopt;
    station.State().ActionBegin();
    station.OnActionBegin();
    if (duringRun) duringRun();
    const int32_t result = station.ExecuteRun(kProductionActions, start.download);
    // True means that a writer change was held during the run and now has to be prepared.
    if (station.State().ActionEnd()) pendingRepeat = true;
    station.OnActionEnd(result);
    return start.download;
  }

  bool pendingRepeat = false;
  // Records that a deferred close fell due. The fixture does not act on it, so a test can go on
  // using the station.
  bool closeNow = false;
};

// The first run downloads, which makes it three actions. The serial text 100 is read as
// hexadecimal, hence 0x100.
TEST_F(StationFixture, SuccessPatchesTheSerialCountsAndKeepsItWithoutAutoIncrement) {
  Initialise();
  EXPECT_TRUE(view.buttonEnabled);
  ASSERT_EQ(Press(), std::optional<bool>(true));
  ASSERT_EQ(devices.executed.size(), 3u);
  EXPECT_EQ(devices.executed[0].name, u"DownloadFile");
  EXPECT_EQ(devices.executed[1].name, u"DownloadSmartProgrammingSettings");
  EXPECT_EQ(devices.executed[2].name, u"ExecuteSmartProgramming");
  EXPECT_EQ(devices.executed[2].serialEntry, 0x100u);  // hexadecimal format
  EXPECT_EQ(view.successes, 1);
  EXPECT_EQ(view.failures, 0);
  EXPECT_EQ(view.picture, core::ResultPicture::Ok);
  EXPECT_EQ(view.statuses.back(), u"Execute Success");
  EXPECT_EQ(view.serial, u"100");
  EXPECT_EQ(view.projectChanges, 0);
  EXPECT_EQ(station.State().Phase(), StationPhase::Ready);
}

TEST_F(StationFixture, FailureShowsTheTranslatedWriterMessageAndCountsOnce) {
  devices.actionResults[u"ExecuteSmartProgramming"] = 0x1a2b;
  Initialise();
  station.SetLanguage(u"Simplified Chinese");
  ASSERT_TRUE(Press([this] { station.OnWriterMessage(u"Chip not found"); }).has_value());
  EXPECT_EQ(view.failures, 1);
  EXPECT_EQ(view.successes, 0);
  EXPECT_EQ(view.picture, core::ResultPicture::Fail);
  EXPECT_EQ(view.statuses.back(), u"Execute Failed");
  EXPECT_EQ(view.writerText, u"Simplified Chinese:Chip not found");
  EXPECT_EQ(view.serial, u"100");
}

// Failed chips in a row stop for the operator once the limit is reached;
// a good chip starts the count again, and without a limit nothing is said.
TEST_F(StationFixture, FailuresInARowAreNamedOnceTheLimitIsReached) {
  station.SetFailureLimit(3);
  Initialise();
  const auto chips = [&](const std::vector<bool>& results) {
    for (const bool ok : results) {
      devices.actionResults[u"ExecuteSmartProgramming"] = ok ? 0 : 0x1a2b;
      ASSERT_TRUE(Press().has_value());
    }
  };
  const std::vector<Text> once{u"IDS_FAILURES_IN_ROW|3"};
  // The good chip in the middle restarts the count, so the row stands at two here and the next
  // failure is the third.
  chips({false, false, true, false, false});
  EXPECT_TRUE(view.messages.empty());
  chips({false});
  EXPECT_EQ(view.messages, once);
  // The message restarts the count as well: these two make one and two, and the failure after them
  // brings the second message.
  chips({false, false});
  EXPECT_EQ(view.messages, once);
  chips({false});
  EXPECT_EQ(view.messages, std::vector<Text>(2, u"IDS_FAILURES_IN_ROW|3"));
  station.SetFailureLimit(0);
  chips({false, false, false, false});
  EXPECT_EQ(view.messages.size(), 2u);
  // Failures are counted whatever the limit: 4 + 1 + 2 + 1 + 4 = 12.
  EXPECT_EQ(view.failures, 12);
}

// The installation check's look at the firmware: the library's answer, with
// no question asked and nothing shown.
TEST_F(StationFixture, FirmwareIsCheckedQuietlyForTheInstallationCheck) {
  Initialise();
  for (const int32_t answer : {0, devices::kFirmwareAskOperator, 0x5}) {
    devices.firmwareAnswer = answer;
    const core::FirmwareState state = station.CheckFirmwareQuietly();
    EXPECT_TRUE(state.checked);
    EXPECT_FALSE(state.packageMissing);
    EXPECT_EQ(state.result, answer);
  }
  EXPECT_EQ(devices.firmwareChecks, 3);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(view.questions, 0);
}

// Each press is compared with the run before it, so the steps build on one another: the serial
// downloads because it goes from 100 to 200, while a code differing only in letter case does not.
TEST_F(StationFixture, DownloadsOnlyWhenCodeSerialOrAutoIncrementChanged) {
  Initialise();
  ASSERT_EQ(Press(), std::optional<bool>(true));
  struct Step {
    const char* what;
    std::function<void()> change;
    bool download;
  };
  const Step steps[] = {
      {"nothing changed", [] {}, false},
      {"code in another letter case", [this] { view.code = u"0123456789abcdef"; }, false},
      {"code changed", [this] { view.code = u"0123456789ABCDE0"; }, true},
      {"serial changed", [this] { view.serial = u"200"; }, true},
      {"auto-increment switched on", [this] { view.autoIncrement = true; }, true},
      {"writer set changed", [this] { ASSERT_EQ(WriterChanged(), WriterChange::PrepareNow); DeliverPosted(); }, true},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(Press(), std::optional<bool>(step.download)) << step.what;
  }
}

// Serials run up to 268435455 (FFFFFFF in hexadecimal) and then start again at 0. Hexadecimal 00ff
// is 255, so its successor 256 is shown as 100, without the leading zeros.
TEST_F(StationFixture, AutoIncrementStepsAndWrapsInBothFormats) {
  struct Case {
    int32_t format;
    Text serial;
    Text next;
  };
  const Case cases[] = {{kDecimalFormat, u"268435454", u"268435455"},
                        {kDecimalFormat, u"268435455", u"0"},
                        {kHexFormat, u"FFFFFFF", u"0"},
                        {kHexFormat, u"00ff", u"100"}};
  Initialise();
  station.Project().autoIncrement = true;
  view.autoIncrement = true;
  for (const Case& c : cases) {
    station.Project().snFormat = c.format;
    view.serial = c.serial;
    const int before = view.projectChanges;
    ASSERT_TRUE(Press().has_value());
    EXPECT_EQ(view.serial, c.next) << std::string(c.serial.begin(), c.serial.end());
    EXPECT_EQ(view.projectChanges, before + 1);
    // The chip gets the serial from before the step: for 00ff the entry is 255 while the field
    // already shows 100.
    EXPECT_EQ(devices.executed.back().serialEntry, static_cast<uint32_t>(ParseFieldValue(c.serial, c.format)));
  }
}

// While the run lasts the change is only noted: the writer list keeps its one entry, and the end
// of the run posts the repeat that brings it to two.
TEST_F(StationFixture, WriterChangeDuringRunIsHeldUntilItEnds) {
  Initialise();
  devices.writers.push_back(MakeWriter("W2", devices::kWriterKindSecond, 50));
  ASSERT_TRUE(Press([this] {
    EXPECT_EQ(WriterChanged(), WriterChange::Held);
    EXPECT_FALSE(pendingRepeat);
    // A repeat already posted before the run began waits as well.
    EXPECT_FALSE(station.State().InitEnd(true));
    EXPECT_TRUE(view.writerItems.size() == 1u);
  }).has_value());
  EXPECT_TRUE(pendingRepeat);
  DeliverPosted();
  EXPECT_EQ(view.writerItems.size(), 2u);
  EXPECT_EQ(view.successes, 1);
}

// An early change is held and an early repeat refused; the end of the initialisation then posts
// the repeat that prepares the writers.
TEST_F(StationFixture, WriterChangeBeforeTheInitialisationBeganWaitsForItsEnd) {
  EXPECT_EQ(WriterChanged(), WriterChange::Held);
  EXPECT_FALSE(pendingRepeat);
  // Without chip data this preparation used to claim a missing package.
  EXPECT_FALSE(InitEnd(true));
  Initialise();
  EXPECT_TRUE(pendingRepeat);
  DeliverPosted();
  // The text after << is evaluated only when the expectation fails, so messages[0] is not read
  // from an empty vector.
  EXPECT_TRUE(view.messages.empty()) << std::string(view.messages[0].begin(), view.messages[0].end());
  EXPECT_TRUE(view.buttonEnabled);
}

TEST_F(StationFixture, WriterChangeDuringInitialisationIsRefused) {
  station.State().InitBegin();
  EXPECT_EQ(WriterChanged(), WriterChange::Refused);
  EXPECT_FALSE(pendingRepeat);
}

// The question is asked inside PressProgram, so the writer can vanish before the run starts. The
// press then gives up, shows a status, counts nothing and asks for a preparation, which finds no
// writer and switches the button off.
TEST_F(StationFixture, WriterRemovedWhileTheFirmwareQuestionIsOpenStartsNoRun) {
  devices.firmwareAnswer = devices::kFirmwareAskOperator;
  Initialise();
  view.duringQuestion = [this] {
    devices.writers.clear();
    EXPECT_EQ(WriterChanged(), WriterChange::Held);
  };
  EXPECT_FALSE(Press().has_value());
  EXPECT_EQ(view.questions, 1);
  EXPECT_TRUE(devices.executed.empty());
  EXPECT_EQ(view.successes + view.failures, 0);
  EXPECT_EQ(station.State().Phase(), StationPhase::Ready);
  EXPECT_EQ(view.statuses.back(), u"IDS_WRITERS_CHANGED_PRESS_AGAIN");
  EXPECT_TRUE(pendingRepeat);
  DeliverPosted();
  EXPECT_FALSE(view.buttonEnabled);
  EXPECT_FALSE(station.WriterConnected());
}

// Two ways for a press to end early: the operator says no, or the check returns a code, here 5,
// which goes into the message.
TEST_F(StationFixture, FirmwareQuestionCancelledOrFailedStartsNoRun) {
  devices.firmwareAnswer = devices::kFirmwareAskOperator;
  view.confirmAnswer = false;
  Initialise();
  EXPECT_FALSE(Press().has_value());
  devices.firmwareAnswer = 0x5;
  EXPECT_FALSE(Press().has_value());
  ASSERT_FALSE(view.messages.empty());
  EXPECT_EQ(view.messages.back(), u"Check Firmware state failed!(Error code:5)");
  EXPECT_TRUE(devices.executed.empty());
  EXPECT_EQ(view.successes + view.failures, 0);
}

TEST_F(StationFixture, PressWithoutConnectedWriterShowsWhyAndSwitchesTheButtonOff) {
  devices.writers = {MakeWriter("W1", devices::kWriterKindFirst, 1, false)};
  Initialise();
  EXPECT_FALSE(view.buttonEnabled);
  EXPECT_FALSE(Press().has_value());
  EXPECT_EQ(view.statuses.back(), u"IDS_NO_CONNECT_TO_WRITER");
}

// The saved identity is the second writer's, so that one is picked. Its kind then decides which
// project field names the package: vesk2Package, LQFP48, at index 2.
TEST_F(StationFixture, WriterIsChosenBySavedIdentityAndPackageByModel) {
  devices.writers = {MakeWriter("W1", devices::kWriterKindFirst, 1), MakeWriter("W2", devices::kWriterKindSecond, 60)};
  station.SaveWriterIdentity(core::IdentityOf(devices.writers[1]));
  Initialise();
  EXPECT_EQ(devices::WriterKind(station.CurrentWriter()), devices::kWriterKindSecond);
  ASSERT_EQ(view.packageItems.size(), 3u);
  EXPECT_EQ(view.packageSelected, 2);  // LQFP48, the second model's package
  EXPECT_EQ(view.writerItems[1], u"W2(76777879)");
}

// W1 and W3 are made with the same number and share an identity; the later one, W3, wins.
TEST_F(StationFixture, WithEqualIdentitiesTheLastMatchingWriterIsChosen) {
  devices.writers = {MakeWriter("W1", devices::kWriterKindFirst, 7), MakeWriter("W2", devices::kWriterKindFirst, 9),
                     MakeWriter("W3", devices::kWriterKindFirst, 7)};
  station.SaveWriterIdentity(core::IdentityOf(devices.writers[0]));
  Initialise();
  EXPECT_EQ(core::WriterName(station.CurrentWriter()), "W3");
  station.SaveWriterIdentity(core::WriterIdentity{});
  devices.writers = {MakeWriter("W4", devices::kWriterKindFirst, 0), MakeWriter("W5", devices::kWriterKindFirst, 0)};
  // Overwrites the 20 identity bytes so that these two tie as well; on a repeated preparation,
  // too, the later one, W5, is chosen.
  for (auto& w : devices.writers) std::fill_n(w.bytes + devices::writer_record::kIdentity, 20, 0);
  WriterChanged();
  DeliverPosted();
  EXPECT_EQ(core::WriterName(station.CurrentWriter()), "W5");
}

// A writer of the other model whose package the chip lacks: nothing runs on
// whatever image that writer holds, and the first run after the package is
// chosen downloads.
TEST_F(StationFixture, RepeatedPreparationWithoutThePackageStopsTheButtonAndMarksTheDownload) {
  Initialise();
  ASSERT_TRUE(Press().has_value());
  EXPECT_EQ(Press(), std::optional<bool>(false));  // same image: no download
  station.Project().vesk2Package = u"SOP8";
  devices.writers = {MakeWriter("W2", devices::kWriterKindSecond, 60)};
  WriterChanged();
  DeliverPosted();
  EXPECT_EQ(view.messages.back(), u"IDS_NO_CORRESPOND_PACKAGE_FORMAT|SOP8");
  EXPECT_FALSE(view.buttonEnabled);
  EXPECT_TRUE(station.PackageMissing());
  const size_t runs = devices.Runs();
  EXPECT_FALSE(Press().has_value());
  EXPECT_EQ(devices.Runs(), runs);
  EXPECT_EQ(view.messages.back(), u"IDS_NO_CORRESPOND_PACKAGE_FORMAT|SOP8");

  *station.MutablePackageOfWriterKind(devices::kWriterKindSecond) = u"LQFP48";
  // Called once the new package is stored, it lifts the refusal and switches the button on. The
  // next press downloads although neither code nor serial changed.
  EXPECT_TRUE(station.PackageChosen());
  EXPECT_TRUE(view.buttonEnabled);
  EXPECT_EQ(Press(), std::optional<bool>(true));
}

// The window's message box runs a message loop, which may deliver another
// writer change: the button is off while the box is open, the change is
// prepared once the box has closed, and a package is told missing once per
// writer.
TEST(StationPreparationTest, WriterChangeWhileAMissingPackageIsToldIsPreparedAfterTheMessage) {
  const devices::WriterRecord first = MakeWriter("W1", devices::kWriterKindFirst, 1);
  const devices::WriterRecord lacking = MakeWriter("W2", devices::kWriterKindSecond, 60);
  const devices::WriterRecord otherLacking = MakeWriter("W3", devices::kWriterKindSecond, 70);
  struct Case {
    const char* name;
    std::vector<devices::WriterRecord> duringMessage;
    size_t messages;
    bool buttonAfter;
  };
  const Case cases[] = {
      {"the same writer stays", {lacking, otherLacking}, 1, false},
      {"a writer with the package comes back", {first}, 1, true},
      {"another writer lacking the package comes", {otherLacking}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevices devices;
    FakeView view;
    core::ProductionStation station{devices, view, view};
    station.SetChip(u"QN47M2208");
    station.Project().veskPackage = u"QFN48";
    station.Project().vesk2Package = u"SOP8";
    station.State().InitBegin();
    ASSERT_TRUE(station.InitialiseLibraries(devices::kWriterKindMask, devices::kChipDataInitValue));
    ASSERT_TRUE(station.State().InitEnd(false));
    ASSERT_TRUE(station.PrepareWriters(false));
    (void)station.State().InitEndHandled(false);
    ASSERT_TRUE(view.buttonEnabled);

    devices.writers = {lacking};
    bool buttonDuringMessage = true;
    bool nestedPrepared = true;
    // Called while the message is open, inside PrepareWriters. The state accepts the change yet
    // refuses a nested InitEnd, as a preparation is still under way.
    view.duringMessage = [&] {
      buttonDuringMessage = view.buttonEnabled;
      devices.writers = c.duringMessage;
      ASSERT_EQ(station.State().WriterChanged(), WriterChange::PrepareNow);
      nestedPrepared = station.State().InitEnd(true);
    };
    ASSERT_EQ(station.State().WriterChanged(), WriterChange::PrepareNow);
    ASSERT_TRUE(station.State().InitEnd(true));
    // This one call also takes up the change made during the message, with no further InitEnd. In
    // the first case W2 is still there and is not told again; in the third, W2 is told and then
    // W3, which makes two messages.
    EXPECT_EQ(station.PrepareWriters(true), c.buttonAfter);
    EXPECT_FALSE(buttonDuringMessage);
    EXPECT_FALSE(nestedPrepared);
    EXPECT_EQ(view.messages.size(), c.messages);
    EXPECT_EQ(view.buttonEnabled, c.buttonAfter);
    EXPECT_EQ(view.writerItems.size(), c.duringMessage.size());
  }
}

// At the first preparation a missing package switches off the controls as well as the button.
// Choosing one, here in lower-case letters, switches both on, and the first run downloads.
TEST_F(StationFixture, FirstPreparationWithoutThePackageKeepsEverythingOffUntilItIsChosen) {
  station.Project().veskPackage = u"SOP8";
  Initialise();
  EXPECT_EQ(view.messages, std::vector<Text>{u"IDS_NO_CORRESPOND_PACKAGE_FORMAT|SOP8"});
  EXPECT_FALSE(view.controlsEnabled);
  EXPECT_FALSE(view.buttonEnabled);
  // A front end without a button (the command line) is refused by the core.
  EXPECT_FALSE(Press().has_value());
  EXPECT_TRUE(devices.executed.empty());
  *station.MutablePackageOfWriterKind(devices::kWriterKindFirst) = u"qfn32";
  EXPECT_TRUE(station.PackageChosen());
  EXPECT_TRUE(view.controlsEnabled);
  EXPECT_TRUE(view.buttonEnabled);
  EXPECT_EQ(Press(), std::optional<bool>(true));
}

// A close asked for before the initialisation is deferred and comes due at its end, as closeNow.
// During a run it is refused outright, and a new request afterwards goes through.
TEST_F(StationFixture, ClosingWaitsForTheInitialisationAndIsRefusedDuringARun) {
  EXPECT_EQ(station.State().RequestClose(), core::CloseDecision::Defer);
  Initialise();
  EXPECT_TRUE(closeNow);
  Press([this] { EXPECT_EQ(station.State().RequestClose(), core::CloseDecision::RefuseBusy); });
  EXPECT_EQ(station.State().RequestClose(), core::CloseDecision::Proceed);
}

// InitialiseLibraries still succeeds, as Initialise asserts; the failure comes up in
// PrepareWriters. The code reaches the message in hexadecimal, as 2f.
TEST_F(StationFixture, ChipDataFailureStopsThePreparationWithTheLibraryCode) {
  devices.newFileResult = 0x2f;
  Initialise();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0], u"Call function(KPX_NewFile) failed!(Error code:%s)|2f");
  EXPECT_FALSE(view.buttonEnabled);
  EXPECT_FALSE(Press().has_value());
}

// Operator mode locks the fields; another program can still write into a
// locked control. What it wrote is put back and never programmed; an engineer
// signed in may change it.
TEST_F(StationFixture, AValueWrittenIntoALockedFieldIsPutBackAndNotProgrammed) {
  struct Case {
    const char* name;
    std::function<void(FakeView&)> tamper;
  };
  const Case cases[] = {
      {"code", [](FakeView& v) { v.code = u"00000000DEADBEEF"; }},
      {"serial", [](FakeView& v) { v.serial = u"7777"; }},
      {"auto-increment", [](FakeView& v) { v.autoIncrement = true; }},
  };
  Initialise();
  station.SetOperatorMode(true);
  station.AuditBaseline();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the press because earlier cases have already executed actions. Each case starts
    // from the values the one before had put back.
    const size_t executed = devices.executed.size();
    c.tamper(view);
    EXPECT_FALSE(Press().has_value());
    EXPECT_EQ(devices.executed.size(), executed);
    EXPECT_EQ(view.code, u"0123456789ABCDEF");
    EXPECT_EQ(view.serial, u"100");
    EXPECT_FALSE(view.autoIncrement);
    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages.back(), u"IDS_LOCKED_VALUE_CHANGED");
    // Put back, the next press programs the locked values.
    ASSERT_TRUE(Press().has_value());
    ASSERT_GT(devices.executed.size(), executed);
    EXPECT_EQ(devices.executed.back().serialEntry, 0x100u);
  }
  // Signed in, the engineer's value is the one programmed.
  station.SetEngineerSignedIn(true);
  // Operator mode is still on; the sign-in alone lets the change through.
  view.serial = u"7777";
  ASSERT_TRUE(Press().has_value());
  EXPECT_EQ(devices.executed.back().serialEntry, 0x7777u);
}

}  // namespace
}  // namespace tesvar

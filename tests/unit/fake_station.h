/*
 * Stands in for both sides of a ProductionStation, so that its logic runs without hardware or a
 * window. A test sets public fields to choose the answers, drives the station and then reads what
 * the fakes noted. NewChipData builds a record in the fake's own buffers and points the handle at
 * it; ExecuteAction reads the serial number back through that handle, which shows what the chip
 * data held at that moment. The during hooks run in the middle of a call, where a test can change
 * state or call the station again.
 */
#pragma once
// Fakes of the production core's ports: a bench of writers and a chip-data
// record laid out as the libraries lay it out, and a view that remembers
// what it was shown.
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/production_station.h"

namespace tesvar::testing {

// Starts from a zeroed record, which ends the copied texts, so name has to be shorter than its
// field. The identity counts up from the seed: seed 1 gives the bytes 1, 2, 3 and so on, and
// writers with different seeds differ. A writer that is not connected keeps an empty connection
// text.
inline devices::WriterRecord MakeWriter(const std::string& name, int32_t kind, unsigned char identitySeed,
                                        bool connected = true) {
  namespace wr = devices::writer_record;
  devices::WriterRecord w{};
  std::memcpy(w.bytes + wr::kName, name.data(), name.size());
  if (connected) std::memcpy(w.bytes + wr::kConnection, "USB1", 4);
  devices::WriteI32(w.bytes, wr::kKind, kind);
  for (size_t i = 0; i < wr::kIdentitySize; ++i) w.bytes[wr::kIdentity + i] = static_cast<unsigned char>(identitySeed + i);
  return w;
}

struct ExecutedAction {
  std::u16string name;
  int32_t download;
  uint32_t serialEntry;  // the serial number the chip data held
};

class FakeDevices final : public devices::DevicePort {
public:
  std::vector<devices::WriterRecord> writers{MakeWriter("W1", devices::kWriterKindFirst, 1)};
  std::string packages = "QFN32,QFN48 LQFP48";
  int32_t firmwareAnswer = 0;
  // Any value but 0 makes NewChipData fail before it touches the buffers or the handle.
  int32_t newFileResult = 0;
  std::map<std::u16string, int32_t> actionResults;  // by action name, 0 when absent
  std::vector<ExecutedAction> executed;
  // Runs after the action is noted and before its result is looked up, so it can still change the
  // result of the action under way.
  std::function<void()> duringAction;
  int firmwareChecks = 0;

  int32_t InitialiseChipData(const Text&, int32_t) override { return 0; }
  int32_t InitialiseWriter(const Text&, int32_t) override { return 0; }
  // The handle only points into record_ and block_, so this object must outlive it. A further call
  // refills the same two buffers, and an older handle does not keep its former contents.
  int32_t NewChipData(const Text&, devices::ChipDataHandle& handle) override {
    if (newFileResult != 0) return newFileResult;
    record_.assign(devices::chip_record::kMinimumSize, 0);
    block_.assign(devices::firmware_block::kMinimumSize, 0);
    devices::WritePtr(record_.data(), devices::chip_record::kFirmwareBlock, block_.data());
    std::memcpy(record_.data() + devices::chip_record::kPackageText, packages.data(), packages.size());
    devices::WriteI32(handle.bytes, devices::chip_handle::kState, 1);
    devices::WritePtr(handle.bytes, devices::chip_handle::kRecord, record_.data());
    return 0;
  }
  int32_t UpdateCoverData(devices::ChipDataHandle&) override { return 0; }
  // Clears the handle alone; the buffers stay until the next NewChipData.
  void ReleaseChipData(devices::ChipDataHandle& handle) override { devices::ZeroHandle(handle); }
  int32_t SupportedWriterKinds(const Text&, int32_t mask) override { return mask; }
  std::vector<devices::WriterRecord> Writers(int32_t) override { return writers; }
  int32_t UpdateFirmware(devices::WriterRecord&, int32_t, devices::ChipDataHandle&) override {
    ++firmwareChecks;
    return firmwareAnswer;
  }
  // The handle must come from a NewChipData that succeeded, since the serial is read through its
  // record. It is copied now because the record may be changed before the next action.
  int32_t ExecuteAction(devices::WriterRecord&, const char16_t* action, devices::ChipDataHandle& handle,
                        int32_t download) override {
    const unsigned char* record = devices::HandleRecord(handle);
    const uint32_t serial = devices::ReadU32(
        record, devices::chip_record::kIdentificationSerial + devices::identification_entry::kValue);
    executed.push_back({action, download, serial});
    if (duringAction) duringAction();
    const auto it = actionResults.find(action);
    return it == actionResults.end() ? 0 : it->second;
  }
  Text TranslateMessage(const Text& message, const Text& language) override { return language + u":" + message; }
  Text FromDeviceText(const std::string& text) override { return FromLatin1(text); }
  std::string ToDeviceText(const Text& text) override { return ToLatin1Lossy(text); }

  // Counts by name whatever the result, so a run whose action failed is included.
  size_t Runs(const std::u16string& lastAction = u"ExecuteSmartProgramming") const {
    size_t n = 0;
    for (const ExecutedAction& a : executed) n += a.name == lastAction;
    return n;
  }

private:
  std::vector<unsigned char> record_;
  std::vector<unsigned char> block_;
};

// Plays the view and the run counter in one object, which a test can pass to the station for both.
class FakeView final : public core::StationView, public core::RunCounter {
public:
  std::vector<Text> messages;  // keys of warning boxes, and error texts
  std::vector<Text> statuses;
  Text writerText;
  core::ResultPicture picture = core::ResultPicture::Normal;
  Text code = u"0123456789ABCDEF";
  Text serial = u"100";
  bool autoIncrement = false;
  bool controlsEnabled = false;
  bool buttonEnabled = false;
  int projectChanges = 0;
  int successes = 0;
  int failures = 0;
  std::vector<Text> writerItems;
  std::vector<Text> packageItems;
  int packageSelected = -1;
  bool confirmAnswer = true;
  int questions = 0;
  // Stays set and runs at every question, unlike duringMessage, which runs once.
  std::function<void()> duringQuestion;
  bool nextFreeAnswer = true;
  std::vector<core::UsedSerial> usedSerials;

  // What the message's own loop delivers while the box is open.
  std::function<void()> duringMessage;
  void ShowMessage(Text key, Text parameter) override {
    messages.push_back(key + (parameter.empty() ? u"" : u"|" + parameter));
    // The hook is emptied before it is called, so a message shown from inside it does not start it
    // again.
    if (duringMessage) std::exchange(duringMessage, nullptr)();
  }
  void ShowStatus(Text key, Text parameter) override {
    // Only the keys pile up; the parameter kept is that of the latest status.
    statuses.push_back(key);
    statusParameter = parameter;
  }
  Text statusParameter;
  void ShowErrorText(const Text& text) override { messages.push_back(text); }
  void ShowWriterText(Text key, Text) override { writerText = key; }
  void ShowResult(core::ResultPicture p) override { picture = p; }
  void ShowCounters() override {}
  void EnableControls(bool enable) override { controlsEnabled = enable; }
  void EnableProgramButton(bool enable) override { buttonEnabled = enable; }
  Text FieldText(IdField field) override { return field == IdField::Code ? code : serial; }
  // Takes any text and reports success, so limits on a field's content have to come from the code
  // under test.
  bool SetFieldText(IdField field, const Text& text) override {
    (field == IdField::Code ? code : serial) = text;
    return true;
  }
  bool AutoIncrementChecked() override { return autoIncrement; }
  void ShowAutoIncrement(bool checked) override { autoIncrement = checked; }
  void MarkProjectChanged() override { ++projectChanges; }
  void ShowWriters(const std::vector<Text>& items, int) override { writerItems = items; }
  void ShowPackages(const std::vector<Text>& items, int selected) override {
    packageItems = items;
    packageSelected = selected;
  }
  bool ConfirmFirmwareUpdate() override {
    ++questions;
    if (duringQuestion) duringQuestion();
    return confirmAnswer;
  }
  bool ConfirmNextFreeSerial(const core::UsedSerial& used) override {
    usedSerials.push_back(used);
    return nextFreeAnswer;
  }
  void CountSuccess() override { ++successes; }
  void CountFailure() override { ++failures; }
};

}  // namespace tesvar::testing

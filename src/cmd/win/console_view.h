#pragma once
// The production core's view for the command-line station: messages on
// standard error in the profile's language, fields held in memory, and the
// firmware question answered by the command line.
#include <functional>
#include <vector>

#include "core/run_counter.h"
#include "core/station_view.h"

namespace tesvar::cmd {

class ConsoleView final : public core::StationView, public core::RunCounter {
public:
  ConsoleView(bool firmwareUpdateAllowed, bool skipUsedSerials)
      : firmwareUpdateAllowed_(firmwareUpdateAllowed), skipUsedSerials_(skipUsedSerials) {}

  void ShowMessage(Text key, Text parameter) override;
  void ShowStatus(Text key, Text parameter) override { lastStatusKey_ = std::move(key); }
  void ShowErrorText(const Text& text) override;
  void ShowWriterText(Text key, Text parameter) override;
  void ShowResult(core::ResultPicture) override {}
  void ShowCounters() override {}
  void EnableControls(bool) override {}
  void EnableProgramButton(bool enable) override { buttonEnabled_ = enable; }
  Text FieldText(IdField field) override { return field == IdField::Code ? code_ : serial_; }
  bool SetFieldText(IdField field, const Text& text) override;
  bool AutoIncrementChecked() override { return autoIncrement_; }
  void ShowAutoIncrement(bool checked) override { autoIncrement_ = checked; }
  void MarkProjectChanged() override { projectChanged_ = true; }
  void ShowWriters(const std::vector<Text>& items, int) override { writerItems_ = items; }
  void ShowPackages(const std::vector<Text>&, int) override {}
  bool ConfirmFirmwareUpdate() override;
  bool ConfirmNextFreeSerial(const core::UsedSerial& used) override;

  void CountSuccess() override;
  void CountFailure() override;

  void SetAutoIncrement(bool on) { autoIncrement_ = on; }
  const Text& WriterText() const { return writerText_; }
  void ClearWriterText() { writerText_.clear(); }
  bool FirmwareQuestionRefused() const { return firmwareRefused_; }
  void ClearFirmwareRefusal() { firmwareRefused_ = false; }
  // Asks someone else (a gang site's gang) instead of answering from the
  // command line; a yes holds for the rest of the run.
  void SetFirmwareAsker(std::function<bool()> ask) { askFirmware_ = std::move(ask); }
  bool UsedSerialRefused() const { return usedSerialRefused_; }
  // True once, after the core changed a value the project file holds.
  bool TakeProjectChanged();
  const std::vector<Text>& WriterItems() const { return writerItems_; }
  // The key of the last message shown, so that a caller can tell a passing
  // failure from a lasting one.
  const Text& LastMessageKey() const { return lastMessageKey_; }
  void ForgetLastMessage() { lastMessageKey_.clear(); }

private:
  bool firmwareUpdateAllowed_;
  bool firmwareRefused_ = false;
  std::function<bool()> askFirmware_;
  bool skipUsedSerials_;
  bool usedSerialRefused_ = false;
  bool autoIncrement_ = false;
  bool buttonEnabled_ = false;
  bool projectChanged_ = false;
  Text code_;
  Text serial_;
  Text writerText_;
  Text lastStatusKey_;
  Text lastMessageKey_;
  std::vector<Text> writerItems_;
};

}  // namespace tesvar::cmd

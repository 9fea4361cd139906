// The audit trail and the product fingerprint of the production core.

#include "common/utf8_text.h"
#include "core/bench_locks.h"
#include "core/production_station.h"

namespace tesvar::core {

// Snapshots the code, serial number and auto-increment from the view and the formats and packages
// from project_, so text typed but not yet in the project counts too. AuditChanges compares such a
// snapshot with audited_ and passes each difference to Audit, which writes it to the records.
AuditedValues ProductionStation::AuditedNow() {
  AuditedValues values;
  values.code = view_.FieldText(IdField::Code);
  values.codeValue = ParseFieldValue(values.code, project_.codeFormat);
  values.serial = view_.FieldText(IdField::Serial);
  values.serialValue = ParseFieldValue(values.serial, project_.snFormat);
  values.codeFormat = project_.codeFormat;
  values.snFormat = project_.snFormat;
  values.autoIncrement = view_.AutoIncrementChecked();
  values.veskPackage = project_.veskPackage;
  values.vesk2Package = project_.vesk2Package;
  return values;
}

Text ProductionStation::CurrentFingerprint() {
  if (digest_ == nullptr) return Text();
  ProjectValues values = project_;
  // The serial number keeps the project's value here, as the fingerprint leaves it out.
  values.code = view_.FieldText(IdField::Code);
  values.autoIncrement = view_.AutoIncrementChecked();
  return ProjectFingerprint(*digest_, values);
}

void ProductionStation::Audit(const char* what, const Text& oldValue, const Text& newValue) {
  const records::StoreStatus status = records_.Audit(engineerSignedIn_, what, oldValue, newValue);
  if (!status.Ok()) view_.ShowStatus(u"IDS_RECORDS_UNAVAILABLE", FromUtf8(status.reason));
}

void ProductionStation::SignOutEngineer(const Text& how) {
  if (!engineerSignedIn_) return;
  AuditChanges();
  Audit("sign_out", Text(), how);
  engineerSignedIn_ = false;
}

bool ProductionStation::LockedValuesKept() {
  if (CommandAllowed(BenchCommand::EditCode, {operatorMode_, engineerSignedIn_})) return true;
  const AuditedValues now = AuditedNow();
  if (now.code == audited_.code && now.serial == audited_.serial && now.autoIncrement == audited_.autoIncrement) {
    return true;
  }
  Audit("locked_value_refused", now.code + u" " + now.serial, audited_.code + u" " + audited_.serial);
  view_.SetFieldText(IdField::Code, audited_.code);
  view_.SetFieldText(IdField::Serial, audited_.serial);
  view_.ShowAutoIncrement(audited_.autoIncrement);
  view_.ShowMessage(u"IDS_LOCKED_VALUE_CHANGED", Text());
  return false;
}

void ProductionStation::AuditChanges() {
  // A value that changed behind a lock is never taken as the last look.
  if (!LockedValuesKept()) return;
  const AuditedValues now = AuditedNow();
  for (const AuditChange& change : AuditedChanges(audited_, now)) Audit(change.what, change.oldValue, change.newValue);
  audited_ = now;
}

}  // namespace tesvar::core

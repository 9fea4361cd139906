// The audit trail and the product fingerprint of the production core.

#include "common/utf8_text.h"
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

void ProductionStation::AuditChanges() {
  const AuditedValues now = AuditedNow();
  for (const AuditChange& change : AuditedChanges(audited_, now)) Audit(change.what, change.oldValue, change.newValue);
  // Replaced even when Audit could not store an event, so a failed change is not reported again.
  audited_ = now;
}

}  // namespace tesvar::core

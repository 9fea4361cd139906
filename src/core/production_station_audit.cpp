// The audit trail and the product fingerprint of the production core.
#include <chrono>

#include "common/utf8_text.h"
#include "core/production_station.h"
#include "records/utc_time.h"

namespace tesvar::core {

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
  values.code = view_.FieldText(IdField::Code);
  values.autoIncrement = view_.AutoIncrementChecked();
  return ProjectFingerprint(*digest_, values);
}

void ProductionStation::Audit(const char* what, const Text& oldValue, const Text& newValue) {
  if (!records_.Enabled()) return;
  records::StoreStatus status = records_.Open();
  if (status.Ok()) {
    const StationContext& context = records_.Context();
    records::AuditEvent event;
    event.timeUtc = records::UtcTimestampText(std::chrono::system_clock::now());
    event.computer = ToUtf8(context.computer);
    event.user = ToUtf8(context.user);
    event.folder = ToUtf8(context.folder);
    event.stationId = ToUtf8(context.stationId);
    event.engineer = engineerSignedIn_;
    event.what = what;
    event.oldValue = ToUtf8(oldValue);
    event.newValue = ToUtf8(newValue);
    status = records_.Store()->AddAuditEvent(event);
  }
  if (status.Ok()) return;
  records_.Drop();
  view_.ShowStatus(u"IDS_RECORDS_UNAVAILABLE", FromUtf8(status.reason));
}

void ProductionStation::AuditChanges() {
  const AuditedValues now = AuditedNow();
  for (const AuditChange& change : AuditedChanges(audited_, now)) Audit(change.what, change.oldValue, change.newValue);
  audited_ = now;
}

}  // namespace tesvar::core

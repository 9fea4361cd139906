#pragma once
// One record from a result row of either store: both select the columns in
// the same order (id, the attempt's fields, the outcome's, then the station id and the fingerprint).
#include <cstdint>

#include "records/record.h"

namespace tesvar::records {

// Row has Int(column), Text(column) and IsNull(column).
template <typename Row>
void ReadRecordRow(const Row& s, Record& r) {
  r.id = s.Int(0);
  Attempt& a = r.attempt;
  a.timeUtc = s.Text(1);
  a.computer = s.Text(2);
  a.user = s.Text(3);
  a.version = s.Text(4);
  a.project = s.Text(5);
  a.mcu = s.Text(6);
  a.package = s.Text(7);
  a.writerName = s.Text(8);
  a.writerKind = static_cast<int32_t>(s.Int(9));
  a.writerPort = s.Text(10);
  a.writerIdentity = s.Text(11);
  a.code = ParseCodeText(s.Text(12)).value_or(0);
  a.serial = static_cast<uint64_t>(s.Int(13));
  a.serialText = s.Text(14);
  a.serialFormat = static_cast<int32_t>(s.Int(15));
  a.stationId = s.Text(21);
  a.fingerprint = s.Text(22);
  if (s.IsNull(16)) {
    r.outcome.reset();
    return;
  }
  r.outcome = Outcome{s.Text(16) == "ok", static_cast<uint32_t>(s.Int(17)), s.Text(18), s.Int(19) != 0,
                      static_cast<uint32_t>(s.Int(20))};
}

}  // namespace tesvar::records

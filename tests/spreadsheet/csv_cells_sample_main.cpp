// Writes an export of records whose texts a spreadsheet would change if it
// could: formulas (also behind a semicolon, a tab or a comma inside a
// field), codes of digits only, exponents, leading zeros, signs.
//   csv_cells_sample OUT.csv
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "records/csv_export.h"
#include "records/sqlite_record_store.h"

namespace {

using namespace tesvar::records;

// One record of the export, reduced to the fields that vary. The serial text is independent of the
// numeric serial, which main counts up from 1.
struct Sample {
  uint64_t code;
  const char* serialText;
  int32_t serialFormat;
  const char* text;  // the writer's message, the user and the port
  uint32_t error;
  const char* fingerprint;  // eight hexadecimal digits, some all digits or with an exponent
};

constexpr Sample kSamples[] = {
    {0x1234, "100", 1, "=1+2", 0x12E4, "12345678"},
    {0x1234567890123457, "0001234", 0, "+33 chips", 0x10, "1234e567"},
    {0x12E4, "00012E4", 0, "-5", 0, "00001e10"},
    {0x0000000000000001, "268435455", 1, "@SUM(A1:A2)", 0x7fffffff, "0c4e7a19"},
    {0x999999999999999F, "FFFFFFF", 0, "\tTab first", 1, "99999999"},
    {0x1000000000000000, "0", 1, "=HYPERLINK(\"http://example.invalid\",\"x\")", 0xE5, "0000ffff"},
    {0x0, "1E5", 0, "Chip \"not\" found, line 2", 0x1E5, "5e100000"},
    {0x00000000000000E5, "7", 1, "0012", 0x2, "01234567"},
    // Formulas behind a separator another import setting splits at.
    {0x2345, "8", 1, "x;=1+1", 0x3, "2345abcd"},
    {0x2346, "9", 1, "Retry\t=2+3", 0x4, "2346abcd"},
    {0x2347, "10", 1, "a,=3+4; b;\"=4+5\"", 0x5, "2347abcd"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: csv_cells_sample OUT.csv\n");
    return 2;
  }
  const std::string database = std::string(argv[1]) + ".db";
  // A database left by an interrupted run would add its old records to the export.
  std::filesystem::remove(database);
  std::unique_ptr<RecordStore> store;
  StoreStatus status = OpenSqliteRecordStore(database, {}, store);
  int serial = 0;
  for (const Sample& s : kSamples) {
    // Also covers a failed open, after which the store must not be used.
    if (!status.Ok()) break;
    Attempt a;
    a.timeUtc = "2024-05-01T08:30:12.345Z";
    a.computer = "BENCH-3";
    // The same text goes into user, port and message, so three columns are tested with it.
    a.user = s.text;
    a.version = "1.1.0";
    a.project = "C:\\Line\\Board.wqf";
    a.mcu = "QN47M2208";
    a.package = "QFN48";
    a.writerName = "Writer A";
    a.writerKind = 512;
    a.writerPort = s.text;
    a.writerIdentity = "0102030405060708091011121314151617181920";
    a.code = s.code;
    a.serial = static_cast<uint64_t>(++serial);
    a.serialText = s.serialText;
    a.serialFormat = s.serialFormat;
    a.stationId = "5e1f0c3a9b7d42e68a0f1c2d3e4b5a69";
    a.fingerprint = s.fingerprint;
    RecordId id = 0;
    status = store->BeginAttempt(a, id);
    // Error 0 makes the run ok, yet its message is still stored.
    if (status.Ok()) status = store->FinishAttempt(id, Outcome{s.error == 0, s.error, s.text, true, 850});
  }
  if (status.Ok()) status = ExportCsvFile(*store, "", argv[1]);
  // Closes the database first, because Windows does not delete a file that is still open.
  store.reset();
  std::filesystem::remove(database);
  if (!status.Ok()) {
    std::fprintf(stderr, "%s\n", status.reason.c_str());
    return 1;
  }
  return 0;
}

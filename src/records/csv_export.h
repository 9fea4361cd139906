#pragma once
// The records as CSV for spreadsheet programs: UTF-8 with a byte-order mark,
// one header line, RFC 4180 quoting, CRLF line ends.
#include <functional>
#include <string>
#include <string_view>

#include "records/record.h"
#include "records/record_store.h"

namespace tesvar::records {

// The byte-order mark and the header line, with its CRLF.
std::string CsvPreamble();
std::string CsvPreambleOf(std::string_view header);
// The header line of the records, without its line end.
std::string_view CsvHeader();

// One record's line, with its CRLF. An attempt without an outcome shows
// result "unknown" and leaves error, message, downloaded and duration empty.
std::string CsvLine(const Record& record);

// Takes the next piece of the file; false stops the export.
using CsvSink = std::function<bool(std::string_view)>;

// A CSV file's text for a sink: the byte-order mark, the header, then lines
// handed on in pieces of a few tens of kilobytes.
class CsvPieces {
 public:
  CsvPieces(std::string_view header, const CsvSink& sink);
  // False once the sink failed: stop adding.
  bool Add(std::string_view line);
  // The export's outcome: the iteration's failure, else the sink's.
  StoreStatus Finish(const StoreStatus& iteration);

 private:
  const CsvSink& sink_;
  std::string piece_;
  bool failed_ = false;
};

// Writes the records at or after fromUtc ("" for all, or a day
// "YYYY-MM-DD") to the sink in pieces of a few tens of kilobytes.
StoreStatus ExportCsv(RecordStore& store, const std::string& fromUtc, const CsvSink& sink);

// Writes what `produce` gives its sink to a file beside `path` and renames
// it over `path`, so a reader never sees half a file and a failed export
// leaves the old one.
StoreStatus WriteCsvFile(const std::string& path, const std::function<StoreStatus(const CsvSink&)>& produce);

// The records export as such a file.
StoreStatus ExportCsvFile(RecordStore& store, const std::string& fromUtc, const std::string& path);

}  // namespace tesvar::records

#pragma once
// The dashboard's lot report and its chips as streams of slices: the CSV
// goes out as it is read, the report once its figures are tallied; neither
// keeps more than a slice and the report's bounded figures in memory.
#include <cstddef>
#include <memory>
#include <string>

#include "dashboard/http_reply.h"
#include "dashboard/lot_figures.h"
#include "dashboard/lot_report.h"
#include "records/record_slices.h"

namespace tesvar::dashboard {

// Records read per slice: a few milliseconds of an SQLite file, one page
// of the line's server.
inline constexpr size_t kReportSliceRecords = 2000;

// The refusal when the records cannot be read.
HttpReply RecordsUnavailable();

std::shared_ptr<ReplyStream> LotCsvStream(records::RecordStore& store, const LotFilter& filter);

std::shared_ptr<ReplyStream> LotHtmlStream(records::RecordStore& store, const LotFilter& filter,
                                           const ReportLanguage& language, const std::string& fromDay,
                                           const std::string& toDay, const std::string& csvName);

}  // namespace tesvar::dashboard

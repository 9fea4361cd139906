#pragma once
// A lot report as one self-contained HTML file: styles inline, charts as
// inline SVG, no script, so that any browser opens and prints it. Times are
// UTC and say so. Its texts come from Setting.ini in the profile's language.
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dashboard/lot_figures.h"
#include "records/csv_export.h"

namespace tesvar::dashboard {

// The keys of the report's texts, all in every language section.
std::span<const char* const> LotReportTextKeys();

struct ReportLanguage {
  std::string htmlLang = "en";  // as HtmlLanguage gives it
  std::vector<std::pair<std::string, std::string>> texts;  // key and UTF-8 text
};

// `fromDay` and `toDay` are the local days asked for; `csvName` names the
// CSV file of the chips when the lot is too large to list them.
std::string LotReportHtml(const LotFigures& figures, const ReportLanguage& language, const std::string& fromDay,
                          const std::string& toDay, const std::string& csvName);

// The lot's chips as the records export writes them, read as they are
// written, so that a lot of any size needs no more memory than a piece.
records::StoreStatus ExportLotCsv(records::RecordStore& store, const LotFilter& filter,
                                  const records::CsvSink& sink);

// The CSV file of a large lot's chips beside the report at `htmlPath`.
std::string LotCsvPath(const std::string& htmlPath);

// Reads the lot and writes its report to `htmlPath`, and for a large lot its
// chips to LotCsvPath beside it; each file appears whole or not at all.
records::StoreStatus WriteLotReport(records::RecordStore& store, const LotFilter& filter,
                                    const ReportLanguage& language, const std::string& fromDay,
                                    const std::string& toDay, const std::string& htmlPath);

}  // namespace tesvar::dashboard

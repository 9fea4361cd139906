#pragma once
// The production settings of Setting.ini: whether the station keeps records,
// whether the serial-number guard stands, and where the records are.
#include "config/ini_reader.h"
#include "core/run_records.h"
#include "records/server_keepalive.h"

namespace tesvar::core {

struct ProductionConfig {
  RecordSettings records;
  Text database;  // empty: the default file; see records::ClassifyDatabase
  // A gang's site pauses after this many failed chips in a row; 0 never.
  uint32_t siteFailureLimit = 3;
  // A gang writes the project's next serial number after each chip; off,
  // only when it ends.
  bool gangSerialEveryChip = true;
  // The gang window's press reaches the sites still preparing; off, only
  // the ready ones.
  bool gangPressWaits = true;
  // A gang's site worker programs only for its gang: the running gang
  // program of the folder at the other end of its pipes, which proves the
  // secret it handed over; off, it takes any input's word.
  bool gangSiteProof = true;
  // A gang's worker silent this long mid-chip is lost and ended (the
  // worker says it is alive every second of a press).
  uint32_t siteSilentSeconds = 120;
  // A gang's site whose writer action runs longer is reported hung, its chip
  // unknown; 0 never (a writer call may then hold its site for ever).
  uint32_t writerActionLimitSeconds = 300;
  // The window and TesvarCmd program stop for the operator after this many
  // failed chips in a row; 0 (shipped) never, as the station always was.
  uint32_t stationFailureLimit = 0;
  // Line mode: how soon the server ends the session of a station that
  // vanished, which holds its identity until then.
  records::ServerKeepalive serverKeepalive;
  // Line mode: this computer's own earlier session is ended when it holds
  // the station's identity; off, it is waited for like any other holder.
  bool endOwnEarlierSession = true;
  // A records file of an older format is copied beside itself before it is
  // brought up to date; off, it is brought up to date in place.
  bool backupBeforeMigrating = true;
  // The installation check reads every page of the records file, which
  // takes seconds a million records; off (shipped), it checks what opening
  // checks and leaves the whole file to `TesvarCmd records check`.
  bool doctorReadsEveryPage = false;
  // The dashboard's lot report covers at most this many local days a
  // request; 0 sets no limit.
  uint32_t lotReportMaxDays = 92;
};

// [Production] Records, SerialGuard, GangSerialEveryChip, GangPressWaits,
// GangSiteProof and BackupBeforeMigrating are on unless they read "off" (any case);
// DoctorReadsEveryPage is off unless it reads "on"; Database as written;
// SiteFailureLimit a whole number up to 1000, else its default;
// SiteSilentSeconds 1 to 86400 and WriterActionLimitSeconds up to 86400, else
// their defaults; LotReportMaxDays up to 36600, else its default;
// ServerKeepalive as records::ParseServerKeepalive reads it,
// else its default.
ProductionConfig ReadProductionConfig(const IIniReader& ini, TextView settingFile);

}  // namespace tesvar::core

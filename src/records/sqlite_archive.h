#pragma once
// Moves finished records older than a moment out of the SQLite records file
// into an archive file of the same format, in two steps that each commit
// whole: the copy into the archive first, then the deletion from the live
// file. A move stopped at any moment leaves every record in one of the two
// files at least, and the next move completes it: records keep their ids,
// and an id the archive already holds is not copied again.
#include <cstdint>
#include <string>

#include "records/store_status.h"

namespace tesvar::records {

struct ArchiveOptions {
  int busyTimeoutMs = 5000;
  // The most pages the archive file may have (0: as many as the disk
  // holds); reaching it is met exactly as a full disk is.
  int64_t archivePageLimit = 0;
};

struct ArchiveCounts {
  uint64_t liveBefore = 0;     // records of the live file before the move
  uint64_t archiveBefore = 0;  // records of the archive file before the move
  uint64_t liveAfter = 0;
  uint64_t archiveAfter = 0;
  uint64_t moved = 0;   // deleted from the live file, each one checked in the archive first
  uint64_t copied = 0;  // newly written to the archive (fewer than moved after an interrupted move)
};

// The copy alone: every finished record before `beforeUtc` that the archive
// lacks goes into it, in one committed transaction. Refused while a station
// has the live file open (InUse), for an archive that holds other records
// under the same ids, and for an archive that is the live file itself.
StoreStatus CopyToArchive(const std::string& livePath, const std::string& archivePath, const std::string& beforeUtc,
                          const ArchiveOptions& options, ArchiveCounts& counts);

// The copy, then in one transaction on the live file: each record to move
// is checked to be in the archive as it is, the archived good serial numbers
// are kept in the live file for the guard, the records are deleted, and the
// counts are checked (live before = live after + moved). Nothing is deleted
// unless all of that holds. Attempts without an outcome stay.
StoreStatus ArchiveRecords(const std::string& livePath, const std::string& archivePath, const std::string& beforeUtc,
                           const ArchiveOptions& options, ArchiveCounts& counts);

}  // namespace tesvar::records

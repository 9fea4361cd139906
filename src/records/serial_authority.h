#pragma once
// Line mode: the serial numbers of a manufacturer code handed out by the one
// server the stations of a line share, so that no two stations ever program
// the same one. Every call is one transaction; none throws.
#include <cstdint>
#include <string>

#include "records/record.h"
#include "records/store_status.h"

namespace tesvar::records {

// Who claims: the computer's name, the station folder, the installation's
// random station id and the Windows session, so that a station that was
// killed takes its own open claim back at its next press, and two cloned
// computers or two sessions on one computer are two stations.
struct StationIdentity {
  std::string computer;
  std::string folder;
  std::string stationId;
  uint32_t session = 0;
  std::string site{};  // a gang's site: its writer's identity in hex; empty for a single station
};

class SerialAuthority {
 public:
  virtual ~SerialAuthority() = default;
  // The serial number this station programs next for the code: its own open
  // claim if it has one (a failed chip, a killed station), else a given-back
  // one (where the store keeps them), else the next one of the code
  // (starting from `firstSerial` when the code has none yet), stepping as
  // the station does (268435455 steps to 0).
  virtual StoreStatus Claim(uint64_t code, uint64_t firstSerial, const StationIdentity& station,
                            uint64_t& serial) = 0;
  // The chip with the claimed serial number was programmed: the claim is
  // used up and never handed out again.
  virtual StoreStatus MarkUsed(uint64_t code, uint64_t serial, const StationIdentity& station) = 0;
  // The outcome of the attempt that programmed the claimed serial number and
  // the claim's use, committed together: a station stopped between the two
  // would otherwise leave its claim open with the chip programmed.
  virtual StoreStatus FinishClaimed(RecordId id, const Outcome& outcome, uint64_t code, uint64_t serial,
                                    const StationIdentity& station) = 0;
  // The failed outcome of the attempt with the claimed serial number, and
  // the claim given back with it, committed together: the next claim of any
  // station of the code takes the lowest given-back serial number first. A
  // store that cannot give claims back keeps the claim with this station,
  // as does one that finds a record that may have programmed the serial.
  virtual StoreStatus FinishReturned(RecordId id, const Outcome& failed, uint64_t code, uint64_t serial,
                                     const StationIdentity& station) = 0;
};

}  // namespace tesvar::records

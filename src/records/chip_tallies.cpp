#include "records/chip_tallies.h"

namespace tesvar::records {

std::string TallyBucketOf(std::string_view timeUtc) {
  const bool quarterable = timeUtc.size() >= 16 && timeUtc[13] == ':' && timeUtc[14] >= '0' && timeUtc[14] <= '5' &&
                           timeUtc[15] >= '0' && timeUtc[15] <= '9';
  if (!quarterable) return std::string(timeUtc.substr(0, 13));
  const int minute = (timeUtc[14] - '0') * 10 + (timeUtc[15] - '0');
  const int quarter = minute / 15 * 15;
  std::string bucket(timeUtc.substr(0, 14));
  bucket += static_cast<char>('0' + quarter / 10);
  bucket += static_cast<char>('0' + quarter % 10);
  return bucket;
}

TallySpan TallySpanOf(const std::string& fromUtc, const std::string& toUtc) {
  return TallySpan{TallyBucketOf(fromUtc), fromUtc, TallyBucketOf(toUtc), toUtc};
}

}  // namespace tesvar::records

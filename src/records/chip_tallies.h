#pragma once
// Today's figure after every chip comes from tallies of good and failed
// chips per project and quarter hour of UTC, which the database keeps in
// the outcome's own transaction, so that it costs the same in an empty store
// and after years of records. Every local midnight of the zones in use
// (whole, half and quarter hours from UTC) is a bucket's edge: a local day
// is a sum of whole buckets.
#include <string>
#include <string_view>

namespace tesvar::records {

// The bucket of a UTC timestamp text: its first 14 characters and the
// quarter of its hour ("2024-05-02T08:45"). The stores' triggers compute the
// same in SQL. A text too short or not of that form keeps its first 13
// characters (a day "YYYY-MM-DD" stays as it is), which is still an edge
// that sorts at or before it.
std::string TallyBucketOf(std::string_view timeUtc);

// [from, to) as the whole buckets [wholeFrom, wholeTo) within it plus the
// records of its parts of a bucket, [from, wholeFrom) and [wholeTo, to):
// exact for any bounds, and the records read are the span's own, at most a
// quarter hour of them at each end (none when the bounds are edges, as
// local midnights are). A span within one bucket, or with a bound of no
// known form, is read from its records alone: wholeFrom and wholeTo are
// then `to`.
struct TallySpan {
  std::string from, wholeFrom, wholeTo, to;
};
TallySpan TallySpanOf(const std::string& fromUtc, const std::string& toUtc);

}  // namespace tesvar::records

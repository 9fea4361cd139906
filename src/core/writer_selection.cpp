/*
 * Reads fields of a writer's record by fixed byte offsets and turns them into an identity, texts
 * for display and a choice of writer. A saved identity is matched against IdentityOf each listed
 * writer, and the result is an index into that same list. No state is kept here.
 */
#include "core/writer_selection.h"

#include <cstring>

namespace tesvar::core {

namespace wr = devices::writer_record;

WriterIdentity IdentityOf(const devices::WriterRecord& writer) {
  WriterIdentity id{};
  std::memcpy(id.data(), writer.bytes + wr::kIdentity, wr::kIdentitySize);
  return id;
}

std::string WriterName(const devices::WriterRecord& writer) {
  const char* name = reinterpret_cast<const char*>(writer.bytes + wr::kName);
  return std::string(name, devices::FixedTextEnd(writer.bytes, wr::kName, wr::kNameSize));
}

std::string WriterPort(const devices::WriterRecord& writer) {
  const char* port = reinterpret_cast<const char*>(writer.bytes + wr::kConnection);
  return std::string(port, devices::FixedTextEnd(writer.bytes, wr::kConnection, wr::kConnectionSize));
}

Text WriterListItem(const devices::WriterRecord& writer, const std::function<Text(const std::string&)>& fromDevice) {
  Text item = fromDevice(WriterName(writer)) + u"(";
  // Bytes 16 to 19 go in with no separator, so the digits need not split back into bytes: the
  // label is for reading, not for matching.
  for (size_t b = wr::kIdentity + 16; b < wr::kIdentity + wr::kIdentitySize; ++b) {
    item += DecimalText(static_cast<int32_t>(writer.bytes[b]));
  }
  return item + u")";
}

int SelectWriter(const std::vector<devices::WriterRecord>& writers, const WriterIdentity& saved) {
  // A later match replaces an earlier one: with equal identities the last
  // writer of the list is the one in use.
  for (size_t i = writers.size(); i-- > 0;) {
    if (IdentityOf(writers[i]) == saved) return static_cast<int>(i);
  }
  // Without a match the first writer stands in, so a result of 0 does not prove that the saved one
  // is present.
  return writers.empty() ? -1 : 0;
}

std::string IdentityHex(const WriterIdentity& identity) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char b : identity) {
    // High half first, two digits per byte: 0x0F gives "0F".
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

bool IsServedWriterKind(int32_t kind) {
  return kind == devices::kWriterKindFirst || kind == devices::kWriterKindFirstAlt ||
         kind == devices::kWriterKindSecond;
}

}  // namespace tesvar::core

#pragma once
// The writer list as the station shows it and the writer it works with.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/text.h"
#include "devices/writer_abi.h"

namespace tesvar::core {

using WriterIdentity = std::array<unsigned char, devices::writer_record::kIdentitySize>;

WriterIdentity IdentityOf(const devices::WriterRecord& writer);

// "<name>(<identity bytes 16..19 in decimal>)"; the name is converted from
// the library's 8-bit text by `fromDevice`.
Text WriterListItem(const devices::WriterRecord& writer, const std::function<Text(const std::string&)>& fromDevice);

// The last writer with the saved identity, else the first one; -1 for none.
int SelectWriter(const std::vector<devices::WriterRecord>& writers, const WriterIdentity& saved);

// The 20 identity bytes as 40 upper-case hexadecimal digits.
std::string IdentityHex(const WriterIdentity& identity);

// The writer's name and port as 8-bit texts up to their NUL.
std::string WriterName(const devices::WriterRecord& writer);
std::string WriterPort(const devices::WriterRecord& writer);

// The project's package for a writer kind: kind 512 uses the second model's.
bool IsServedWriterKind(int32_t kind);

}  // namespace tesvar::core

/*
 * Writes the figures as one line of JSON by joining strings, with FiguresJson calling a helper for
 * the larger parts. The field names, and the order of good before failed in the hour pairs, are
 * what show and tile in the page's script read, so both sides must change together. Texts from the
 * records go through JsonString, which DashboardScript uses too; counts go out as bare numbers.
 */
#include "dashboard/figures_json.h"

#include <cstdio>

#include "common/utf8_text.h"
#include "records/record.h"

namespace tesvar::dashboard {

namespace {

// The script uses these words twice, as the tile's CSS class and as the key to its label, so they
// must match both. A value outside the enum reads as stopped.
const char* StateName(StationState state) {
  switch (state) {
    case StationState::Running: return "running";
    case StationState::Idle: return "idle";
    case StationState::Stopped: return "stopped";
  }
  return "stopped";
}

// Writes 255 as 255 or, where `decimal` is false, as FF. Callers quote the result, because a
// JavaScript number loses exactness above 2^53. The largest 64-bit value takes 20 digits, so 24
// bytes hold it with its terminator.
std::string SerialText(uint64_t serial, bool decimal) {
  char text[24];
  std::snprintf(text, sizeof text, decimal ? "%llu" : "%llX", static_cast<unsigned long long>(serial));
  return text;
}

std::string Number(uint64_t n) { return std::to_string(n); }

// 987 permille becomes 98.7 by whole-number steps, with no floating point involved. With no good
// or failed chip yet it is null, which the tile shows as a dash.
std::string Yield(uint64_t good, uint64_t failed) {
  const std::optional<uint32_t> permille = YieldPermille(good, failed);
  if (!permille) return "null";
  return std::to_string(*permille / 10) + "." + std::to_string(*permille % 10);
}

std::string Hours(const std::vector<HourCount>& hours) {
  std::string out = "[";
  for (size_t i = 0; i < hours.size(); ++i) {
    if (i) out += ",";
    out += "[" + Number(hours[i].good) + "," + Number(hours[i].failed) + "]";
  }
  return out + "]";
}

std::string Station(const StationFigures& s) {
  std::string out = "{\"computer\":" + JsonString(s.computer) + ",\"folder\":" + JsonString(s.folder) +
                    ",\"stationId\":" + JsonString(s.stationId) + ",\"state\":\"" + StateName(s.state) + "\"" +
                    ",\"writer\":" + JsonString(s.writerIdentity) + ",\"writerName\":" + JsonString(s.writerName) +
                    ",\"writerPort\":" + JsonString(s.writerPort) + ",\"version\":" + JsonString(s.version) +
                    ",\"fingerprint\":" + JsonString(s.fingerprint) +
                    ",\"handler\":" + (s.handlerDriven ? "true" : "false");
  out += ",\"lastChip\":";
  if (s.lastChip) {
    out += "{\"timeUtc\":" + JsonString(s.lastChip->timeUtc) + ",\"code\":" + JsonString(records::CodeText(s.lastChip->code)) +
           ",\"serial\":" + JsonString(s.lastChip->serialText) + ",\"result\":\"" +
           std::string(records::ResultName(s.lastChip->result)) + "\"}";
  } else {
    out += "null";
  }
  out += ",\"good\":" + Number(s.good) + ",\"failed\":" + Number(s.failed) + ",\"unknown\":" + Number(s.unknown) +
         ",\"yield\":" + Yield(s.good, s.failed) + ",\"chipsLastHour\":" + Number(s.chipsLastHour) +
         ",\"hours\":" + Hours(s.hours) + "}";
  return out;
}

}  // namespace

std::string JsonString(const std::string& text) {
  const std::string valid = ToUtf8(FromUtf8(text));
  std::string out = "\"";
  for (unsigned char c : valid) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string FiguresJson(const LineFigures& f) {
  std::string out = "{\"nowUtc\":" + JsonString(f.nowUtc) + ",\"dayStartUtc\":" + JsonString(f.dayStartUtc);
  out += ",\"hourStartsUtc\":[";
  for (size_t i = 0; i < f.hourStartsUtc.size(); ++i) out += (i ? "," : "") + JsonString(f.hourStartsUtc[i]);
  out += "],\"lineHours\":" + Hours(f.lineHours) + ",\"stations\":[";
  for (size_t i = 0; i < f.stations.size(); ++i) out += (i ? "," : "") + Station(f.stations[i]);
  out += "],\"failures\":[";
  for (size_t i = 0; i < f.failures.size(); ++i) {
    const FailureCount& x = f.failures[i];
    // The comma is made a std::string first, since two character pointers cannot be added; the
    // loops above that add a JsonString or Station result need no such step.
    out += std::string(i ? "," : "") + "{\"error\":" + JsonString(records::ErrorText(x.error)) +
           ",\"message\":" + JsonString(x.message) + ",\"count\":" + Number(x.count) + "}";
  }
  out += "],\"writers\":[";
  for (size_t i = 0; i < f.writers.size(); ++i) {
    const WriterCount& w = f.writers[i];
    out += std::string(i ? "," : "") + "{\"identity\":" + JsonString(w.identity) + ",\"name\":" + JsonString(w.name) +
           ",\"failed\":" + Number(w.failed) + ",\"total\":" + Number(w.total) + "}";
  }
  out += "],\"serials\":[";
  for (size_t i = 0; i < f.serials.size(); ++i) {
    const SerialFigures& s = f.serials[i];
    out += std::string(i ? "," : "") + "{\"code\":" + JsonString(records::CodeText(s.code)) +
           ",\"lowest\":" + JsonString(SerialText(s.lowest, s.decimal)) +
           ",\"highest\":" + JsonString(SerialText(s.highest, s.decimal)) + ",\"used\":" + Number(s.used) +
           ",\"gapCount\":" + Number(s.gapCount) + ",\"gaps\":[";
    for (size_t g = 0; g < s.gaps.size(); ++g) out += (g ? "," : "") + JsonString(SerialText(s.gaps[g], s.decimal));
    out += "]}";
  }
  out += "],\"audit\":[";
  for (size_t i = 0; i < f.audit.size(); ++i) {
    const records::AuditEvent& e = f.audit[i];
    out += std::string(i ? "," : "") + "{\"timeUtc\":" + JsonString(e.timeUtc) +
           ",\"computer\":" + JsonString(e.computer) + ",\"folder\":" + JsonString(e.folder) +
           ",\"user\":" + JsonString(e.user) + ",\"engineer\":" + (e.engineer ? "true" : "false") +
           ",\"what\":" + JsonString(e.what) + ",\"old\":" + JsonString(e.oldValue) +
           ",\"new\":" + JsonString(e.newValue) + "}";
  }
  return out + "]}";
}

}  // namespace tesvar::dashboard

/*
 * Checks the text lines that pass between the gang and its workers: events, chip commands and the
 * list of attached writers. Each kind has one function that writes a line and a parser that
 * returns nothing for a line it refuses; the tests send values through both and compare the
 * fields. Tabs separate the fields, so a tab or line break inside a value would change how the
 * line is read.
 */
#include "gang/site_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesvar::gang {
namespace {

TEST(GangSiteProtocol, EveryEventComesBackAsItWasSent) {
  SiteEvent done;
  done.kind = SiteEventKind::Done;
  done.ok = false;
  done.error = 0x12014;
  done.durationMs = 4294967295u;
  done.serial = u"0001F4";
  // CR, LF and tab each become one space, so the CR and LF here come back as two spaces and the
  // tab as one.
  done.message = u"Chip not found\r\n\u82af\u7247\tmissing";
  SiteEvent unrecorded = done;
  unrecorded.ok = true;
  unrecorded.recorded = false;
  // No kind is set here, so this event travels as the kind a SiteEvent starts with.
  SiteEvent ready;
  ready.port = u"USB 2";
  SiteEvent started;
  started.kind = SiteEventKind::Started;
  started.serial = u"A 1";
  SiteEvent unplugged;
  unplugged.kind = SiteEventKind::Unplugged;
  SiteEvent alive;
  alive.kind = SiteEventKind::Alive;
  SiteEvent question;
  question.kind = SiteEventKind::Question;
  SiteEvent declined;
  declined.kind = SiteEventKind::Declined;
  SiteEvent hung;
  hung.kind = SiteEventKind::Hung;
  for (const SiteEvent& sent : {done, unrecorded, ready, started, unplugged, alive, question, declined, hung}) {
    const std::string line = SiteEventLine(sent);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    const std::optional<SiteEvent> got = ParseSiteEvent(line);
    ASSERT_TRUE(got.has_value()) << line;
    EXPECT_EQ(got->kind, sent.kind);
    EXPECT_EQ(got->port, sent.port);
    EXPECT_EQ(got->serial, sent.serial);
    EXPECT_EQ(got->ok, sent.ok);
    EXPECT_EQ(got->recorded, sent.recorded);
    EXPECT_EQ(got->error, sent.error);
    EXPECT_EQ(got->durationMs, sent.durationMs);
    // A message's line breaks and tabs become spaces.
    EXPECT_EQ(got->message, sent.kind == SiteEventKind::Done ? Text(u"Chip not found  \u82af\u7247 missing") : Text());
  }
}

TEST(GangSiteProtocol, LinesThatAreNoEventAreRefused) {
  // A done line needs its last tab even when the message is empty, so the one that stops after the
  // serial is refused. 4294967296 is one more than 32 bits hold.
  for (const char* line : {"", "ready", "chip", "started", "unplugged\tx", "alive\t1", "hung\t1", "question\tyes", "firmware yes", "done\tok\t0\t1\t5",
                           "done\tmaybe\t0\t1\t5\t", "done\tok\t-1\t1\t5\t", "done\tok\t0\t4294967296\t5\t",
                           "done\tok\t0\t1\t5\tx\ty", "done\tok\t0\t1\t5\tx\trecorded"}) {
    EXPECT_FALSE(ParseSiteEvent(line).has_value()) << line;
  }
  // The message is empty and the carriage return at the end is tolerated, as a line ended by CR LF
  // would leave it.
  EXPECT_TRUE(ParseSiteEvent("done\tok\t0\t850\t17\t\r").has_value());
}

// A chip of a handler's cycle carries the cycle and the site's number to
// the worker, whose record keeps them; a plain chip stays the gang's "chip".
TEST(GangSiteProtocol, ChipCommandsCarryTheCycleAndTheSite) {
  EXPECT_EQ(ChipCommandLine(ChipCommand{}), "chip");
  // The longest cycle id allowed; the refused lines below include the same id with one byte more.
  const std::string id64(kMaxCycleIdBytes, 'c');
  for (const ChipCommand& sent : {ChipCommand{}, ChipCommand{"lot-7.c_1", 3}, ChipCommand{id64, 4294967295u}}) {
    const std::optional<ChipCommand> got = ParseChipCommand(ChipCommandLine(sent));
    ASSERT_TRUE(got.has_value()) << ChipCommandLine(sent);
    EXPECT_EQ(got->cycleId, sent.cycleId);
    EXPECT_EQ(got->site, sent.site);
  }
  EXPECT_TRUE(ParseChipCommand("chip\tc1\t2\r").has_value());
  // The cycle and the site come together or not at all, and sites count from 1. An id with a
  // space, a control character or bytes outside ASCII is refused.
  for (const std::string& line : std::vector<std::string>{"", "chips", "chip\t", "chip\tc1", "chip\tc1\t0", "chip\tc1\t-1", "chip\t\t1",
                                 "chip\tc 1\t1", "chip\tc1\t1\tx", "chip\tc1\t4294967296", "stop",
                                 "chip\t" + id64 + "c\t1", "chip\tc\x01\t1", "chip\tc\xc3\xa9\t1"}) {
    EXPECT_FALSE(ParseChipCommand(line).has_value()) << line;
  }
}

TEST(GangSiteProtocol, WriterListLines) {
  const AttachedWriter writer{u"QN-Writer \u70e7\u5f55", "0123456789ABCDEF0123456789ABCDEF0000BEEF", u"USB1"};
  const std::optional<AttachedWriter> got = ParseWriterListLine(WriterListLine(writer));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->name, writer.name);
  EXPECT_EQ(got->identityHex, writer.identityHex);
  EXPECT_EQ(got->port, writer.port);
  // An identity is 40 hexadecimal digits in capitals: the first line has 4 digits, the second has
  // small letters, and the third starts with the wrong word.
  for (const char* line : {"writer\tA\t0123\tUSB1", "writer\tA\t0123456789abcdef0123456789ABCDEF0000BEEF\tUSB1",
                           "writers\tA\t0123456789ABCDEF0123456789ABCDEF0000BEEF\tUSB1"}) {
    EXPECT_FALSE(ParseWriterListLine(line).has_value()) << line;
  }
}

}  // namespace
}  // namespace tesvar::gang

#pragma once
// What the dashboard's server sends for a request: a whole body, or a
// stream made a slice at a time, so that the server's one thread answers
// other requests between the slices of a long report.
#include <memory>
#include <string>

namespace tesvar::dashboard {

class ReplyStream;

struct HttpReply {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string setCookie;   // empty: none
  std::string attachment;  // a download's file name; empty: shown in the browser
  std::shared_ptr<ReplyStream> stream;  // set: the body comes from it instead
};

enum class StreamStep { More, Done, Failed };

class ReplyStream {
 public:
  virtual ~ReplyStream() = default;
  // Does one slice of the work and appends what it made to `piece`. After
  // Failed nothing more is asked of it.
  virtual StreamStep Next(std::string& piece) = 0;
  // What is answered instead when it failed before anything was sent; once
  // a piece went out, the connection is cut so the client sees it
  // incomplete.
  virtual HttpReply Refusal() const = 0;
};

}  // namespace tesvar::dashboard

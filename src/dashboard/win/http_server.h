#pragma once
// A small HTTP/1.1 server on one thread (Boost.Beast): one request per
// connection, slow or oversized requests cut off, every answer from the
// handler. A streamed answer goes out chunked, a slice at a time, each
// slice after the last one was sent and after whatever else was waiting,
// so a long report holds neither the thread nor the memory. Nothing of
// Boost shows outside this pair of files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dashboard/http_reply.h"

namespace tesvar::dashboard {

struct HttpRequestView {
  std::string method;
  std::string target;
  std::string host;  // empty when the request named none, or more than one
  std::string authorization;
  std::string cookie;
};

using HttpHandler = std::function<HttpReply(const HttpRequestView&)>;

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the address alone (no other program may share the port); false
  // with the system's reason when it cannot.
  bool Listen(const std::string& host, uint16_t port, std::string& error);
  // The port listened on (the system's choice when Listen was given 0).
  uint16_t Port() const;
  // Serves until Stop; the handler and every stream run on this thread.
  void Run(const HttpHandler& handler);
  // From any thread: Run returns.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tesvar::dashboard

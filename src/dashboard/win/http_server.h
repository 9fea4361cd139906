#pragma once
// A small HTTP/1.1 server on one thread (Boost.Beast): one request per
// connection, slow or oversized requests cut off, every answer from the
// handler. Nothing of Boost shows outside this pair of files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tesvar::dashboard {

struct HttpRequestView {
  std::string method;
  std::string target;
  std::string host;  // empty when the request named none, or more than one
  std::string authorization;
  std::string cookie;
};

struct HttpReply {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string setCookie;  // empty: none
  std::string attachment;  // a download's file name; empty: shown in the browser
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
  // Serves until the process ends; the handler runs on this thread.
  void Run(const HttpHandler& handler);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tesvar::dashboard

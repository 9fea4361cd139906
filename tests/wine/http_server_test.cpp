// The dashboard's server under Wine: a streamed answer goes out in chunks,
// and other requests are answered while one is held open mid-stream.
#include "dashboard/win/http_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace tesvar::dashboard {
namespace {

// Sends its first piece, then has nothing more until released; then its
// last piece, or a failure.
class HeldStream final : public ReplyStream {
 public:
  HeldStream(std::atomic<bool>& released, bool failAtEnd) : released_(released), failAtEnd_(failAtEnd) {}
  StreamStep Next(std::string& piece) override {
    if (!sentFirst_) {
      sentFirst_ = true;
      piece = "first piece;";
      return StreamStep::More;
    }
    if (!released_) return StreamStep::More;
    if (failAtEnd_) return StreamStep::Failed;
    piece = "last piece";
    return StreamStep::Done;
  }
  HttpReply Refusal() const override {
    HttpReply reply;
    reply.status = 503;
    reply.body = "refused";
    return reply;
  }

 private:
  std::atomic<bool>& released_;
  bool failAtEnd_;
  bool sentFirst_ = false;
};

// Fails or ends before it sent anything.
class AtOnceStream final : public ReplyStream {
 public:
  explicit AtOnceStream(StreamStep step) : step_(step) {}
  StreamStep Next(std::string& piece) override {
    if (++calls_ < 3) return StreamStep::More;
    if (step_ == StreamStep::Done) piece = "whole body";
    return step_;
  }
  HttpReply Refusal() const override {
    HttpReply reply;
    reply.status = 503;
    reply.body = "refused";
    return reply;
  }

 private:
  StreamStep step_;
  int calls_ = 0;
};

class Client {
 public:
  explicit Client(uint16_t port) {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // A server that never answers fails the test instead of hanging it.
    const DWORD limitMs = 10000;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limitMs), sizeof limitMs);
  }
  ~Client() { closesocket(socket_); }
  bool Connected() const { return connected_; }

  void Get(const std::string& path) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    send(socket_, request.data(), static_cast<int>(request.size()), 0);
  }
  // Reads until `text` has come, or the server closed.
  bool ReadUntil(const std::string& text) {
    while (received.find(text) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }
  void ReadToEnd() {
    while (ReadSome()) {
    }
  }

  std::string received;

 private:
  bool ReadSome() {
    char buffer[4096];
    const int n = recv(socket_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received.append(buffer, static_cast<size_t>(n));
    return true;
  }

  SOCKET socket_ = INVALID_SOCKET;
  bool connected_ = false;
};

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    std::string error;
    ASSERT_TRUE(server_.Listen("127.0.0.1", 0, error)) << error;
    handler_ = [this](const HttpRequestView& request) {
      HttpReply reply;
      if (request.target == "/figures") {
        reply.body = "the figures";
      } else if (request.target == "/held" || request.target == "/held-fails") {
        reply.contentType = "text/csv; charset=utf-8";
        reply.stream = std::make_shared<HeldStream>(released_, request.target == "/held-fails");
      } else if (request.target == "/whole") {
        reply.stream = std::make_shared<AtOnceStream>(StreamStep::Done);
      } else {
        reply.stream = std::make_shared<AtOnceStream>(StreamStep::Failed);
      }
      return reply;
    };
    thread_ = std::thread([this] { server_.Run(handler_); });
  }
  void TearDown() override {
    released_ = true;
    server_.Stop();
    if (thread_.joinable()) thread_.join();
    WSACleanup();
  }

  HttpServer server_;
  HttpHandler handler_;
  std::thread thread_;
  std::atomic<bool> released_{false};
};

TEST_F(HttpServerTest, FiguresAreAnsweredWhileAStreamIsHeldOpen) {
  for (const char* path : {"/held", "/held-fails"}) {
    SCOPED_TRACE(path);
    released_ = false;
    Client report(server_.Port());
    ASSERT_TRUE(report.Connected());
    report.Get(path);
    ASSERT_TRUE(report.ReadUntil("first piece;"));
    EXPECT_NE(report.received.find("Transfer-Encoding: chunked"), std::string::npos) << report.received;

    Client figures(server_.Port());
    ASSERT_TRUE(figures.Connected());
    figures.Get("/figures");
    figures.ReadToEnd();
    EXPECT_EQ(figures.received.rfind("HTTP/1.1 200", 0), 0u) << figures.received;
    EXPECT_NE(figures.received.find("the figures"), std::string::npos);
    EXPECT_EQ(report.received.find("last piece"), std::string::npos);

    released_ = true;
    report.ReadToEnd();
    if (std::string(path) == "/held") {
      EXPECT_NE(report.received.find("last piece\r\n0\r\n\r\n"), std::string::npos) << report.received;
    } else {
      // Cut without the last chunk: the client knows the answer is incomplete.
      EXPECT_EQ(report.received.find("\r\n0\r\n\r\n"), std::string::npos) << report.received;
    }
  }
}

TEST_F(HttpServerTest, AStreamThatEndsBeforeItsFirstPieceIsAnsweredWhole) {
  struct Case {
    const char* path;
    const char* statusLine;
    const char* body;
  };
  const Case cases[] = {
      {"/whole", "HTTP/1.1 200", "\r\n\r\nwhole body"},
      {"/fails", "HTTP/1.1 503", "\r\n\r\nrefused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Client client(server_.Port());
    ASSERT_TRUE(client.Connected());
    client.Get(c.path);
    client.ReadToEnd();
    EXPECT_EQ(client.received.rfind(c.statusLine, 0), 0u) << client.received;
    EXPECT_NE(client.received.find("Content-Length:"), std::string::npos) << client.received;
    EXPECT_NE(client.received.find(c.body), std::string::npos) << client.received;
  }
}

}  // namespace
}  // namespace tesvar::dashboard

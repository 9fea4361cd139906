#include "dashboard/win/http_server.h"

// Boost 1.74 uses std::exchange without including it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <optional>

#include "dashboard/dashboard_page.h"

namespace tesvar::dashboard {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::chrono::seconds kRequestTimeout{10};
constexpr uint32_t kHeaderLimit = 8192;
constexpr uint64_t kBodyLimit = 1024;

// Without it, Windows lets another program bind the same port with
// SO_REUSEADDR and take the requests.
using ExclusiveAddressUse = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;

// The headers every answer carries.
template <class Body>
void SetHeaders(http::response<Body>& response, const HttpReply& reply) {
  response.result(static_cast<http::status>(reply.status));
  response.version(11);
  response.set(http::field::server, "Tesvar");
  response.set(http::field::content_type, reply.contentType);
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Content-Security-Policy", kContentSecurityPolicy);
  if (!reply.setCookie.empty()) response.set(http::field::set_cookie, reply.setCookie);
  if (!reply.attachment.empty()) {
    response.set(http::field::content_disposition, "attachment; filename=\"" + reply.attachment + "\"");
  }
  response.keep_alive(false);
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const HttpHandler& handler) : stream_(std::move(socket)), handler_(handler) {
    parser_.header_limit(kHeaderLimit);
    parser_.body_limit(kBodyLimit);
  }

  void Start() {
    stream_.expires_after(kRequestTimeout);
    http::async_read(stream_, buffer_, parser_, [self = shared_from_this()](beast::error_code error, size_t) {
      self->OnRead(error);
    });
  }

 private:
  void OnRead(beast::error_code error) {
    if (error == http::error::end_of_stream || error == beast::error::timeout) return Close();
    HttpReply reply;
    if (error) {
      reply.status = 400;
      reply.body = "400 Bad request\n";
    } else {
      const http::request<http::string_body>& request = parser_.get();
      HttpRequestView view;
      view.method = std::string(request.method_string());
      view.target = std::string(request.target());
      if (request.count(http::field::host) == 1) view.host = std::string(request[http::field::host]);
      view.authorization = std::string(request[http::field::authorization]);
      view.cookie = std::string(request[http::field::cookie]);
      reply = handler_(view);
    }
    if (reply.stream) {
      streamed_ = std::move(reply);
      return Later();
    }
    Whole(std::move(reply));
  }

  void Whole(HttpReply reply) {
    SetHeaders(response_, reply);
    response_.body() = std::move(reply.body);
    response_.prepare_payload();
    stream_.expires_after(kRequestTimeout);
    http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code, size_t) { self->Close(); });
  }

  // The next slice waits behind every handler already queued: a request
  // that came meanwhile is answered first.
  void Later() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] { self->Slice(); });
  }

  void Slice() {
    piece_.clear();
    const StreamStep step = streamed_.stream->Next(piece_);
    if (step == StreamStep::Failed) {
      if (!headersSent_) return Whole(streamed_.stream->Refusal());
      return Cut();
    }
    if (step == StreamStep::Done && !headersSent_) {
      streamed_.body = std::move(piece_);
      return Whole(std::move(streamed_));
    }
    if (!headersSent_ && !piece_.empty()) return SendHeaders(step);
    if (piece_.empty()) return step == StreamStep::Done ? SendLast() : Later();
    SendPiece(step);
  }

  void SendHeaders(StreamStep step) {
    headersSent_ = true;
    SetHeaders(chunked_, streamed_);
    chunked_.chunked(true);
    serializer_.emplace(chunked_);
    stream_.expires_after(kRequestTimeout);
    http::async_write_header(stream_, *serializer_, [self = shared_from_this(), step](beast::error_code error, size_t) {
      if (error) return self->Cut();
      self->SendPiece(step);
    });
  }

  void SendPiece(StreamStep step) {
    stream_.expires_after(kRequestTimeout);
    asio::async_write(stream_, http::make_chunk(asio::buffer(piece_)),
                      [self = shared_from_this(), step](beast::error_code error, size_t) {
                        if (error) return self->Cut();
                        if (step == StreamStep::Done) return self->SendLast();
                        self->Later();
                      });
  }

  void SendLast() {
    stream_.expires_after(kRequestTimeout);
    asio::async_write(stream_, http::make_chunk_last(),
                      [self = shared_from_this()](beast::error_code, size_t) { self->Close(); });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  // Without its last chunk the client knows the answer is incomplete.
  void Cut() {
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request_parser<http::string_body> parser_;
  http::response<http::string_body> response_;
  const HttpHandler& handler_;
  HttpReply streamed_;
  http::response<http::empty_body> chunked_;
  std::optional<http::response_serializer<http::empty_body>> serializer_;
  std::string piece_;
  bool headersSent_ = false;
};

}  // namespace

struct HttpServer::State {
  asio::io_context io{1};
  // Declared after `io` because it is built on it and must be destroyed before it.
  tcp::acceptor acceptor{io};
  const HttpHandler* handler = nullptr;

  void Accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
      if (!error) std::make_shared<Session>(std::move(socket), *handler)->Start();
      // Asks for the next connection even after a failed accept; this pending work is what keeps
      // io.run() from returning.
      Accept();
    });
  }
};

HttpServer::HttpServer() : state_(std::make_unique<State>()) {}
HttpServer::~HttpServer() = default;

bool HttpServer::Listen(const std::string& host, uint16_t port, std::string& error) {
  beast::error_code ec;
  const asio::ip::address address = asio::ip::make_address(host, ec);
  const tcp::endpoint endpoint(address, port);
  // Each step runs only if the earlier ones succeeded, so `ec` keeps the first failure. The
  // exclusive option has to be set between open and bind to take effect.
  if (!ec) state_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) state_->acceptor.set_option(ExclusiveAddressUse(true), ec);
  if (!ec) state_->acceptor.bind(endpoint, ec);
  if (!ec) state_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) error = ec.message();
  return !ec;
}

uint16_t HttpServer::Port() const {
  beast::error_code ignored;
  return state_->acceptor.local_endpoint(ignored).port();
}

void HttpServer::Run(const HttpHandler& handler) {
  // Set before Accept, whose callback dereferences it.
  state_->handler = &handler;
  state_->Accept();
  state_->io.run();
}

void HttpServer::Stop() { state_->io.stop(); }

}  // namespace tesvar::dashboard

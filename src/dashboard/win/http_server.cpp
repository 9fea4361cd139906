#include "dashboard/win/http_server.h"

// Boost 1.74 uses std::exchange without including it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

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
    response_.result(static_cast<http::status>(reply.status));
    response_.version(11);
    response_.set(http::field::server, "Tesvar");
    response_.set(http::field::content_type, reply.contentType);
    response_.set(http::field::cache_control, "no-store");
    response_.set("X-Content-Type-Options", "nosniff");
    response_.set("Content-Security-Policy", kContentSecurityPolicy);
    if (!reply.setCookie.empty()) response_.set(http::field::set_cookie, reply.setCookie);
    if (!reply.attachment.empty()) {
      response_.set(http::field::content_disposition, "attachment; filename=\"" + reply.attachment + "\"");
    }
    response_.keep_alive(false);
    response_.body() = std::move(reply.body);
    response_.prepare_payload();
    stream_.expires_after(kRequestTimeout);
    http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code, size_t) { self->Close(); });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request_parser<http::string_body> parser_;
  http::response<http::string_body> response_;
  const HttpHandler& handler_;
};

}  // namespace

struct HttpServer::State {
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  const HttpHandler* handler = nullptr;

  void Accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
      if (!error) std::make_shared<Session>(std::move(socket), *handler)->Start();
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
  if (!ec) state_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) state_->acceptor.set_option(ExclusiveAddressUse(true), ec);
  if (!ec) state_->acceptor.bind(endpoint, ec);
  if (!ec) state_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) error = ec.message();
  return !ec;
}

void HttpServer::Run(const HttpHandler& handler) {
  state_->handler = &handler;
  state_->Accept();
  state_->io.run();
}

}  // namespace tesvar::dashboard

#include "handler/win/line_server.h"

// Boost 1.74 uses std::exchange without including it.
#include <utility>

#include <boost/asio.hpp>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace tesvar::handler {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Replies of one client waiting to be sent, past which it is cut off.
constexpr size_t kMostUnsentBytes = 64 * 1024;
// Bytes a client sent that the station has not taken yet, past which it
// is cut off: the station takes them between its steps.
constexpr size_t kMostUntakenBytes = 1024 * 1024;
// How long the end of the station waits for its last replies to go out.
constexpr std::chrono::seconds kLastRepliesTime{2};
// Without it, Windows lets another program bind the same port with
// SO_REUSEADDR and take the connection.
using ExclusiveAddressUse = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;

}  // namespace

struct LineServer::State {
  class Client;

  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::thread thread;
  std::mutex mutex;  // events
  std::vector<ServerEvent> events;
  size_t untaken = 0;  // bytes of the events
  std::function<void()> wake;
  std::string busyLine;
  std::shared_ptr<Client> client;  // the io thread's
  uint64_t lastId = 0;
  std::optional<asio::steady_timer> ending;  // set once the server ends

  // False when the bytes not yet taken pass the limit.
  bool Push(ServerEvent event) {
    bool within;
    {
      const std::lock_guard<std::mutex> hold(mutex);
      untaken += event.bytes.size();
      within = untaken <= kMostUntakenBytes;
      events.push_back(std::move(event));
    }
    wake();
    return within;
  }

  void Accept();
  void Refuse(tcp::socket socket);
};

class LineServer::State::Client : public std::enable_shared_from_this<Client> {
 public:
  Client(tcp::socket socket, uint64_t id, State& state) : socket_(std::move(socket)), id_(id), state_(state) {}

  uint64_t Id() const { return id_; }
  bool Open() const { return open_; }

  void Start() {
    boost::system::error_code ignored;
    // A reply goes out at once, not when more follow.
    socket_.set_option(tcp::no_delay(true), ignored);
    Read();
  }

  void Send(const std::string& bytes) {
    if (!open_ || closing_) return;
    if (unsent_.size() + sending_.size() + bytes.size() > kMostUnsentBytes) {
      Close();
      return;
    }
    unsent_ += bytes;
    Write();
  }

  void CloseAfterSending() {
    closing_ = true;
    Write();
  }

  void Close() {
    if (!open_) return;
    const std::shared_ptr<Client> keep = shared_from_this();
    open_ = false;
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    state_.Push(ServerEvent{ServerEvent::Kind::Closed, id_, {}});
    if (state_.client.get() == this) state_.client.reset();
    if (state_.ending) state_.ending->cancel();
  }

 private:
  void Read() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](boost::system::error_code error, size_t n) {
      if (!self->open_) return;
      if (error) {
        self->Close();
        return;
      }
      if (!self->closing_ &&
          !self->state_.Push(ServerEvent{ServerEvent::Kind::Bytes, self->id_, std::string(self->buffer_, n)})) {
        self->Close();
        return;
      }
      self->Read();
    });
  }

  void Write() {
    if (!open_ || !sending_.empty()) return;
    if (unsent_.empty()) {
      if (closing_) Close();
      return;
    }
    sending_.swap(unsent_);
    asio::async_write(socket_, asio::buffer(sending_), [self = shared_from_this()](boost::system::error_code error, size_t) {
      self->sending_.clear();
      if (error) {
        self->Close();
        return;
      }
      self->Write();
    });
  }

  tcp::socket socket_;
  uint64_t id_;
  State& state_;
  char buffer_[1024];
  std::string unsent_;
  std::string sending_;
  bool open_ = true;
  bool closing_ = false;
};

void LineServer::State::Accept() {
  acceptor.async_accept(io, [this](boost::system::error_code error, tcp::socket socket) {
    if (!error) {
      if (client && client->Open()) {
        Refuse(std::move(socket));
      } else {
        client = std::make_shared<Client>(std::move(socket), ++lastId, *this);
        Push(ServerEvent{ServerEvent::Kind::Connected, client->Id(), {}});
        client->Start();
      }
    }
    if (acceptor.is_open()) Accept();
  });
}

// One client controls the station at a time; another is told so and closed.
void LineServer::State::Refuse(tcp::socket socket) {
  auto refused = std::make_shared<tcp::socket>(std::move(socket));
  auto line = std::make_shared<std::string>(busyLine + "\n");
  asio::async_write(*refused, asio::buffer(*line), [refused, line](boost::system::error_code, size_t) {
    boost::system::error_code ignored;
    refused->shutdown(tcp::socket::shutdown_both, ignored);
    refused->close(ignored);
  });
}

LineServer::LineServer() : state_(std::make_unique<State>()) {}

// The client's last replies (a cycle's DONE) go out first, for a moment at most.
LineServer::~LineServer() {
  if (!state_->thread.joinable()) return;
  asio::post(state_->io, [s = state_.get()] {
    boost::system::error_code ignored;
    s->acceptor.close(ignored);
    s->ending.emplace(s->io, kLastRepliesTime);
    s->ending->async_wait([s](boost::system::error_code error) {
      if (!error) s->io.stop();
    });
    if (s->client && s->client->Open()) {
      s->client->CloseAfterSending();
    } else {
      s->ending->cancel();
    }
  });
  state_->thread.join();
}

bool LineServer::Listen(const std::string& host, uint16_t port, std::string& error) {
  boost::system::error_code ec;
  const asio::ip::address address = asio::ip::make_address(host, ec);
  const tcp::endpoint endpoint(address, port);
  if (!ec) state_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) state_->acceptor.set_option(ExclusiveAddressUse(true), ec);
  if (!ec) state_->acceptor.bind(endpoint, ec);
  if (!ec) state_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) error = ec.message();
  return !ec;
}

void LineServer::Start(std::function<void()> wake, std::string busyLine) {
  state_->wake = std::move(wake);
  state_->busyLine = std::move(busyLine);
  state_->Accept();
  state_->thread = std::thread([s = state_.get()] { s->io.run(); });
}

std::vector<ServerEvent> LineServer::Take() {
  const std::lock_guard<std::mutex> hold(state_->mutex);
  std::vector<ServerEvent> taken;
  taken.swap(state_->events);
  state_->untaken = 0;
  return taken;
}

void LineServer::Send(uint64_t connection, const std::string& line) {
  asio::post(state_->io, [s = state_.get(), connection, bytes = line + "\n"] {
    if (s->client && s->client->Id() == connection) s->client->Send(bytes);
  });
}

void LineServer::CloseAfterSending(uint64_t connection) {
  asio::post(state_->io, [s = state_.get(), connection] {
    if (s->client && s->client->Id() == connection) s->client->CloseAfterSending();
  });
}

}  // namespace tesvar::handler

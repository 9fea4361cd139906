#include "handler/win/handler_port.h"

#include "common/utf8_text.h"
#include "common/version.h"
#include "gang/site_names.h"

namespace tesvar::handler {

HandlerPort::HandlerPort(gang::GangSession& session, records::RecordStore& store, std::string token)
    : session_(session),
      gang_(
          session.Gang(), [&session](size_t site) { return ToUtf8(gang::SiteLabel(session.Writer(site))); },
          [&session](size_t site, const std::string& cycleId) { session.SetCycle(site, cycleId); }),
      desk_(gang_,
            [&store](const std::string& cycleId, std::vector<records::CycleChip>& chips) {
              return store.ChipsOfCycle(cycleId, chips);
            },
            kVersionText),
      token_(std::move(token)) {}

HandlerPort::~HandlerPort() = default;

bool HandlerPort::Listen(const std::string& host, uint16_t port, std::string& error) {
  if (!server_.Listen(host, port, error)) return false;
  server_.Start([this] { session_.Wake(); },
                ErrLine(ErrorCode::OtherClient, "another client controls this station; the connection ends"));
  return true;
}

void HandlerPort::Serve() {
  for (ServerEvent& event : server_.Take()) {
    switch (event.kind) {
      case ServerEvent::Kind::Connected:
        connection_ = event.connection;
        client_ = std::make_unique<ClientSession>(desk_, gang_.SiteCount(), token_);
        desk_.SetSink([this, id = event.connection](const std::string& line) { server_.Send(id, line); });
        break;
      case ServerEvent::Kind::Bytes:
        if (!client_ || event.connection != connection_) break;
        if (!client_->Feed(event.bytes)) {
          server_.CloseAfterSending(connection_);
          desk_.SetSink(nullptr);
        }
        if (!client_->LastCommand().empty()) lastCommand_ = client_->LastCommand();
        break;
      case ServerEvent::Kind::Closed:
        // The cycle goes on without it; the next client asks RESULT?.
        if (event.connection != connection_) break;
        client_.reset();
        desk_.SetSink(nullptr);
        break;
    }
  }
  desk_.Settle();
}

void HandlerPort::Update(const std::optional<gang::SiteUpdate>& update) {
  if (update && update->chipUnknown) {
    desk_.ChipDone(update->site, ChipOutcome{false, ToUtf8(session_.Gang().Site(update->site).serial), 0, "", true});
  } else if (update && update->event && update->event->kind == gang::SiteEventKind::Done) {
    const gang::SiteEvent& e = *update->event;
    desk_.ChipDone(update->site, ChipOutcome{e.ok, ToUtf8(e.serial), e.error, ToUtf8(e.message), false});
  }
  desk_.Settle();
}

}  // namespace tesvar::handler

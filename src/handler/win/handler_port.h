#pragma once
// A running gang's front desk for an automated handler: the TCP port, the
// one client's connection, and the cycle desk between them and the gang.
// The gang's own loop calls it between its steps.
#include <memory>
#include <optional>
#include <string>

#include "gang/win/gang_session.h"
#include "handler/client_session.h"
#include "handler/cycle_desk.h"
#include "handler/supervised_gang.h"
#include "handler/win/line_server.h"
#include "records/record_store.h"

namespace tesvar::handler {

class HandlerPort {
 public:
  // `token` empty: no AUTH is asked.
  HandlerPort(gang::GangSession& session, records::RecordStore& store, std::string token);
  ~HandlerPort();
  HandlerPort(const HandlerPort&) = delete;
  HandlerPort& operator=(const HandlerPort&) = delete;

  // Binds and serves; false with the system's reason.
  bool Listen(const std::string& host, uint16_t port, std::string& error);
  // Takes what the clients sent since the last call.
  void Serve();
  // What the gang's step did: a chip's outcome goes to its cycle.
  void Update(const std::optional<gang::SiteUpdate>& update);
  const std::string& LastCommand() const { return lastCommand_; }
  bool QuitAsked() const { return desk_.QuitAsked(); }

 private:
  gang::GangSession& session_;
  SupervisedGang gang_;
  CycleDesk desk_;
  std::string token_;
  LineServer server_;
  std::unique_ptr<ClientSession> client_;
  uint64_t connection_ = 0;
  std::string lastCommand_;
};

}  // namespace tesvar::handler

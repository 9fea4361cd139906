// TesvarCmd handler: the gang's TCP port for an automated handler, opened
// on the records the gang's sites write, before any site starts.
#include "app/tesvar_app.h"
#include "cmd/exit_codes.h"
#include "cmd/win/command_station.h"
#include "cmd/win/console_output.h"
#include "cmd/win/serve_command.h"
#include "common/utf8_text.h"
#include "core/win/record_setup.h"
#include "dashboard/serve_options.h"
#include "gang/win/gang_session.h"
#include "handler/win/handler_port.h"

namespace tesvar::cmd {

// Reads the token, opens the records and then listens, in that order, so the port opens only once
// the store can answer. A step that fails has shown its message, and its exit code goes back for
// RunGang to return. The port is built on *store, so the caller has to declare the store before
// the port, which is then destroyed first.
int CommandStation::OpenHandlerPort(gang::GangSession& session, std::unique_ptr<records::RecordStore>& store,
                                    std::unique_ptr<handler::HandlerPort>& port) {
  const CTesvarApp& app = TheApp();
  std::string token;
  if (!line_.tokenFile.empty()) {
    if (const int read = ReadTokenFile(line_.tokenFile, token); read != kExitOk) return read;
  }
  const records::StoreStatus opened = OpenConfiguredRecords(*app.SettingReader(), app.settingFile, store);
  if (!opened.Ok()) {
    WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_RECORDS_UNAVAILABLE"), FromUtf8(opened.reason)));
    return kExitSetUp;
  }
  dashboard::ListenAddress address;
  // Set before the parse so that without --listen the handler's own default port stands, with the
  // default host of ListenAddress.
  address.port = kHandlerListenPort;
  if (!line_.listen.empty()) dashboard::ParseListenAddress(ToUtf8(line_.listen), address);
  port = std::make_unique<handler::HandlerPort>(session, *store, std::move(token));
  const Text where = FromUtf8(address.host + ":" + std::to_string(address.port));
  std::string error;
  if (!port->Listen(address.host, address.port, error)) {
    WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_SERVE_CANNOT_LISTEN"), where) + u" (" + FromUtf8(error) + u")");
    return kExitSetUp;
  }
  // Goes to standard error, since with --json standard output carries one JSON line per event.
  WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_HANDLER_LISTENING"), where));
  return kExitOk;
}

}  // namespace tesvar::cmd

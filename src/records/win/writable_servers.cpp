/*
 * Asks the listed servers one after another, each over its own connection, whether they are in
 * recovery, and keeps the names of those that are not, in list order. Waits for unreachable
 * servers therefore add up.
 */
#include "records/win/writable_servers.h"

namespace tesvar::records {

namespace {

// An ordinary role may ask this; a standby answers true until promoted.
constexpr const char* kInRecovery = "SELECT pg_is_in_recovery()";

bool AcceptsWrites(const SecretText& connectionString, const ListedServer& server, odbc::Timeouts timeouts) {
  odbc::Connection alone(std::make_shared<const SecretText>(ForOneServer(connectionString.Text(), server)), timeouts);
  if (!alone.Connect().Ok()) return false;
  odbc::Statement ask(alone);
  bool found = false;
  const bool answered = ask.ExecuteOneRow(kInRecovery, {}, "cannot ask whether it accepts writes", found).Ok();
  const std::string inRecovery = ask.Text(0);
  // The answer is already copied into inRecovery, so the transaction can end here.
  alone.Rollback();
  // The boolean is accepted as 0, f or false; other text, or a failed query, counts as taking no
  // writes.
  return answered && found && (inRecovery == "0" || inRecovery == "f" || inRecovery == "false");
}

}  // namespace

std::vector<std::string> WritableServers(const SecretText& connectionString, const std::vector<ListedServer>& servers,
                                         odbc::Timeouts timeouts) {
  std::vector<std::string> writable;
  for (const ListedServer& server : servers) {
    if (AcceptsWrites(connectionString, server, timeouts)) writable.push_back(server.Name());
  }
  return writable;
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  // The separator precedes later names only, and an empty list gives an empty string.
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

}  // namespace tesvar::records

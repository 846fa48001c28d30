// Connecting through an ODBC driver: the connection string with the
// configured login, the timeouts, the engine behind the driver and the
// run's one read-only state on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sql/connection_settings.h"
#include "sql/odbc/odbc_dialect.h"

namespace zx::odbc {

class Session;

// How long the driver may take: to log in (SQL_ATTR_LOGIN_TIMEOUT, also
// the wait for a server that takes the connection and never answers), and
// for any other request of the connection but a statement's execution
// (SQL_ATTR_CONNECTION_TIMEOUT).
struct Timeouts {
  unsigned loginSeconds = 15;
  unsigned connectionSeconds = 600;
};

// The ODBC connection string: `target` ("DSN=zdx",
// "Driver={...};Server=...") with the configured login as UID and PWD,
// which win over any in `target`; a value that needs it is quoted as
// {...} with each '}' doubled. An empty user or password leaves what
// `target` says.
std::string ConnectionString(std::string_view target, std::string_view user, std::string_view password);

// An ODBC value as a connection string holds it: as it is, or in braces
// when it holds ';', '{', '}', '=' or blanks at its ends ('}' doubled).
std::string QuotedValue(std::string_view value);

// Connects and sets up the session for its engine. With `snapshot` (a name
// another session of PostgreSQL exported) it reads that session's state;
// without, on PostgreSQL it exports its own (Session::ExportedSnapshot). 0
// and `session`, or a negative code with the driver's words in `message`.
int32_t ConnectSession(const ConnectionSettings& settings, std::string_view target,
                       const Timeouts& timeouts, std::shared_ptr<Session>& session,
                       std::string& message, std::string_view snapshot = {});

// Why a session of `engine` can neither export its state nor read another's.
std::string CannotShareState(Engine engine);

// "unixODBC" and the driver manager's version.
std::string DriverManagerVersion();

}  // namespace zx::odbc

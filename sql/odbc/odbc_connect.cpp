#include "sql/odbc/odbc_connect.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cctype>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/text_utils.h"
#include "base/win1252.h"
#include "sql/odbc/mariadb_dialect.h"
#include "sql/odbc/odbc_dialect.h"
#include "sql/odbc/odbc_errors.h"
#include "sql/odbc/odbc_text.h"
#include "sql/odbc/odbc_handles.h"
#include "sql/odbc/odbc_session.h"
#include "sql/postgres/pg_dialect.h"
#include "sql/postgres/pg_session.h"

namespace zx::odbc {

namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// The attributes of a connection string in order: each "key=value" as it
// was written (a braced value with its braces), split at the ';' outside
// braces.
std::vector<std::string> Attributes(std::string_view text) {
  std::vector<std::string> attributes;
  std::string current;
  bool braced = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (braced) {
      current += c;
      if (c == '}') {
        if (at + 1 < text.size() && text[at + 1] == '}') {
          current += '}';
          ++at;
        } else {
          braced = false;
        }
      }
    } else if (c == ';') {
      if (!Trimmed(current).empty()) attributes.push_back(current);
      current.clear();
    } else {
      if (c == '{' && current.find('=') != std::string::npos) braced = true;
      current += c;
    }
  }
  if (!Trimmed(current).empty()) attributes.push_back(current);
  return attributes;
}

std::string KeyOf(std::string_view attribute) {
  return Upper(Trimmed(attribute.substr(0, attribute.find('='))));
}

// A text answer of SQLGetInfo; empty when the driver gives none.
std::string InfoText(SQLHDBC dbc, SQLUSMALLINT type) {
  SQLWCHAR buffer[256] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, type, buffer, sizeof buffer, &length))) return {};
  std::u16string wide;
  for (std::size_t i = 0; i < std::size(buffer) && buffer[i] != 0; ++i) wide += static_cast<char16_t>(buffer[i]);
  std::string text;
  Utf16ToWin1252(wide, text);
  return text;
}

// The first column of the first row of `sql` as text, run on the
// connection; empty when there is none.
std::string FirstValue(SQLHDBC dbc, std::string_view sql) {
  StmtHandle stmt;
  if (!stmt.Allocate(dbc)) return {};
  std::u16string wide = WideOf(sql);
  if (!SQL_SUCCEEDED(SQLExecDirectW(stmt.get(), Wide(wide), static_cast<SQLINTEGER>(wide.size()))) ||
      !SQL_SUCCEEDED(SQLFetch(stmt.get()))) {
    return {};
  }
  char buffer[128] = {};
  SQLLEN indicator = 0;
  if (!SQL_SUCCEEDED(SQLGetData(stmt.get(), 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator)) ||
      indicator == SQL_NULL_DATA) {
    return {};
  }
  return buffer;
}

// How the driver gives text read narrow (TextForm), asked with two
// characters that tell the forms apart, é and the euro sign: UTF-8 as the
// server sent it, or Windows-1252 (MariaDB's latin1); anything else (a
// conversion of the driver's, a server that cannot say them) is read wide.
// On MariaDB they are asked from a latin1 and a utf8mb4 text, which come
// alike only where the server converts every result to the connection's
// character set (not where character_set_results is NULL).
TextForm NarrowTextForm(SQLHDBC dbc, Engine engine) {
  std::string probe;
  switch (engine) {
    case Engine::kMariaDb:
      probe = FirstValue(dbc, "SELECT CONVERT(X'E980' USING latin1)");
      if (probe != FirstValue(dbc, "SELECT CONVERT(X'C3A9E282AC' USING utf8mb4)")) return TextForm::kWide;
      break;
    case Engine::kPostgres:
      probe = FirstValue(dbc, "SELECT U&'\\00E9\\20AC'");
      break;
    case Engine::kOracle:
      return TextForm::kWide;
  }
  if (probe == "\xC3\xA9\xE2\x82\xAC") return TextForm::kUtf8;
  if (probe == "\xE9\x80") return TextForm::kWin1252;
  return TextForm::kWide;
}

bool SetAttribute(SQLHDBC dbc, SQLINTEGER attribute, SQLULEN value) {
  return SQL_SUCCEEDED(SQLSetConnectAttr(dbc, attribute, reinterpret_cast<SQLPOINTER>(value), 0));
}

// The statements that give the session of `engine` its one read-only state.
int32_t SetUp(Session& session, Engine engine, std::string& message) {
  std::vector<std::string_view> statements;
  bool manualCommit = false;
  switch (engine) {
    case Engine::kOracle:
      // Dates in the text form the program reads; the transaction that
      // begins with SET TRANSACTION reads one state to the end.
      manualCommit = true;
      statements = {"ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD HH24:MI:SS'", "SET TRANSACTION READ ONLY"};
      break;
    case Engine::kPostgres:
      // Every transaction of the session reads one snapshot and writes
      // nothing; the driver begins the one transaction of the run before the
      // first statement and never commits it. psqlODBC wraps each statement
      // in a savepoint of its own (its default level of rollback on
      // errors), so a failed statement leaves the transaction usable.
      statements = {"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"};
      break;
    case Engine::kMariaDb:
      for (const std::string_view setup : MariaDbSessionSetup()) statements.push_back(setup);
      statements.push_back("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
      statements.push_back("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
      break;
  }
  for (std::size_t i = 0; i < statements.size(); ++i) {
    if (manualCommit && i + 1 == statements.size()) {
      if (!SetAttribute(session.Dbc(), SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF)) {
        const int32_t code = session.Failure(SQL_HANDLE_DBC, session.Dbc());
        message = session.LastMessage();
        return code;
      }
    }
    if (const int32_t rc = session.RunDirect(statements[i]); rc != sqlcode::kOk) {
      message = session.LastMessage();
      return rc;
    }
  }
  if (engine == Engine::kPostgres && !SetAttribute(session.Dbc(), SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF)) {
    const int32_t code = session.Failure(SQL_HANDLE_DBC, session.Dbc());
    message = session.LastMessage();
    return code;
  }
  return sqlcode::kOk;
}

// A name pg_export_snapshot gives: hexadecimal digits and '-'.
bool SnapshotName(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == '-';
  });
}

// The state the session reads, as the first statement of its transaction:
// on PostgreSQL `snapshot`, another session's, imported, or the session's
// own exported for others; psqlODBC runs every later statement in a
// savepoint of its own, and a subtransaction can do neither. An export
// that fails leaves the session as it was, sharing nothing.
int32_t ShareState(Session& session, Engine engine, std::string_view snapshot, std::string& message) {
  if (engine != Engine::kPostgres) {
    if (snapshot.empty()) return sqlcode::kOk;
    message = CannotShareState(engine);
    return sqlcode::kInvalidSql;
  }
  if (!snapshot.empty()) {
    if (!SnapshotName(snapshot)) {
      message.assign("not the name of a snapshot: ").append(snapshot);
      return sqlcode::kInvalidSql;
    }
    const int32_t rc = session.RunDirect(pg::ImportSnapshotSql(snapshot));
    if (rc != sqlcode::kOk) message = session.LastMessage();
    return rc;
  }
  std::string name;
  if (session.RunDirect(pg::kExportSnapshotSql, {}, &name) == sqlcode::kOk && SnapshotName(name)) {
    session.SetExportedSnapshot(name);
  } else {
    SQLEndTran(SQL_HANDLE_DBC, session.Dbc(), SQL_ROLLBACK);
  }
  return sqlcode::kOk;
}

// Whether the connection string `text` names the attribute `key` (upper case).
bool Names(std::string_view text, std::string_view key) {
  for (const std::string& attribute : Attributes(text)) {
    if (KeyOf(attribute) == key) return true;
  }
  return false;
}

// A connection of `env` through the connection string `text`, with the
// timeouts; 0 or the code of the failure with the driver's words.
int32_t DriverConnect(const EnvHandle& env, const Timeouts& timeouts, const std::string& text,
                      DbcHandle& dbc, std::string& message) {
  if (!dbc.Allocate(env.get())) {
    message = MessageOf(ReadDiagnostics(SQL_HANDLE_ENV, env.get()));
    if (message.empty()) message = "the ODBC driver manager cannot allocate a connection";
    return sqlcode::kInternal;
  }
  // A server that does not answer ends the attempt with a reason instead of
  // holding the run: psqlODBC hands the login timeout to libpq as its
  // connect_timeout, MariaDB's connector to its connect timeout.
  SetAttribute(dbc.get(), SQL_ATTR_LOGIN_TIMEOUT, timeouts.loginSeconds);
  SetAttribute(dbc.get(), SQL_ATTR_CONNECTION_TIMEOUT, timeouts.connectionSeconds);
  std::u16string wide = WideOf(text);
  SQLWCHAR completed[1024];
  SQLSMALLINT completedLength = 0;
  const SQLRETURN connected =
      SQLDriverConnectW(dbc.get(), nullptr, Wide(wide), static_cast<SQLSMALLINT>(wide.size()), completed,
                        static_cast<SQLSMALLINT>(std::size(completed)), &completedLength, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(connected)) {
    const std::vector<Diagnostic> records = ReadDiagnostics(SQL_HANDLE_DBC, dbc.get());
    message = MessageOf(records);
    if (message.empty()) message = "the ODBC driver refused the connection without words";
    return OdbcConnectErrorCode(Cause(records));
  }
  dbc.SetConnected();
  return sqlcode::kOk;
}

}  // namespace

std::string QuotedValue(std::string_view value) {
  const bool plain = value.find_first_of(";{}=") == std::string_view::npos &&
                     (value.empty() || (value.front() != ' ' && value.back() != ' '));
  if (plain) return std::string(value);
  std::string quoted = "{";
  for (const char c : value) {
    quoted += c;
    if (c == '}') quoted += '}';
  }
  quoted += '}';
  return quoted;
}

std::string ConnectionString(std::string_view target, std::string_view user, std::string_view password) {
  std::string text;
  for (const std::string& attribute : Attributes(target)) {
    const std::string key = KeyOf(attribute);
    if ((!user.empty() && (key == "UID" || key == "USER")) ||
        (!password.empty() && (key == "PWD" || key == "PASSWORD"))) {
      continue;
    }
    text += attribute;
    text += ';';
  }
  if (!user.empty()) text += "UID=" + QuotedValue(user) + ";";
  if (!password.empty()) text += "PWD=" + QuotedValue(password) + ";";
  return text;
}

int32_t ConnectSession(const ConnectionSettings& settings, std::string_view target,
                       const Timeouts& timeouts, std::shared_ptr<Session>& session,
                       std::string& message, std::string_view snapshot) {
  session.reset();
  message.clear();
  EnvHandle env;
  if (!env.Allocate(SQL_NULL_HANDLE)) {
    message = "the ODBC driver manager cannot allocate an environment";
    return sqlcode::kInternal;
  }
  SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  std::string text = ConnectionString(target, settings.user, settings.password);
  DbcHandle dbc;
  if (const int32_t rc = DriverConnect(env, timeouts, text, dbc, message); rc != sqlcode::kOk) return rc;
  // psqlODBC reads a whole result into memory unless it is told to read
  // through a server-side cursor in blocks (UseDeclareFetch): 200,000 badges
  // cost 156 MB one way and 8 MB the other, and the large cursor is read
  // faster. A string that says how itself is left as it is.
  //
  // MariaDB's driver waits for the server's answer without a limit of its
  // own (the connection timeout does not reach its reads): READ_TIMEOUT and
  // WRITE_TIMEOUT give it the connection's, so a server that stops
  // answering ends the run with a reason instead of holding it for ever.
  const std::string driver = Upper(InfoText(dbc.get(), SQL_DRIVER_NAME));
  std::string driverSettings;
  if (StartsWith(driver, "PSQLODBC") && !Names(text, "USEDECLAREFETCH")) {
    driverSettings = "UseDeclareFetch=1;Fetch=" + std::to_string(kManyBlockRows) + ";";
  } else if (StartsWith(driver, "LIBMAODBC") && !Names(text, "READ_TIMEOUT")) {
    driverSettings = "READ_TIMEOUT=" + std::to_string(timeouts.connectionSeconds) +
               ";WRITE_TIMEOUT=" + std::to_string(timeouts.connectionSeconds) + ";";
  }
  if (!driverSettings.empty()) {
    text += driverSettings;
    dbc.Reset();
    if (const int32_t rc = DriverConnect(env, timeouts, text, dbc, message); rc != sqlcode::kOk) return rc;
  }

  const std::string dbmsName = InfoText(dbc.get(), SQL_DBMS_NAME);
  const std::string dbmsVersion = InfoText(dbc.get(), SQL_DBMS_VER);
  const std::optional<Engine> engine = EngineOf(dbmsName);
  if (!engine) {
    message = "the database behind the ODBC driver is " + dbmsName + " " + dbmsVersion +
              ", which the program cannot read (Oracle, PostgreSQL, MariaDB or MySQL)";
    return sqlcode::kInvalidSql;
  }
  pg::ServerText serverText = pg::ServerText::kUtf8;
  if (*engine == Engine::kPostgres) {
    serverText = pg::ServerTextOf(FirstValue(dbc.get(), "SELECT pg_catalog.current_setting('server_encoding')"));
  }
  // MariaDB's driver reads a whole result at the statement's execute: a
  // run of 100,000 badges sent 48 requests for its 1,264 block fetches
  // (with the driver's PREFETCH, meant for a server-side cursor, as many).
  const bool fetchesAskServer = *engine != Engine::kMariaDb;
  const TextForm textForm = NarrowTextForm(dbc.get(), *engine);
  auto opened =
      std::make_shared<Session>(std::move(env), std::move(dbc), *engine, serverText, textForm, fetchesAskServer);
  if (const int32_t rc = SetUp(*opened, *engine, message); rc != sqlcode::kOk) {
    message += " (" + std::string(EngineName(*engine)) + " " + dbmsVersion + ")";
    return rc;
  }
  if (const int32_t rc = ShareState(*opened, *engine, snapshot, message); rc != sqlcode::kOk) return rc;
  session = std::move(opened);
  return sqlcode::kOk;
}

std::string CannotShareState(Engine engine) {
  return std::string(EngineName(engine)) + " cannot share the state of a session with another through ODBC";
}

std::string DriverManagerVersion() {
  EnvHandle env;
  DbcHandle dbc;
  std::string version;
  if (env.Allocate(SQL_NULL_HANDLE)) {
    SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (dbc.Allocate(env.get())) version = InfoText(dbc.get(), SQL_DM_VER);
  }
  // "03.52.0002.0003": the ODBC version it implements, then its own.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= version.size()) {
    const std::size_t dot = std::min(version.find('.', start), version.size());
    std::string part = version.substr(start, dot - start);
    while (part.size() > 1 && part.front() == '0') part.erase(0, 1);
    parts.push_back(part);
    start = dot + 1;
  }
  if (parts.size() != 4) return "unixODBC " + (version.empty() ? std::string("?") : version);
  return "unixODBC " + parts[2] + "." + parts[3] + " (ODBC " + parts[0] + "." + parts[1] + ")";
}

}  // namespace zx::odbc

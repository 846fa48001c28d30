#include "sql/odbc/odbc_errors.h"

#include <sqlext.h>

#include <algorithm>
#include <cctype>

#include "base/text_utils.h"
#include "base/win1252.h"
#include "sql/postgres/pg_errors.h"

namespace zx::odbc {

namespace {

bool Contains(std::string_view text, std::string_view part) {
  // The drivers' words differ in case between versions ("Connection
  // refused", "connection refused").
  if (part.size() > text.size()) return false;
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; same && i < part.size(); ++i) {
      same = std::tolower(static_cast<unsigned char>(text[at + i])) ==
             std::tolower(static_cast<unsigned char>(part[i]));
    }
    if (same) return true;
  }
  return false;
}

// MariaDB Connector/ODBC names itself in its words ("[ma-3.1.15]"); its
// native codes are the server's and the client library's error numbers.
bool FromMariaDb(const Diagnostic& cause) { return Contains(cause.text, "[ma-"); }

// MariaDB's error numbers that the SQLSTATE does not tell apart.
std::optional<int32_t> MariaDbCode(int32_t native) {
  switch (native) {
    case 1044:
    case 1045: return sqlcode::kBadLogin;           // access denied
    case 1049: return sqlcode::kUnknownSchema;      // unknown database
    case 1054: return sqlcode::kInvalidIdentifier;  // unknown column
    case 1305: return sqlcode::kInvalidIdentifier;  // unknown function
    case 1146: return sqlcode::kTableNotFound;      // no such table
    case 1064: return sqlcode::kInvalidSql;         // syntax
    case 1205: return sqlcode::kResourceBusy;       // lock wait
    case 1264: return sqlcode::kIntegerOverflow;    // out of range
    case 1292:
    case 1366: return sqlcode::kInvalidNumber;      // not a number
    case 2002:
    case 2003: return sqlcode::kNoListener;         // no server at the socket or port
    case 2005: return pgcode::kHostUnknown;
    case 2006: return pgcode::kConnectionLost;      // server has gone away
    case 2013: return pgcode::kConnectionLost;      // lost connection during query
    default: return std::nullopt;
  }
}

}  // namespace

std::vector<Diagnostic> ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::vector<Diagnostic> records;
  if (handle == SQL_NULL_HANDLE) return records;
  for (SQLSMALLINT number = 1; number <= 8; ++number) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR text[1024] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(type, handle, number, state, &native, text,
                                        static_cast<SQLSMALLINT>(std::size(text)), &length);
    if (!SQL_SUCCEEDED(rc)) break;
    Diagnostic record;
    for (const SQLWCHAR c : state) {
      if (c == 0) break;
      record.state += static_cast<char>(c < 0x80 ? c : '?');
    }
    record.native = native;
    std::u16string words;
    for (std::size_t i = 0; i < std::size(text) && text[i] != 0; ++i) {
      words += static_cast<char16_t>(text[i]);
    }
    Utf16ToWin1252(words, record.text);
    for (char& c : record.text) {
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    while (!record.text.empty() && record.text.back() == ' ') record.text.pop_back();
    records.push_back(std::move(record));
  }
  return records;
}

Diagnostic Cause(const std::vector<Diagnostic>& records) {
  for (const Diagnostic& record : records) {
    if (!StartsWith(record.state, "01")) return record;
  }
  // Only warnings: the driver manager says so of a driver it cannot load.
  return records.empty() ? Diagnostic{} : records.front();
}

std::string MessageOf(const std::vector<Diagnostic>& records) {
  std::string line;
  const bool failures = std::any_of(records.begin(), records.end(),
                                    [](const Diagnostic& record) { return !StartsWith(record.state, "01"); });
  for (const Diagnostic& record : records) {
    if (failures && StartsWith(record.state, "01")) continue;
    if (!line.empty()) line += "; ";
    line += "SQLSTATE " + record.state + ": " + record.text;
  }
  return line;
}

int32_t OdbcErrorCode(const Diagnostic& cause, std::optional<Engine> engine) {
  // An Oracle database's own number (ORA-00942 is 942).
  if (engine == Engine::kOracle && cause.native > 0) return -cause.native;
  if (engine == Engine::kMariaDb || FromMariaDb(cause)) {
    if (const std::optional<int32_t> code = MariaDbCode(cause.native)) return *code;
  }
  static constexpr struct {
    std::string_view state;
    int32_t code;
  } kStates[] = {
      {"28000", sqlcode::kBadLogin},
      {"IM002", sqlcode::kUnknownService},     // data source not found
      {"IM003", sqlcode::kUnknownService},     // driver cannot be loaded
      {"08S01", pgcode::kConnectionLost},      // communication link failure
      {"08003", pgcode::kNotConnected},        // connection not open
      {"08007", pgcode::kConnectionLost},
      {"42S02", sqlcode::kTableNotFound},
      {"42S22", sqlcode::kInvalidIdentifier},
      {"22018", sqlcode::kInvalidNumber},
      {"22003", sqlcode::kIntegerOverflow},
      {"22012", pgcode::kDivisionByZero},
      {"HYT00", pgcode::kReceiveTimeout},      // the driver gave up waiting
      {"HYT01", pgcode::kReceiveTimeout},
  };
  for (const auto& known : kStates) {
    if (known.state == cause.state) return known.code;
  }
  // The server's own SQLSTATE, as psqlODBC passes it on.
  return pg::PostgresErrorCode(cause.state);
}

int32_t OdbcConnectErrorCode(const Diagnostic& cause) {
  const std::string_view words = cause.text;
  if (cause.state == "IM002" || cause.state == "IM003") return sqlcode::kUnknownService;
  // The driver manager cannot load the driver that the string or the data
  // source names (a file or an odbcinst.ini entry that is not there).
  if (Contains(words, "Can't open lib")) return sqlcode::kUnknownService;
  if (cause.state == "28000" || cause.state == "28P01") return sqlcode::kBadLogin;
  if (FromMariaDb(cause)) {
    if (cause.native == 1049) return pgcode::kDatabaseUnknown;
    if (const std::optional<int32_t> code = MariaDbCode(cause.native)) return *code;
  }
  // psqlODBC reports every failure to connect as 08001 with libpq's words.
  static constexpr struct {
    std::string_view words;
    int32_t code;
  } kWords[] = {
      {"password authentication failed", sqlcode::kBadLogin},
      {"no password supplied", sqlcode::kBadLogin},
      {"authentication failed", sqlcode::kBadLogin},
      {"Access denied", sqlcode::kBadLogin},
      {"does not exist", pgcode::kDatabaseUnknown},  // database "x" does not exist
      {"could not translate host name", pgcode::kHostUnknown},
      {"Unknown server host", pgcode::kHostUnknown},
      {"Unknown MySQL server host", pgcode::kHostUnknown},
      {"timeout expired", pgcode::kConnectTimeout},
      {"timed out", pgcode::kConnectTimeout},
      {"too many clients", pgcode::kTooManySessions},
      {"the database system is starting up", pgcode::kStartupOrShutdown},
      {"the database system is shutting down", pgcode::kStartupOrShutdown},
      {"Connection refused", sqlcode::kNoListener},
      {"No such file or directory", sqlcode::kNoListener},
      {"Is the server running", sqlcode::kNoListener},
      {"Can't connect", sqlcode::kNoListener},
  };
  for (const auto& known : kWords) {
    if (Contains(words, known.words)) return known.code;
  }
  if (cause.state == "HYT00" || cause.state == "HYT01") return pgcode::kConnectTimeout;
  if (StartsWith(cause.state, "08")) return sqlcode::kNoListener;
  if (StartsWith(cause.state, "IM")) return sqlcode::kUnknownService;  // the string names no usable driver
  return OdbcErrorCode(cause, std::nullopt);
}

bool EndsConnection(int32_t code) {
  return code == pgcode::kConnectionLost || code == pgcode::kNotConnected ||
         code == pgcode::kShutdownInProgress || code == pgcode::kReceiveTimeout;
}

}  // namespace zx::odbc

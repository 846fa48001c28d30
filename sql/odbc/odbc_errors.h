// The Oracle codes of failures that an ODBC driver reports: its diagnostic
// records (SQLSTATE, the database's native error number, the driver's
// words) read and mapped as the other backends map their database's
// failures.
#pragma once

#include <sql.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/odbc/odbc_dialect.h"

namespace zx::odbc {

// One diagnostic record: its SQLSTATE, native error number and words (in
// Windows-1252, one line).
struct Diagnostic {
  std::string state;
  int32_t native = 0;
  std::string text;
};

// The diagnostic records of `handle` (of ODBC handle type `type`), the
// driver's words converted from its wide text.
std::vector<Diagnostic> ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle);

// The record that says what failed: the first that is no warning (class
// 01), or an empty record when there is none.
Diagnostic Cause(const std::vector<Diagnostic>& records);

// The records as one line for a reason: "SQLSTATE 42P01: <words>", several
// joined by "; ".
std::string MessageOf(const std::vector<Diagnostic>& records);

// The Oracle code of a statement's failure on `engine` (none before the
// engine is known): an Oracle database's own error number as it is, else
// the SQLSTATE (PostgreSQL's states as the PostgreSQL backend maps them)
// and MariaDB's error numbers.
int32_t OdbcErrorCode(const Diagnostic& cause, std::optional<Engine> engine);

// The Oracle code of a failed connection attempt: -12154 a data source or
// driver that is not there, -1017 a refused login, -12541 no server
// listening, -12545 an unknown host, -12170 no answer in time, -12514 a
// database the server does not hold; told apart by SQLSTATE, native code
// and, where drivers give one state for all (08001), by their words.
int32_t OdbcConnectErrorCode(const Diagnostic& cause);

// True for a code that means the connection is gone: no later statement can
// run on it.
bool EndsConnection(int32_t code);

}  // namespace zx::odbc

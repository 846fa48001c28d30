// The ODBC backend: runs the program's Oracle statement texts through an
// ODBC driver (unixODBC) on the engine behind it, Oracle, PostgreSQL
// (psqlODBC) or MariaDB/MySQL, with Oracle's results.
//
// Session: one connection (odbc_connect.h), the engine asked at connect
// (SQL_DBMS_NAME) choosing the dialect and the run's one read-only state.
// Text is read and bound as UTF-16 and converted from and to the program's
// Windows-1252 value by value: a value with a character Windows-1252
// cannot represent is marked and costs only its own row, on every driver.
//
// Statements: each distinct text prepared once per session (a second
// statement while the first is busy in an open rows object); its rows are
// fetched in blocks into bound buffers (odbc_session.h), one driver fetch
// per block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sql/connection_settings.h"
#include "sql/odbc/odbc_connect.h"
#include "sql/sql_backend.h"

namespace zx {

// Opens the session. `target` is an ODBC connection string ("DSN=zdx",
// "Driver={MariaDB Unicode};Server=...;Database=zdx"); the settings' user
// and password, when not empty, are its UID and PWD. With `snapshot` the
// session reads the state another session exported (PostgreSQL only:
// ExportSnapshot; elsewhere -900). 0 and `backend`, or a
// negative code with the driver's words in `message`: -12154 a data source
// or driver that is not there, -1017 a refused login, -12541 no server
// listening, -12170 a server that does not answer within the login
// timeout, -900 an engine the program cannot read.
int32_t OpenOdbcBackend(const ConnectionSettings& settings, std::string_view target,
                        std::unique_ptr<SqlBackend>& backend, std::string& message,
                        const odbc::Timeouts& timeouts = {}, std::string_view snapshot = {});

// "unixODBC" and the version of the driver manager the program runs with.
std::string OdbcLibraryVersion();

// Rows of the current block of a rows object of this backend; -1 for a rows
// object of another backend.
long OdbcBlockRows(const SqlRows& rows);

}  // namespace zx

// Test databases on the MariaDB test server: a fresh database per test,
// built from schema/mariadb.sql plus the rows a case needs, dropped at the
// end. The server is the one test.sh starts (.ci/mariadb_private.sh): its
// socket ZEPRINK_MARIADB_SOCKET with the login ZEPRINK_MARIADB_USER /
// ZEPRINK_MARIADB_PASSWORD (default zeprink / zeprink_pw), allowed to create
// and drop databases. The fixture reaches it through ODBC with the MariaDB
// driver library, on connections of its own, in single bytes (latin1, which
// is Windows-1252): the bytes of a case go in and come out unchanged.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sql/sql_backend.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/sql_rows.h"

namespace zx::test {

// Where the server is and how to log in.
struct MariaDbServer {
  std::string socket = {};
  std::string user = {};
  std::string password = {};
};

// The test server's socket and login.
const MariaDbServer& MariaDbTestServer();

// True when ZEPRINK_MARIADB_REQUIRED=1: a test that needs the server fails
// instead of skipping when the server cannot be reached.
bool MariaDbRequired();

// The ODBC driver library the fixture and its net services name.
inline constexpr std::string_view kMariaDbDriver = "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so";
// The tests' data source of the server (tests/support/odbc_fixture.h).
inline constexpr const char* kMariaDbDataSource = "zx_mariadb";
// The name of every test database: the one the statements name.
inline constexpr const char* kMariaDbDatabase = "zardonix";

// One ODBC connection to the server (to `database`, or to none), with the
// dialect's session settings (sql/odbc/mariadb_dialect.h), so that the
// cases' SQL reads as Oracle's: "Name" a name, a backslash a character.
class MariaDbConnection {
 public:
  MariaDbConnection(const MariaDbServer& server, std::string_view database);
  ~MariaDbConnection();
  MariaDbConnection(const MariaDbConnection&) = delete;
  MariaDbConnection& operator=(const MariaDbConnection&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Runs SQL (several statements, each ending with ';'), the unquoted names
  // in lower case as the schema's tables are; returns "" or the server's
  // message.
  std::string Execute(std::string_view sql);
  // Runs one statement as it is, its `?` bound from `inputs` in order (an
  // empty text as NULL, as the program's session binds it), and gives every
  // row's columns as texts (kNull for NULL). Returns "" or the message.
  std::string Query(std::string_view sql, std::span<const SqlBind> inputs, std::vector<Row>& rows);

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
  std::string error_;
};

class MariaDbDatabase : public TestDatabase {
 public:
  // Creates the database (latin1 in its byte collation) and runs the schema
  // (unless withSchema is false), then `sql`. Rows that start with
  // kAllowEmptyTexts are written without the schema's checks.
  explicit MariaDbDatabase(std::string_view sql = {}, bool withSchema = true,
                           const MariaDbServer& server = MariaDbTestServer());
  ~MariaDbDatabase();
  MariaDbDatabase(const MariaDbDatabase&) = delete;
  MariaDbDatabase& operator=(const MariaDbDatabase&) = delete;

  bool ok() const override { return error_.empty(); }
  bool unreachable() const { return unreachable_; }
  // Skipped when the server is not there (unless required), or when this
  // process holds the one test database already (a test of two databases
  // at once).
  bool skippable() const override { return busy_ || (unreachable_ && !MariaDbRequired()); }
  const std::string& error() const override { return error_; }
  const std::string& name() const { return name_; }
  const MariaDbServer& server() const { return server_; }

  // odbc:DSN=<the tests' data source of the server>;Database=<name>
  std::string NetService() const;
  ConnectionSettings Login() const override;
  std::string MissingNetService() const override;
  std::string Execute(std::string_view sql) const override;

 private:
  MariaDbServer server_;
  std::string name_;
  std::string error_;
  bool unreachable_ = false;
  bool busy_ = false;
  bool created_ = false;
  bool locked_ = false;
  int lockFd_ = -1;
};

}  // namespace zx::test

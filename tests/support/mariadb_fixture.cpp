#include "tests/support/mariadb_fixture.h"

#include <fcntl.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <cstdlib>
#include <string>
#include <vector>

#include "sql/odbc/mariadb_dialect.h"
#include "sql/oracle_sql.h"
#include "tests/support/odbc_fixture.h"
#include "tests/support/sqlite_fixture.h"

namespace zx::test {

namespace {

std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// The diagnostic records of a handle as one message.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string message;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[1024] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLGetDiagRec(type, handle, record, state, &native, text, sizeof text, &length);
    if (!SQL_SUCCEEDED(rc)) break;
    if (!message.empty()) message += "; ";
    message += reinterpret_cast<const char*>(text);
  }
  return message.empty() ? "ODBC call failed" : message;
}

// A statement handle, freed with the object.
class Statement {
 public:
  explicit Statement(SQLHDBC dbc) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) stmt_ = SQL_NULL_HSTMT;
  }
  ~Statement() {
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT get() const { return stmt_; }
  std::string Error() const {
    return stmt_ == SQL_NULL_HSTMT ? "no statement handle" : Diagnostics(SQL_HANDLE_STMT, stmt_);
  }

 private:
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

// Column `column` (from 1) of the current row as text, kNull for NULL.
bool ColumnText(SQLHSTMT stmt, SQLUSMALLINT column, std::string& value) {
  value.clear();
  char buffer[4096];
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(rc)) return false;
    if (indicator == SQL_NULL_DATA) {
      value = kNull;
      return true;
    }
    // A part that did not fit fills the buffer but its terminating NUL.
    const bool partial = rc == SQL_SUCCESS_WITH_INFO &&
                         (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer));
    value.append(buffer, partial ? sizeof buffer - 1 : static_cast<std::size_t>(indicator));
    if (!partial) return true;
  }
}

}  // namespace

const MariaDbServer& MariaDbTestServer() {
  static const MariaDbServer server{.socket = EnvOr("ZEPRINK_MARIADB_SOCKET", "/run/mysqld/mysqld.sock"),
                                    .user = EnvOr("ZEPRINK_MARIADB_USER", "zeprink"),
                                    .password = EnvOr("ZEPRINK_MARIADB_PASSWORD", "zeprink_pw")};
  return server;
}

bool MariaDbRequired() { return EnvOr("ZEPRINK_MARIADB_REQUIRED", "") == "1"; }

struct MariaDbConnection::Handles {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
  ~Handles() {
    if (connected) SQLDisconnect(dbc);
    if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};

MariaDbConnection::MariaDbConnection(const MariaDbServer& server, std::string_view database)
    : handles_(std::make_unique<Handles>()) {
  Handles& h = *handles_;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env)) ||
      !SQL_SUCCEEDED(SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION,
                                   reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
      !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc))) {
    error_ = "cannot allocate ODBC handles";
    return;
  }
  // latin1 on the wire: the driver passes the program's bytes as they are.
  std::string connect = "Driver=" + std::string(kMariaDbDriver) + ";Socket=" + server.socket +
                        ";UID=" + server.user + ";PWD=" + server.password + ";CHARSET=latin1";
  if (!database.empty()) connect += ";Database=" + std::string(database);
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  // The driver reads the text up to its NUL (a counted text it mistakes).
  std::vector<SQLCHAR> in(connect.begin(), connect.end());
  in.push_back('\0');
  const SQLRETURN rc =
      SQLDriverConnect(h.dbc, nullptr, in.data(), SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    error_ = Diagnostics(SQL_HANDLE_DBC, h.dbc);
    return;
  }
  h.connected = true;
  for (const std::string_view setup : odbc::MariaDbSessionSetup()) {
    std::vector<Row> ignored;
    error_ = Query(setup, {}, ignored);
    if (!error_.empty()) return;
  }
}

MariaDbConnection::~MariaDbConnection() = default;

std::string MariaDbConnection::Execute(std::string_view sql) {
  if (!handles_->connected) return "not connected: " + error_;
  oracle::Tokens tokens;
  if (!oracle::Tokenize(sql, tokens)) return "unreadable SQL (an open literal or comment)";
  oracle::Tokens statement;
  for (std::size_t i = 0; i <= tokens.size(); ++i) {
    if (i < tokens.size() && !oracle::IsPunct(tokens[i], ";")) {
      oracle::Token token = tokens[i];
      if (token.kind == oracle::TokenKind::Identifier) {
        for (char& c : token.text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      }
      statement.push_back(std::move(token));
      continue;
    }
    if (statement.empty()) continue;
    std::vector<Row> ignored;
    const std::string text = oracle::Render(statement);
    std::string failure = Query(text, {}, ignored);
    if (!failure.empty()) return failure + " [" + text + "]";
    statement.clear();
  }
  return {};
}

std::string MariaDbConnection::Query(std::string_view sql, std::span<const SqlBind> inputs,
                                     std::vector<Row>& rows) {
  rows.clear();
  if (!handles_->connected) return "not connected: " + error_;
  Statement stmt(handles_->dbc);
  if (stmt.get() == SQL_NULL_HSTMT) return "cannot allocate a statement handle";
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  if (!SQL_SUCCEEDED(SQLPrepare(stmt.get(), text.data(), static_cast<SQLINTEGER>(text.size())))) {
    return stmt.Error();
  }
  // The values and their lengths stay where they are until the statement ran.
  std::vector<SQLBIGINT> numbers(inputs.size());
  std::vector<SQLLEN> lengths(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const SqlBind& input = inputs[i];
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN rc = SQL_SUCCESS;
    if (input.kind == SqlBind::Kind::Integer) {
      numbers[i] = input.integer;
      lengths[i] = 0;
      rc = SQLBindParameter(stmt.get(), number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                            &numbers[i], 0, &lengths[i]);
    } else {
      const bool null = input.kind == SqlBind::Kind::Null || input.text.empty();
      lengths[i] = null ? SQL_NULL_DATA : static_cast<SQLLEN>(input.text.size());
      rc = SQLBindParameter(stmt.get(), number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                            null ? 1 : input.text.size(), 0,
                            const_cast<char*>(null ? "" : input.text.data()),
                            null ? 0 : lengths[i], &lengths[i]);
    }
    if (!SQL_SUCCEEDED(rc)) return stmt.Error();
  }
  const SQLRETURN executed = SQLExecute(stmt.get());
  if (!SQL_SUCCEEDED(executed) && executed != SQL_NO_DATA) return stmt.Error();
  SQLSMALLINT columns = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(stmt.get(), &columns))) return stmt.Error();
  if (columns == 0) return {};
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt.get());
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) return stmt.Error();
    Row row(static_cast<std::size_t>(columns));
    for (SQLSMALLINT c = 0; c < columns; ++c) {
      if (!ColumnText(stmt.get(), static_cast<SQLUSMALLINT>(c + 1), row[static_cast<std::size_t>(c)])) {
        return stmt.Error();
      }
    }
    rows.push_back(std::move(row));
  }
  return {};
}

namespace {

// The statements name the system's database (ZARDONIX.table), so a test
// database has that name, and the server holds one at a time: a process
// takes the lock file beside the socket for as long as it holds one (the
// tests that ctest runs side by side wait for each other), and a second
// one in the same process is refused.
class OneDatabaseAtATime {
 public:
  // True when taken; false when this process holds the database already.
  static bool Take(const MariaDbServer& server, int& fd) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    if (held_) return false;
    fd = open((server.socket + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) flock(fd, LOCK_EX);
    held_ = true;
    return true;
  }
  static void Give(int fd) {
    if (fd >= 0) close(fd);  // the lock goes with the file
    held_ = false;
  }

 private:
  static inline bool held_ = false;
};

}  // namespace

MariaDbDatabase::MariaDbDatabase(std::string_view sql, bool withSchema, const MariaDbServer& server)
    : server_(server) {
  name_ = kMariaDbDatabase;
  MariaDbConnection admin(server_, {});
  if (!admin.ok()) {
    error_ = admin.error();
    unreachable_ = true;
    return;
  }
  if (!OneDatabaseAtATime::Take(server_, lockFd_)) {
    error_ = "the MariaDB test server holds one database " + name_ + " at a time";
    busy_ = true;
    return;
  }
  locked_ = true;
  if (!AddTestDataSource(kMariaDbDataSource,
                         "Driver=" + std::string(kMariaDbDriver) + "\nSocket=" + server_.socket, error_)) {
    return;
  }
  admin.Execute("DROP DATABASE IF EXISTS " + name_);  // left by a test that was killed
  error_ = admin.Execute("CREATE DATABASE " + name_ + " CHARACTER SET latin1 COLLATE latin1_nopad_bin");
  if (!error_.empty()) return;
  created_ = true;
  std::string script;
  if (withSchema) {
    script = SourceFile("schema/mariadb.sql");
    if (script.empty()) {
      error_ = "schema/mariadb.sql not found";
      return;
    }
    script += "\n;";
  }
  // The server can set its checks aside for the rows of one connection.
  if (sql.starts_with(kAllowEmptyTexts)) script += "SET SESSION check_constraint_checks = 0;";
  script += sql;
  if (!script.empty()) error_ = Execute(script);
}

MariaDbDatabase::~MariaDbDatabase() {
  if (created_) {
    MariaDbConnection admin(server_, {});
    if (admin.ok()) {
      // A session still open on the database (a test's, whose transaction
      // holds its tables) would keep the DROP waiting: it ends first, as a
      // server that goes away ends it.
      std::vector<Row> sessions;
      admin.Query("SELECT id FROM information_schema.processlist WHERE db = ? AND id <> CONNECTION_ID()",
                  std::vector<SqlBind>{{.kind = SqlBind::Kind::Text, .text = name_}}, sessions);
      for (const Row& session : sessions) {
        if (!session.empty()) admin.Execute("KILL CONNECTION " + session[0] + ";");
      }
      admin.Execute("SET SESSION lock_wait_timeout = 30; DROP DATABASE IF EXISTS " + name_ + ";");
    }
  }
  if (locked_) OneDatabaseAtATime::Give(lockFd_);
}

std::string MariaDbDatabase::NetService() const {
  return "odbc:DSN=" + std::string(kMariaDbDataSource) + ";Database=" + name_;
}

ConnectionSettings MariaDbDatabase::Login() const {
  return {.user = server_.user, .password = server_.password, .netService = NetService()};
}

std::string MariaDbDatabase::MissingNetService() const { return "odbc:DSN=zx_no_such_dsn"; }

std::string MariaDbDatabase::Execute(std::string_view sql) const {
  MariaDbConnection connection(server_, name_);
  if (!connection.ok()) return connection.error();
  return connection.Execute(sql);
}

}  // namespace zx::test

/*
 * Builds the ODBC data sources the tests connect through, and a PostgreSQL test database read
 * through psqlODBC. PgOdbcDataSource asks libpq where the PostgreSQL test server listens and hands
 * that to AddTestDataSource. AddTestDataSource keeps every section added so far and rewrites one
 * ini file per process, pointing ODBCINI at it. PgOdbcDatabase builds its PgDatabase first, so a
 * server that is not there shows up as that database's own error.
 */
#include "tests/support/odbc_fixture.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/support/libpq_owners.h"

namespace zx::test {

std::string PsqlOdbcDriver() {
  const char* given = std::getenv("ZEPRINK_PSQLODBC");
  return given != nullptr && *given != '\0' ? given : "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";
}

std::string PgOdbcDataSource(const PgDatabase& db, std::string& error) {
  static std::string written;
  static const std::string kName = "zx_pg_odbc";
  // After the first success, later calls return the name without asking the server again.
  if (!written.empty()) return kName;
  if (!std::filesystem::exists(PsqlOdbcDriver())) {
    error = "psqlODBC not installed: " + PsqlOdbcDriver();
    return {};
  }
  // Where the server listens, as libpq reached it: its socket directory or
  // its host, and its port.
  std::string host;
  std::string port;
  {
    const std::string uri = db.NetService();
    const char* keywords[] = {"dbname", "user", "password", "connect_timeout", nullptr};
    const char* values[] = {uri.c_str(), db.server().user.c_str(), db.server().password.c_str(), "10",
                            nullptr};
    // The last argument 1 lets the URI in "dbname" supply host and port; the connection only reads
    // them back.
    PqConn conn(PQconnectdbParams(keywords, values, 1));
    if (conn && PQstatus(conn.get()) == CONNECTION_OK) {
      host = PQhost(conn.get());
      port = PQport(conn.get());
    }
  }
  if (host.empty() || port.empty()) {
    error = "the test server does not say where it listens";
    return {};
  }
  if (!AddTestDataSource(kName, "Driver=" + PsqlOdbcDriver() + "\nServername=" + host + "\nPort=" + port,
                         error)) {
    return {};
  }
  written = kName;
  return kName;
}

bool AddTestDataSource(const std::string& name, const std::string& attributes, std::string& error) {
  static std::mutex mutex;
  static std::string sections;
  const std::lock_guard lock(mutex);
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("zeprink-odbc-" + std::to_string(getpid()) + ".ini");
  // Removes the file at normal process exit, through the static's destructor.
  static const struct Remover {
    std::filesystem::path path;
    ~Remover() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } remover{file};
  // A name already present keeps its first attributes; the file is still rewritten with all
  // sections.
  if (sections.find("[" + name + "]\n") == std::string::npos) {
    sections += "[" + name + "]\n" + attributes + "\n";
  }
  std::ofstream out(file, std::ios::trunc);
  out << sections;
  out.close();
  if (!out) {
    error = "cannot write " + file.string();
    return false;
  }
  setenv("ODBCINI", file.c_str(), 1);
  return true;
}

PgOdbcDatabase::PgOdbcDatabase(std::string_view sql, bool withSchema) : db_(sql, withSchema) {
  if (!db_.ok()) {
    error_ = db_.error();
    skippable_ = db_.skippable();
    return;
  }
  dataSource_ = PgOdbcDataSource(db_, error_);
  // A failure of the data source is skippable unless PostgreSQL is required; with no error it is
  // never skippable.
  skippable_ = !error_.empty() && !PgRequired();
}

std::string PgOdbcDatabase::NetService() const {
  return "odbc:DSN=" + dataSource_ + ";Database=" + db_.name();
}

ConnectionSettings PgOdbcDatabase::Login() const {
  const ConnectionSettings pgLogin = db_.Login();
  return {.user = pgLogin.user, .password = pgLogin.password, .netService = NetService()};
}

}  // namespace zx::test

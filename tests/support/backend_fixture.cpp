/*
 * Builds the table of backends that shared tests run against, each pairing a name with a factory
 * for that backend's test database and the message texts it reports for common errors; Connect
 * logs in, then sets a schema.
 */
#include "tests/support/backend_fixture.h"

#include <memory>
#include <string>

#include "tests/support/mariadb_fixture.h"
#include "tests/support/odbc_fixture.h"
#include "tests/support/pg_fixture.h"
#include "tests/support/sqlite_fixture.h"

namespace zx::test {

// Returns the nonzero login status and skips the schema if connecting fails; otherwise returns the
// schema statement's status.
int32_t TestDatabase::Connect(SqlSession& session, const char* schema) const {
  const int32_t connected = session.Connect(Login());
  if (connected != 0) return connected;
  const std::string statement = std::string("ALTER SESSION SET CURRENT_SCHEMA=") + schema;
  session.Prepare(statement.c_str());
  return session.Execute();
}

namespace {

template <typename Database>
std::unique_ptr<TestDatabase> Create(std::string_view sql, bool withSchema) {
  return std::make_unique<Database>(sql, withSchema);
}

// Entries differ only in factory and texts; both PostgreSQL entries, native and ODBC, share all
// three texts.
constexpr BackendFixture kFixtures[] = {
    {.name = "SQLite",
     .create = Create<SqliteDatabase>,
     .noSuchTable = "no such table",
     .noSuchColumn = "no such column",
     .syntaxError = "syntax error"},
    {.name = "PostgreSQL",
     .create = Create<PgDatabase>,
     .noSuchTable = "does not exist",
     .noSuchColumn = "does not exist",
     .syntaxError = "syntax error"},
    {.name = "PostgreSQL_ODBC",
     .create = Create<PgOdbcDatabase>,
     .noSuchTable = "does not exist",
     .noSuchColumn = "does not exist",
     .syntaxError = "syntax error"},
    {.name = "MariaDB_ODBC",
     .create = Create<MariaDbDatabase>,
     .noSuchTable = "doesn't exist",
     .noSuchColumn = "Unknown column",
     .syntaxError = "syntax"},
};

}  // namespace

// A view over a static array, valid for the program's whole run.
std::span<const BackendFixture> BackendFixtures() { return kFixtures; }

}  // namespace zx::test

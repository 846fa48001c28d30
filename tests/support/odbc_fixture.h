// Test databases reached through ODBC: a PostgreSQL test database
// (pg_fixture.h) read through psqlODBC. The driver is named by its file
// (ZEPRINK_PSQLODBC, by default Debian's psqlodbcw.so) in a data source of
// the tests' own, written once per process into a private odbc.ini
// (ODBCINI), so that the net service stays within the 100 characters of a
// login: "odbc:DSN=zx_pg_odbc;Database=<name>".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tests/support/backend_fixture.h"
#include "tests/support/pg_fixture.h"

namespace zx::test {

// The file of the psqlODBC driver (Unicode).
std::string PsqlOdbcDriver();

// The data source of the test server (written on first use); empty with
// `error` set when it cannot be written or the server is not there.
std::string PgOdbcDataSource(const PgDatabase& db, std::string& error);

// Adds the data source `name` with these attributes ("Key=value" lines) to
// the tests' own odbc.ini (ODBCINI, one file per process, for this process
// and the programs it runs); false with `error` when it cannot be written.
bool AddTestDataSource(const std::string& name, const std::string& attributes, std::string& error);

class PgOdbcDatabase : public TestDatabase {
 public:
  explicit PgOdbcDatabase(std::string_view sql = {}, bool withSchema = true);

  bool ok() const override { return error_.empty(); }
  bool skippable() const override { return skippable_; }
  const std::string& error() const override { return error_; }
  ConnectionSettings Login() const override;
  std::string MissingNetService() const override { return "odbc:DSN=zx_no_such_dsn"; }
  std::string Execute(std::string_view sql) const override { return db_.Execute(sql); }

  const PgDatabase& pg() const { return db_; }
  // The net service of this database.
  std::string NetService() const;

 private:
  PgDatabase db_;
  std::string dataSource_;
  std::string error_;
  bool skippable_ = false;
};

}  // namespace zx::test

/*
 * Runs the program's Oracle statement texts on an ODBC session: every query resets its output,
 * counts the statement, fetches the session's prepared statement for the text, executes it with
 * the inputs and wraps the result in an OdbcRows object built over that statement. Setting the
 * schema takes one path per engine, and an unknown schema ends in a message and kUnknownSchema.
 * OpenOdbcBackend connects the session first and only then wraps it, so a failed connect leaves
 * `backend` empty.
 */
#include "sql/odbc/odbc_backend.h"

#include <cctype>
#include <utility>
#include <vector>

#include "sql/odbc/odbc_rows.h"
#include "sql/odbc/odbc_session.h"
#include "sql/postgres/pg_session.h"

namespace zx {

namespace odbc {
namespace {

// An Oracle name as it may stand unquoted, or quoted with '"' doubled.
std::string OracleName(std::string_view name) {
  // A name is plain only when it starts with a letter and every character is a letter, digit, '_',
  // '$' or '#'; otherwise it is quoted, so `my schema` becomes `"my schema"` and `a"b` becomes
  // `"a""b"`.
  bool plain = !name.empty() && std::isalpha(static_cast<unsigned char>(name.front()));
  for (const char c : name) {
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#');
  }
  if (plain) return std::string(name);
  std::string quoted = "\"";
  for (const char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

class OdbcBackend final : public SqlBackend {
 public:
  explicit OdbcBackend(std::shared_ptr<Session> session) : session_(std::move(session)) {}

  using SqlBackend::Query;
  int32_t Query(std::string_view oracleText, std::span<const SqlBind> inputs,
                std::unique_ptr<SqlRows>& rows, bool many) override {
    return Run(oracleText, inputs, rows, many, false);
  }

  // On PostgreSQL a stream's key sorts in the server's "C" collation, in
  // which it reads the key column's index instead of sorting every row.
  int32_t QueryStream(std::string_view oracleText, std::span<const SqlBind> inputs,
                      std::unique_ptr<SqlRows>& rows) override {
    // Only PostgreSQL prepares the stream with its key sorted in the "C" collation; the other
    // engines run it as an ordinary many-row query.
    return Run(oracleText, inputs, rows, true, session_->engine() == Engine::kPostgres);
  }

  int32_t SetCurrentSchema(std::string_view schema) override {
    if (schema.empty()) return sqlcode::kMissingOption;
    if (session_->Broken()) return session_->NotConnected();
    const std::string name(schema);
    switch (session_->engine()) {
      case Engine::kOracle:
        return session_->RunDirect("ALTER SESSION SET CURRENT_SCHEMA=" + OracleName(name));
      case Engine::kPostgres: {
        // As the PostgreSQL backend does (its statement with `?`).
        std::string sql;
        std::vector<int> order;
        // Every placeholder of the converted statement binds the same schema name, one input per
        // entry of `order`.
        DollarsToQuestionMarks(pg::kSetSchemaSql, sql, order);
        const std::vector<std::string> inputs(order.size(), name);
        int64_t found = 0;
        const int32_t rc = session_->RunDirect(sql, inputs, nullptr, &found);
        if (rc != sqlcode::kOk) return rc;
        // Only a count of exactly 1 succeeds; any other count falls through to the "does not
        // exist" error below.
        if (found == 1) return sqlcode::kOk;
        break;
      }
      case Engine::kMariaDb: {
        static constexpr std::string_view kSql =
            "SELECT schema_name FROM information_schema.schemata WHERE upper(schema_name) = upper(?) "
            "ORDER BY schema_name = lower(schema_name) DESC, schema_name = ? DESC LIMIT 1";
        const std::string inputs[] = {name, name};
        std::string found;
        const int32_t rc = session_->RunDirect(kSql, inputs, &found);
        if (rc != sqlcode::kOk) return rc;
        if (found.empty()) break;
        // Backticks inside the name are doubled so that the whole name stays one quoted
        // identifier.
        std::string quoted = "`";
        for (const char c : found) {
          quoted += c;
          if (c == '`') quoted += '`';
        }
        return session_->RunDirect("USE " + quoted + "`");
      }
    }
    session_->SetMessage("schema \"" + name + "\" does not exist");
    return sqlcode::kUnknownSchema;
  }

  // The snapshot the session exported at its start (PostgreSQL).
  int32_t ExportSnapshot(std::string& name) override {
    name = session_->ExportedSnapshot();
    if (!name.empty()) return sqlcode::kOk;
    session_->SetMessage(CannotShareState(session_->engine()));
    return sqlcode::kInvalidSql;
  }

  int64_t PreparedStatementCount() const override { return session_->PreparedCount(); }
  std::string Message() const override { return session_->LastMessage(); }
  SqlCounters Counters() const override { return session_->Counters(); }

 private:
  int32_t Run(std::string_view oracleText, std::span<const SqlBind> inputs, std::unique_ptr<SqlRows>& rows,
              bool many, bool streamKey) {
    // Cleared first, so that every failing return leaves the caller without rows.
    rows.reset();
    // Counted before the connection check, so calls on a broken session are counted too.
    session_->CountStatement();
    if (session_->Broken()) return session_->NotConnected();
    int32_t rc = sqlcode::kOk;
    Prepared* prepared = session_->Statement(oracleText, rc, streamKey);
    if (prepared == nullptr) return rc;
    rc = session_->Execute(*prepared, inputs, many);
    if (rc != sqlcode::kOk) return rc;
    rows = std::make_unique<OdbcRows>(session_, *prepared);
    return sqlcode::kOk;
  }

  std::shared_ptr<Session> session_;
};

}  // namespace
}  // namespace odbc

int32_t OpenOdbcBackend(const ConnectionSettings& settings, std::string_view target,
                        std::unique_ptr<SqlBackend>& backend, std::string& message,
                        const odbc::Timeouts& timeouts, std::string_view snapshot) {
  backend.reset();
  std::shared_ptr<odbc::Session> session;
  const int32_t rc = odbc::ConnectSession(settings, target, timeouts, session, message, snapshot);
  if (rc != sqlcode::kOk) return rc;
  backend = std::make_unique<odbc::OdbcBackend>(std::move(session));
  return sqlcode::kOk;
}

std::string OdbcLibraryVersion() { return odbc::DriverManagerVersion(); }

long OdbcBlockRows(const SqlRows& rows) {
  // Rows of another backend fail the cast and give -1.
  const auto* odbcRows = dynamic_cast<const odbc::OdbcRows*>(&rows);
  return odbcRows ? static_cast<long>(odbcRows->BlockRows()) : -1;
}

}  // namespace zx

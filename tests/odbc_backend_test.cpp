// The ODBC backend beyond the contract every backend keeps: the connection
// string, the diagnostics' codes, failures to connect, a session lost
// mid-run, block fetches and text through psqlODBC on the PostgreSQL test
// server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "queries/statements.h"
#include "sql/odbc/odbc_backend.h"
#include "sql/odbc/odbc_connect.h"
#include "sql/odbc/odbc_dialect.h"
#include "sql/odbc/odbc_errors.h"
#include "sql/oracle_sql.h"
#include "sql/postgres/pg_errors.h"
#include "sql/session.h"
#include "tests/support/mariadb_fixture.h"
#include "tests/support/odbc_fixture.h"
#include "tests/support/pg_fixture.h"
#include "tests/support/silent_server.h"

namespace zx {
namespace {

using test::PgOdbcDatabase;
using test::SilentServer;

TEST(OdbcConnectionString, ConfiguredLoginWinsAndValuesAreQuoted) {
  const struct {
    const char* target;
    const char* user;
    const char* password;
    const char* expected;
  } cases[] = {
      {"DSN=zdx", "u", "p", "DSN=zdx;UID=u;PWD=p;"},
      {"DSN=zdx;UID=old;pwd=old;", "u", "p", "DSN=zdx;UID=u;PWD=p;"},
      {"DSN=zdx;User=old;Password=old", "u", "p", "DSN=zdx;UID=u;PWD=p;"},
      {"DSN=zdx;UID=kept;PWD=kept", "", "", "DSN=zdx;UID=kept;PWD=kept;"},
      {"Driver={MariaDB Unicode};Server=h", "u;x", "p}q", "Driver={MariaDB Unicode};Server=h;UID={u;x};PWD={p}}q};"},
      // A braced value that holds "UID=" is a value, not a key.
      {"DSN=a;PWD={x;UID=y}}z}", "u", "", "DSN=a;PWD={x;UID=y}}z};UID=u;"},
      {"DSN=a", " lead", "a=b", "DSN=a;UID={ lead};PWD={a=b};"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(odbc::ConnectionString(c.target, c.user, c.password), c.expected) << c.target;
  }
}

TEST(OdbcDiagnostics, StatesNativeCodesAndWordsMapToOracleCodes) {
  using odbc::Diagnostic;
  using odbc::Engine;
  const struct {
    Diagnostic cause;
    std::optional<Engine> engine;
    int32_t expected;
  } statements[] = {
      {{"42P01", 7, "ERROR: relation \"x\" does not exist"}, Engine::kPostgres, -942},
      {{"42S02", 1146, "[ma-3.1.15]Table 'z.x' doesn't exist"}, Engine::kMariaDb, -942},
      {{"42703", 7, "column"}, Engine::kPostgres, -904},
      {{"42S22", 1054, "[ma-3.1.15]Unknown column"}, Engine::kMariaDb, -904},
      {{"22P02", 7, "invalid input syntax"}, Engine::kPostgres, -1722},
      {{"22018", 0, "invalid character value"}, std::nullopt, -1722},
      {{"22003", 0, "out of range"}, std::nullopt, -1455},
      {{"3F000", 7, "schema"}, Engine::kPostgres, -1435},
      {{"08S01", 0, "communication link failure"}, std::nullopt, pgcode::kConnectionLost},
      {{"HY000", 2006, "[ma-3.1.15]Server has gone away"}, Engine::kMariaDb, pgcode::kConnectionLost},
      {{"57P01", 7, "terminating connection"}, Engine::kPostgres, pgcode::kShutdownInProgress},
      {{"42000", 942, "ORA-00942: table or view does not exist"}, Engine::kOracle, -942},
      {{"HY000", 1435, "ORA-01435: user does not exist"}, Engine::kOracle, -1435},
      {{"42000", 1064, "[ma-3.1.15]You have an error in your SQL syntax"}, Engine::kMariaDb, -900},
      {{"HY000", 0, "something else"}, std::nullopt, -600},
  };
  for (const auto& c : statements) {
    EXPECT_EQ(odbc::OdbcErrorCode(c.cause, c.engine), c.expected) << c.cause.state << " " << c.cause.text;
  }
  const struct {
    Diagnostic cause;
    int32_t expected;
  } connects[] = {
      {{"IM002", 0, "[unixODBC][Driver Manager]Data source name not found"}, -12154},
      {{"IM003", 0, "Specified driver could not be loaded"}, -12154},
      {{"01000", 0, "[unixODBC][Driver Manager]Can't open lib '/x.so' : file not found"}, -12154},
      {{"28000", 0, "Access denied"}, -1017},
      {{"08001", 101, "FATAL: password authentication failed for user \"u\""}, -1017},
      {{"08001", 101, "FATAL: database \"x\" does not exist"}, pgcode::kDatabaseUnknown},
      {{"08001", 101, "connection to server on socket \"/x/.s.PGSQL.5432\" failed: No such file or directory"},
       -12541},
      {{"08001", 101, "could not connect: Connection refused"}, -12541},
      {{"08001", 101, "could not translate host name \"nowhere\""}, pgcode::kHostUnknown},
      {{"08001", 101, "timeout expired"}, pgcode::kConnectTimeout},
      {{"HY000", 2002, "[ma-3.1.15]Can't connect to local server through socket"}, -12541},
      {{"HY000", 2005, "[ma-3.1.15]Unknown server host 'x'"}, pgcode::kHostUnknown},
      {{"28000", 1045, "[ma-3.1.15]Access denied for user"}, -1017},
      {{"42000", 1049, "[ma-3.1.15]Unknown database 'x'"}, pgcode::kDatabaseUnknown},
      {{"08001", 0, "unable to connect"}, -12541},
  };
  for (const auto& c : connects) {
    EXPECT_EQ(odbc::OdbcConnectErrorCode(c.cause), c.expected) << c.cause.state << " " << c.cause.text;
  }
}

TEST(OdbcDialect, EnginesAndPlaceholders) {
  EXPECT_EQ(odbc::EngineOf("PostgreSQL"), odbc::Engine::kPostgres);
  EXPECT_EQ(odbc::EngineOf("oracle"), odbc::Engine::kOracle);
  EXPECT_EQ(odbc::EngineOf("MariaDB"), odbc::Engine::kMariaDb);
  EXPECT_EQ(odbc::EngineOf("MySQL"), odbc::Engine::kMariaDb);
  EXPECT_EQ(odbc::EngineOf("Microsoft SQL Server"), std::nullopt);

  std::string text;
  std::vector<int> order;
  ASSERT_TRUE(odbc::DollarsToQuestionMarks("f($1, '$2', \"$3\", $2) -- $4\n= $1 || 'it''s $5'", text, order));
  EXPECT_EQ(text, "f(?, '$2', \"$3\", ?) -- $4\n= ? || 'it''s $5'");
  EXPECT_EQ(order, (std::vector<int>{0, 1, 0}));
  EXPECT_FALSE(odbc::DollarsToQuestionMarks("$0", text, order));

  // Oracle reads the program's text as it is, its placeholders as `?`.
  ASSERT_TRUE(odbc::TranslateForOdbc(odbc::Engine::kOracle, "select a from t where b=:b0 and c=:b1",
                                     pg::ServerText::kUtf8, text, order));
  EXPECT_EQ(text, "select a from t where b=? and c=?");
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
}

// Opens the ODBC backend on `target` with `login`'s user and password.
int32_t Open(std::string_view target, const ConnectionSettings& login, std::string& message,
             std::unique_ptr<SqlBackend>& backend, const odbc::Timeouts& timeouts = {}) {
  return OpenOdbcBackend(login, target, backend, message, timeouts);
}

TEST(OdbcConnect, DataSourcesAndDriversThatAreNotThereNameNothing) {
  const ConnectionSettings login{.user = "u", .password = "p", .netService = {}};
  for (const char* target : {"DSN=zx_no_such_dsn", "Driver=/nonexistent/libzxodbc.so;Database=x",
                             "Driver={No Such Driver};Database=x"}) {
    std::unique_ptr<SqlBackend> backend;
    std::string message;
    EXPECT_EQ(Open(target, login, message, backend), sqlcode::kUnknownService) << target << ": " << message;
    EXPECT_FALSE(backend);
    EXPECT_NE(message.find("SQLSTATE "), std::string::npos) << message;
  }
}

TEST(OdbcConnect, AServerThatDoesNotAnswerEndsWithinTheLoginTimeout) {
  if (!std::filesystem::exists(test::PsqlOdbcDriver())) GTEST_SKIP() << "psqlODBC not installed";
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  const std::string target = "Driver=" + test::PsqlOdbcDriver() +
                             ";Servername=127.0.0.1;Port=" + std::to_string(silent.port()) + ";Database=x";
  const ConnectionSettings login{.user = "u", .password = "p", .netService = {}};
  std::unique_ptr<SqlBackend> backend;
  std::string message;
  const auto start = std::chrono::steady_clock::now();
  const int32_t rc = Open(target, login, message, backend, odbc::Timeouts{.loginSeconds = 2});
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(rc, pgcode::kConnectTimeout) << message;
  EXPECT_LT(seconds, 10.0);
  EXPECT_FALSE(message.empty());

  // Nobody listening there any more: refused at once.
  silent.Close();
  EXPECT_EQ(Open(target, login, message, backend), sqlcode::kNoListener) << message;
}

TEST(OdbcConnect, RefusedLoginAndUnknownDatabase) {
  PgOdbcDatabase db;
  ZX_REQUIRE_DB(db);
  ConnectionSettings wrong = db.Login();
  wrong.password = "wrong_pw";
  std::unique_ptr<SqlBackend> backend;
  std::string message;
  const std::string target = db.NetService().substr(5);
  EXPECT_EQ(Open(target, wrong, message, backend), sqlcode::kBadLogin) << message;
  EXPECT_NE(message.find("password authentication failed"), std::string::npos) << message;
  EXPECT_EQ(Open(target + "_none", db.Login(), message, backend), pgcode::kDatabaseUnknown) << message;
  ASSERT_EQ(Open(target, db.Login(), message, backend), 0) << message;
}

// A session that ends disconnects from the server. One that only freed its
// connection handle kept the connection open until the process ended, and
// then left the server a client gone without a word (a warning in
// MariaDB's log for every run).
TEST(OdbcBackend, ASessionThatEndsDisconnects) {
  test::MariaDbDatabase db("INSERT INTO Zdx1140Trm (TrmNam) VALUES ('T1');");
  ZX_REQUIRE_DB(db);
  test::MariaDbConnection admin(db.server(), db.name());
  ASSERT_TRUE(admin.ok()) << admin.error();
  auto othersConnected = [&] {
    std::vector<test::Row> rows;
    const std::string error = admin.Query(
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND DB = ?",
        std::vector<SqlBind>{SqlBind{SqlBind::Kind::Text, 0, db.name()}}, rows);
    return error.empty() && rows.size() == 1 && !rows[0].empty() ? rows[0][0] : "? " + error;
  };
  for (int run = 0; run < 3; ++run) {
    std::unique_ptr<SqlBackend> backend;
    std::string message;
    ASSERT_EQ(Open(db.NetService().substr(5), db.Login(), message, backend), 0) << message;
    ASSERT_EQ(backend->SetCurrentSchema("ZARDONIX"), 0) << backend->Message();
    std::unique_ptr<SqlRows> rows;
    ASSERT_EQ(backend->Query("select TrmNam from Zdx1140Trm", {}, rows), 0) << backend->Message();
    EXPECT_EQ(rows->Next(), 0);
    EXPECT_EQ(othersConnected(), "1");
  }
  // The server ends a session's thread a moment after its client left.
  std::string connected = othersConnected();
  for (int wait = 0; wait < 100 && connected != "0"; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    connected = othersConnected();
  }
  EXPECT_EQ(connected, "0");
}

// MariaDB's driver waits for an answer within the connection's timeout
// too: a server that does not answer (here: busy with SLEEP far longer)
// ends the statement with a lost connection instead of holding the run.
TEST(OdbcBackend, AnAnswerThatDoesNotComeEndsWithinTheConnectionTimeout) {
  test::MariaDbDatabase db("INSERT INTO Zdx1140Trm (TrmNam) VALUES ('T1');");
  ZX_REQUIRE_DB(db);
  std::unique_ptr<SqlBackend> backend;
  std::string message;
  const odbc::Timeouts timeouts{.loginSeconds = 15, .connectionSeconds = 2};
  ASSERT_EQ(Open(db.NetService().substr(5), db.Login(), message, backend, timeouts), 0) << message;
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<SqlRows> rows;
  const int32_t rc = backend->Query("select sleep(60) from Zardonix.Zdx1140Trm", {}, rows);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(rc, pgcode::kConnectionLost) << backend->Message();
  EXPECT_LT(waited, std::chrono::seconds(30));
}

TEST(OdbcRuntime, LostConnectionIsReportedNeverAsNoData) {
  PgOdbcDatabase db("INSERT INTO Zdx1140Trm (TrmNam) VALUES ('T1');");
  ZX_REQUIRE_DB(db);
  SqlSession session;
  ASSERT_EQ(db.Connect(session), 0) << session.LastStatus().message;
  int32_t pid = 0;
  const HostVar outputs[] = {IntegerVar(&pid)};
  ASSERT_EQ(session.SelectInto("select pg_backend_pid() into :b0:b1 from Zardonix.Zdx1140Trm", outputs, {}),
            0);
  // A cursor open at the time ends with the session too.
  SqlCursor cursor;
  ASSERT_EQ(cursor.Open(session, "select TrmNam from Zardonix.Zdx1140Trm", {}), 0);
  ASSERT_EQ(db.Execute("SELECT pg_terminate_backend(" + std::to_string(pid) + ")"), "");
  int32_t count = 0;
  const HostVar countOut[] = {IntegerVar(&count)};
  const int32_t first = session.SelectInto("select count(*) into :b0:b1 from Zardonix.Zdx1140Trm", countOut, {});
  EXPECT_TRUE(first == pgcode::kConnectionLost || first == pgcode::kShutdownInProgress)
      << first << " " << session.LastStatus().message;
  EXPECT_EQ(session.SelectInto("select count(*) into :b0:b1 from Zardonix.Zdx1140Trm", countOut, {}),
            pgcode::kNotConnected);
  char name[11] = "";
  const HostVar nameOut[] = {StringVar(name, sizeof name)};
  const int32_t fetched = cursor.Fetch(nameOut);
  EXPECT_NE(fetched, 0);
  EXPECT_NE(fetched, sqlcode::kNoData);
}

// MariaDB's driver gives text narrow as the connection's character set has
// it (UTF-8 unless the string says CHARSET), which the backend reads
// itself: the same values either way. Its elements hold a value (text or a
// number's digits) of the column's declared size whole, as the driver reads
// a longer one of a block's first row only; a column of a larger size is
// read a row at a time.
TEST(OdbcBackend, MariaDbValuesAreTheSameInEitherCharacterSetOfTheConnection) {
  // Stored in latin1 (Windows-1252): 0x80 the euro sign (three bytes in
  // UTF-8), 0x81 a byte without a character of its own, kept as it is.
  test::MariaDbDatabase db(
      "INSERT INTO Zdx1140Trm (TrmNam, TrmMod) VALUES (CONCAT(REPEAT('x', 900), '\x80'), 'A'), "
      "(REPEAT('\x80', 200), 'B'), ('a\x81" "b', 'C'), ('\xE4\xF6\xFC', 'D');");
  ZX_REQUIRE_DB(db);
  const std::string expected[] = {std::string(900, 'x') + "\x80", std::string(200, '\x80'), "a\x81" "b",
                                  "\xE4\xF6\xFC"};
  for (const std::string charset : {"", ";CHARSET=latin1"}) {
    std::unique_ptr<SqlBackend> backend;
    std::string message;
    ASSERT_EQ(Open(db.NetService().substr(5) + charset, db.Login(), message, backend), 0) << message;
    ASSERT_EQ(backend->SetCurrentSchema("ZARDONIX"), 0) << backend->Message();
    for (const std::string_view column : {"TrmNam", "CAST(TrmNam AS CHAR(10000))"}) {
      SCOPED_TRACE(std::string(column) + charset);
      std::unique_ptr<SqlRows> rows;
      ASSERT_EQ(backend->Query("select " + std::string(column) + " from Zdx1140Trm order by TrmMod", {}, rows, true),
                0)
          << backend->Message();
      for (const std::string& text : expected) {
        ASSERT_EQ(rows->Next(), 0) << backend->Message();
        const SqlValue value = rows->Column(0);
        EXPECT_EQ(value.text, text);
        EXPECT_FALSE(value.unrepresentable) << text;
      }
      EXPECT_EQ(rows->Next(), sqlcode::kNoData);
    }
    // A number of more digits than a narrow element holds (47), in every row.
    std::unique_ptr<SqlRows> rows;
    ASSERT_EQ(backend->Query("select CAST(CONCAT(ASCII(TrmMod), REPEAT('0', 58)) AS DECIMAL(65, 0)) "
                             "from Zdx1140Trm order by TrmMod",
                             {}, rows, true),
              0)
        << backend->Message();
    for (const double leading : {65.0, 66.0, 67.0, 68.0}) {
      ASSERT_EQ(rows->Next(), 0) << backend->Message();
      EXPECT_EQ(rows->Column(0).kind, SqlValue::Kind::Real);
      EXPECT_DOUBLE_EQ(rows->Column(0).real, leading * 1e58);
    }
  }
}

TEST(OdbcBackend, LongAndUnrepresentableTextsAndManyRowsInBlocks) {
  constexpr int kRows = 10000;
  // A value far longer than a bound text element, ending in a character
  // that Windows-1252 has (the euro sign) and one it has not (omega).
  PgOdbcDatabase db(
      "INSERT INTO Zdx1140Trm (TrmNam, TrmMod) VALUES (repeat('x', 3000) || U&'\\20AC', 'L'), "
      "(U&'a\\03A9b', 'U');"
      "INSERT INTO Zdx113Sto (StoNum, StoKtx) SELECT g, 'S' || g FROM generate_series(1, " +
      std::to_string(kRows) + ") g;");
  ZX_REQUIRE_DB(db);
  std::unique_ptr<SqlBackend> backend;
  std::string message;
  ASSERT_EQ(Open(db.NetService().substr(5), db.Login(), message, backend), 0) << message;
  ASSERT_EQ(backend->SetCurrentSchema("ZARDONIX"), 0) << backend->Message();

  // The long value first in its block, and after another row.
  std::unique_ptr<SqlRows> rows;
  SqlValue value;
  for (const bool longFirst : {true, false}) {
    ASSERT_EQ(backend->Query(longFirst ? "select TrmNam from Zdx1140Trm order by TrmMod"
                                       : "select TrmNam from Zdx1140Trm order by TrmMod desc",
                             {}, rows),
              0);
    for (int row = 0; row < 2; ++row) {
      ASSERT_EQ(rows->Next(), 0);
      value = rows->Column(0);
      if ((row == 0) == longFirst) {
        EXPECT_FALSE(value.unrepresentable);
        EXPECT_EQ(value.text, std::string(3000, 'x') + "\x80");
      } else {
        EXPECT_TRUE(value.unrepresentable);
        EXPECT_EQ(value.text, "a<U+03A9>b");
      }
    }
    EXPECT_EQ(rows->Next(), sqlcode::kNoData);
  }

  // A number with more digits than its bound element is read whole.
  ASSERT_EQ(backend->Query("select CAST(repeat('9', 60) AS numeric) + 0.5, CAST(repeat('7', 18) AS numeric) "
                           "from Zdx1140Trm where TrmMod = 'L'",
                           {}, rows),
            0);
  ASSERT_EQ(rows->Next(), 0);
  value = rows->Column(0);
  EXPECT_EQ(value.kind, SqlValue::Kind::Real);
  EXPECT_DOUBLE_EQ(value.real, 1e60);
  value = rows->Column(1);
  EXPECT_EQ(value.kind, SqlValue::Kind::Integer);
  EXPECT_EQ(value.integer, 777777777777777777);

  // An input with a high Windows-1252 byte finds its row.
  const std::string longName = std::string(3000, 'x') + "\x80";
  const SqlBind euro[] = {{SqlBind::Kind::Text, 0, longName}};
  ASSERT_EQ(backend->Query("select TrmMod from Zdx1140Trm where TrmNam = :b0", euro, rows), 0);
  ASSERT_EQ(rows->Next(), 0);
  EXPECT_EQ(rows->Column(0).text, "L");

  // Many rows come in blocks; a second query of the same text while the
  // first is open gets a statement of its own, later ones reuse them.
  const std::string_view all = "select StoNum, StoKtx from Zdx113Sto order by StoNum";
  const int64_t prepared = backend->PreparedStatementCount();
  std::unique_ptr<SqlRows> first;
  std::unique_ptr<SqlRows> second;
  ASSERT_EQ(backend->Query(all, {}, first, true), 0);
  ASSERT_EQ(backend->Query(all, {}, second, true), 0);
  EXPECT_EQ(backend->PreparedStatementCount(), prepared + 2);
  long largestBlock = 0;
  for (int row = 1; row <= kRows; ++row) {
    ASSERT_EQ(first->Next(), 0) << row;
    ASSERT_EQ(first->Column(0).integer, row);
    ASSERT_EQ(second->Next(), 0) << row;
    ASSERT_EQ(second->Column(1).text, "S" + std::to_string(row));
    largestBlock = std::max(largestBlock, OdbcBlockRows(*first));
  }
  EXPECT_EQ(first->Next(), sqlcode::kNoData);
  EXPECT_EQ(largestBlock, 4000);
  first.reset();
  second.reset();
  ASSERT_EQ(backend->Query(all, {}, first, true), 0);
  EXPECT_EQ(backend->PreparedStatementCount(), prepared + 2);
}

}  // namespace
}  // namespace zx

// The MariaDB dialect of the statements: the rewrite itself, then the
// rewritten statements on the MariaDB test server (.ci/mariadb_private.sh)
// through a connection of the test's own, compared with Oracle's results.
#include "sql/odbc/mariadb_dialect.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sql/oracle_sql.h"
#include "tests/support/mariadb_fixture.h"
#include "tests/support/oracle_function_cases.h"

namespace zx {
namespace {

TEST(MariaDbDialect, Rewrites) {
  const struct {
    const char* oracle;
    const char* maria;
    int parameters;
  } cases[] = {
      // Names fold to lower case, literals stay; placeholders become `?`.
      {"select TRMMOD ,TrmSal from Zardonix.Zdx1140Trm where TrmNam=:b0 and x<>'A :b1' and \"Q\"=:b2:b3",
       "select trmmod ,trmsal from zardonix.zdx1140trm where trmnam=? and x<>'A :b1' and \"Q\"=?", 2},
      // SYSDATE's day is a constant; another argument is asked what it is.
      {"select count(*) from T where trunc(SYSDATE)>=AswGvo and trunc(AswGvo) is null",
       "select count(*) from t where cast(cast(now() as date) as datetime)>=aswgvo and case when "
       "concat(aswgvo) regexp '^[0-9][0-9][0-9][0-9]-' then cast(cast(aswgvo as date) as datetime) "
       "else truncate(aswgvo, 0) end is null",
       0},
      {"select SYSDATE ,trunc(:b0) ,trunc(-3) from T", "select now() ,truncate(?, 0) ,truncate(-3, 0) from t", 1},
      {"select TO_CHAR(AswGvo,'yyyymmdd') ,TO_CHAR(d,'YYYY-MM-DD HH24:MI:SS') ,TO_CHAR(d,'Month') from T",
       "select date_format(aswgvo, '%Y%m%d') ,date_format(d, '%Y-%m-%d %H:%i:%s') ,to_char(d,'Month') from t",
       0},
      // SubStr: literal positions worked out, others mapped with each
      // argument named once.
      {"select SubStr(a,0,2) ,SubStr(a,-2) ,SubStr(a,3,0) ,SubStr(a,:b0,FtxSpr) from T",
       "select nullif(substr(a, 1, 2), '') ,nullif(substr(a, -2), '') ,cast(null as char) "
       ",nullif(substr(a, nullif(ifnull(nullif(ifnull(truncate(?, 0), 0.5), 0), 1), 0.5), "
       "truncate(ftxspr, 0)), '') from t",
       1},
      // NVL: the empty text is NULL; numbers and inputs stay as they are.
      {"select NVL(MsdSpl,1) ,NVL(7,x) ,NVL(:b0,'x') from T",
       "select coalesce(if(char_length(msdspl) > 0, msdspl, null), 1) ,coalesce(7, x) ,coalesce(?, 'x') from t",
       1},
      // Ordering: NULL placement, byte order of text, NULLS FIRST honoured.
      {"select a from T where b=:b0 order by a, b desc, c nulls first",
       "select a from t where b=? order by a is null, case when charset(a) <> 'binary' then convert(a "
       "using latin1) end collate latin1_nopad_bin, a, b is null desc, case when charset(b) <> "
       "'binary' then convert(b using latin1) end collate latin1_nopad_bin desc, b desc, c is null "
       "desc, case when charset(c) <> 'binary' then convert(c using latin1) end collate "
       "latin1_nopad_bin, c",
       1},
      // A SELECT DISTINCT is sorted outside.
      {"select distinct M35BKL  from Zardonix.MGSST35P where M35TRM=:b0 order by M35BKL desc",
       "select * from (select distinct m35bkl from zardonix.mgsst35p where m35trm=?) zx_sorted order "
       "by m35bkl is null desc, case when charset(m35bkl) <> 'binary' then convert(m35bkl using "
       "latin1) end collate latin1_nopad_bin desc, m35bkl desc",
       1},
      // ... which needs names: an expression leaves it in the server's order.
      {"select distinct a from T order by t.a", "select distinct a from t order by t.a", 0},
  };
  for (const auto& c : cases) {
    std::string maria;
    int parameters = -1;
    ASSERT_TRUE(odbc::TranslateForMariaDb(c.oracle, maria, parameters)) << c.oracle;
    EXPECT_EQ(maria, c.maria) << c.oracle;
    EXPECT_EQ(parameters, c.parameters) << c.oracle;
  }
  std::string maria;
  int parameters = 0;
  EXPECT_FALSE(odbc::TranslateForMariaDb("select 'open from T", maria, parameters));
}

// The statement as the backend would send it: without its INTO clause and
// the schema's qualifier (the test database has a name of its own).
std::string ForTheServer(std::string_view oracleText, int& parameters) {
  oracle::Tokens tokens;
  if (!oracle::Tokenize(oracleText, tokens) || oracle::RemoveIntoClause(tokens) < 0) return {};
  oracle::DropQualifier(tokens, "ZARDONIX");
  std::string maria;
  if (!odbc::TranslateForMariaDb(oracle::Render(tokens), maria, parameters)) return {};
  return maria;
}

// Runs a statement with one input; the rows' first columns joined by ','.
std::string RunOnServer(test::MariaDbConnection& connection, std::string_view oracleText, const SqlBind& input) {
  int parameters = 0;
  const std::string maria = ForTheServer(oracleText, parameters);
  if (maria.empty()) return "<not translated>";
  std::vector<test::Row> rows;
  const SqlBind inputs[] = {input};
  const std::string error =
      connection.Query(maria, std::span<const SqlBind>(inputs, static_cast<std::size_t>(parameters)), rows);
  if (!error.empty()) return "<" + error + "> in " + maria;
  std::string joined;
  for (const test::Row& row : rows) joined.append(joined.empty() ? "" : ",").append(row.at(0));
  return joined;
}

TEST(MariaDbDialect, GivesOraclesResultsOnTheServer) {
  test::MariaDbDatabase db(test::kOracleFunctionRows);
  ZX_REQUIRE_DB(db);
  test::MariaDbConnection connection(db.server(), db.name());
  ASSERT_TRUE(connection.ok()) << connection.error();
  for (const test::OracleFunctionCase& c : test::kOracleFunctionCases) {
    SqlBind input{.kind = SqlBind::Kind::Integer, .integer = c.key, .text = {}};
    if (c.text != nullptr) input = {.kind = SqlBind::Kind::Text, .integer = 0, .text = c.text};
    // A SELECT INTO's NULL is its one row's NULL; a cursor gives every row.
    EXPECT_EQ(RunOnServer(connection, c.statement, input), c.expected) << test::CaseName(c);
  }
}

// What only the server shows: Windows-1252 bytes sorted as bytes, also from
// a column in another character set, and the session's reading of literals.
TEST(MariaDbDialect, SortsBytesAndReadsLiteralsAsOracle) {
  test::MariaDbDatabase db(
      // 0x80 (the euro sign), 0x9A and 0xC4, whose Unicode forms sort
      // another way; the same characters in a UTF-8 column.
      "INSERT INTO Zdx102Whl (FtxNumSpr, FtxWhl, FtxT50) VALUES (1, 1, '\xC4'), (1, 2, 'Z'),"
      " (1, 3, '\x80'), (1, 4, NULL), (1, 5, '\x9A'), (1, 6, 'Z'), (1, 7, 'Z ');"
      "CREATE TABLE Utf (t varchar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci);"
      "INSERT INTO Utf VALUES ('\xC4'), ('a'), ('\x80'), (NULL), ('\x9A'), ('B');");
  ZX_REQUIRE_DB(db);
  test::MariaDbConnection connection(db.server(), db.name());
  ASSERT_TRUE(connection.ok()) << connection.error();
  const SqlBind one{.kind = SqlBind::Kind::Integer, .integer = 1, .text = {}};
  const struct {
    const char* statement;
    const char* expected;
  } cases[] = {
      {"select FtxT50 from Zardonix.Zdx102Whl where FtxNumSpr=:b0 order by FtxT50",
       "Z,Z,Z ,\x80,\x9A,\xC4,<NULL>"},
      {"select distinct FtxT50 from Zardonix.Zdx102Whl where FtxNumSpr=:b0 order by FtxT50 desc",
       "<NULL>,\xC4,\x9A,\x80,Z ,Z"},
      {"select t from Utf where 1=:b0 order by t", "B,a,\x80,\x9A,\xC4,<NULL>"},
      {"select count(*) from Zardonix.Zdx102Whl where FtxT50='Z' and FtxNumSpr=:b0", "2"},
      {"select 'C:\\x' || NVL(FtxT50, 'n') from Zardonix.Zdx102Whl where FtxWhl=:b0", "C:\\x\xC4"},
      {"select TO_CHAR(trunc(SYSDATE),'hh24:mi:ss') from Zardonix.Zdx102Whl where FtxWhl=:b0",
       "00:00:00"},
      {"select trunc(-2.7) from Zardonix.Zdx102Whl where FtxWhl=:b0", "-2"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunOnServer(connection, c.statement, one), c.expected) << c.statement;
}

}  // namespace
}  // namespace zx

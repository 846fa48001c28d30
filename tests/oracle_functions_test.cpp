// Oracle's functions and NULL rules as the statements see them, the same on
// every backend: one table of small statements over known rows, run on the
// embedded database and on the PostgreSQL test server. The expected values
// are Oracle's.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "sql/session.h"
#include "tests/support/oracle_function_cases.h"
#include "tests/support/pg_fixture.h"
#include "tests/support/sqlite_fixture.h"

namespace zx {
namespace {

// Runs every case on the session.
void RunCases(SqlSession& session) {
  for (const test::OracleFunctionCase& c : test::kOracleFunctionCases) {
    int32_t key = c.key;
    const HostVar input = c.text != nullptr ? StringIn(c.text, 256) : IntegerVar(&key);
    const HostVar inputs[] = {input};
    std::array<char, 256> value{};
    const HostVar outputs[] = {StringVar(value.data(), 256)};
    auto preset = [&value] { std::snprintf(value.data(), value.size(), "%s", test::kNull); };
    preset();
    std::string actual;
    if (std::string_view(c.statement).find(" into ") != std::string_view::npos) {
      EXPECT_EQ(session.SelectInto(c.statement, outputs, inputs), 0)
          << test::CaseName(c) << ": " << session.LastStatus().message;
      actual = value.data();
    } else {
      SqlCursor cursor;
      ASSERT_EQ(cursor.Open(session, c.statement, inputs), 0)
          << test::CaseName(c) << ": " << session.LastStatus().message;
      int32_t rc = 0;
      while ((rc = cursor.Fetch(outputs)) == 0) {
        actual.append(actual.empty() ? "" : ",").append(value.data());
        preset();
      }
      EXPECT_EQ(rc, sqlcode::kNoData) << test::CaseName(c) << ": " << session.LastStatus().message;
    }
    EXPECT_EQ(actual, c.expected) << test::CaseName(c);
  }
}

TEST(OracleFunctions, OnTheEmbeddedDatabase) {
  test::SqliteDatabase db(test::kOracleFunctionRows);
  ASSERT_TRUE(db.ok()) << db.error();
  SqlSession session;
  ASSERT_EQ(db.Connect(session), 0) << session.LastStatus().message;
  RunCases(session);
}

TEST(OracleFunctions, OnTheServer) {
  test::PgDatabase db(test::kOracleFunctionRows);
  ZX_REQUIRE_PG(db);
  SqlSession session;
  ASSERT_EQ(db.Connect(session), 0) << session.LastStatus().message;
  RunCases(session);
}

}  // namespace
}  // namespace zx
